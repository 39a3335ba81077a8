#pragma once
// A "For (Ascending)" loop from 1 to Stop whose body adds the index to an
// Integer variable ("Set Variable" of an "Add" of "Get Variable" and the
// index): the loop benchmark's graph, and the thread test's.
#include <cstdint>

#include "Engine/engine/scene/VEFlowControlNodes.h"
#include "Engine/engine/scene/VEFlowGraph.h"
#include "Engine/engine/scene/VEFlowValueNodes.h"

namespace vesk::test {

struct TFlowSumLoop {
  TVEF_IntVariable* Sum;
  TVEFlowNode* Loop;
};

// Registers the node kinds and adds the loop's nodes to the graph.
inline TFlowSumLoop AddFlowSumLoop(TVEFlowGraph& graph, std::int32_t stop) {
  RegisterFlowNodes();
  TFlowSumLoop made;
  made.Sum = graph.Nodes.Add(NewFlowNode<TVEF_IntVariable>());
  made.Loop = graph.Nodes.Add(NewFlowNode<TVEF_ForLoopAscending>());
  auto* first = graph.Nodes.Add(NewFlowNode<TVEF_IntConstant>());
  first->IntValue = 1;
  auto* last = graph.Nodes.Add(NewFlowNode<TVEF_IntConstant>());
  last->IntValue = stop;
  auto* get = graph.Nodes.Add(NewFlowNode<TVEF_GetVariable>());
  auto* add = graph.Nodes.Add(NewFlowNode<TVEF_MathAdd>());
  auto* set = graph.Nodes.Add(NewFlowNode<TVEF_SetVariable>());
  const auto link = [](TVEFlowNode* from, std::int32_t output, TVEFlowNode* to, std::int32_t input) {
    TVEFlowNodePoint::Link(*from->Outputs.Items(output), *to->Inputs.Items(input));
  };
  link(first, 0, made.Loop, 1);
  link(last, 0, made.Loop, 2);
  link(made.Sum, 0, get, 0);
  link(get, 1, add, 0);
  link(made.Loop, 2, add, 1);
  link(made.Loop, 1, set, 0);
  link(add, 0, set, 1);
  link(made.Sum, 0, set, 2);
  for (TVEFlowNode* node : graph.Nodes) node->UpdatePointTypes();
  return made;
}

}  // namespace vesk::test
