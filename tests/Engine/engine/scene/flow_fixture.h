#pragma once
// A graph and a run context of its class, for the flow tests: the test node
// kinds registered, the trace and the captured log emptied.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Engine/engine/scene/VEFlowGraph.h"
#include "VEFlowTestNodes.h"
#include "log_capture.h"

namespace vesk::test {

class FlowGraphFixture : public ::testing::Test {
 public:
  void SetUp() override {
    RegisterFlowTestNodes();
    FlowTestTrace().clear();
    testing::CapturedLog::Get().Take();
    Context.ClassDefinition = &Graph.GetClassDefinition();
  }

  template <class T>
  T* Add(std::string title = {}) {
    T* node = Graph.Nodes.Add(NewFlowNode<T>());
    node->Title = std::move(title);
    return node;
  }
  static std::string Save(const TVEFlowGraph& graph) { return SaveFlowGraph(graph); }
  static void Load(TVEFlowGraph& graph, const std::string& xml) { LoadFlowGraph(graph, xml); }

  TVEFlowGraph Graph;
  TVEFlowRunContext Context;
};

}  // namespace vesk::test
