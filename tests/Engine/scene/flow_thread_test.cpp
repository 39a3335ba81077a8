// Instances of one flow graph run on two threads at once, each in a context
// of its own (this program also runs under ThreadSanitizer): the links and
// variable slots that the shared nodes resolve must not race.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "Engine/scene/VEFlowControlNodes.h"
#include "Engine/scene/VEFlowGraph.h"
#include "Engine/scene/VEFlowValueNodes.h"
#include "tests/Engine/util/step_timer.h"

namespace vesk {
namespace {

TEST(FlowThreads, InstancesOfOneGraphRunOnTwoThreads) {
  RegisterFlowNodes();
  // A "For (Ascending)" loop from 1 to 200 that adds its index to a variable.
  TVEFlowGraph graph;
  auto* sum = graph.Nodes.Add(NewFlowNode<TVEF_IntVariable>());
  auto* loop = graph.Nodes.Add(NewFlowNode<TVEF_ForLoopAscending>());
  auto* start = graph.Nodes.Add(NewFlowNode<TVEF_IntConstant>());
  start->IntValue = 1;
  auto* stop = graph.Nodes.Add(NewFlowNode<TVEF_IntConstant>());
  stop->IntValue = 200;
  auto* get = graph.Nodes.Add(NewFlowNode<TVEF_GetVariable>());
  auto* add = graph.Nodes.Add(NewFlowNode<TVEF_MathAdd>());
  auto* set = graph.Nodes.Add(NewFlowNode<TVEF_SetVariable>());
  const auto link = [](TVEFlowNode* from, std::int32_t output, TVEFlowNode* to, std::int32_t input) {
    TVEFlowNodePoint::Link(*from->Outputs.Items(output), *to->Inputs.Items(input));
  };
  link(start, 0, loop, 1);
  link(stop, 0, loop, 2);
  link(sum, 0, get, 0);
  link(get, 1, add, 0);
  link(loop, 2, add, 1);
  link(loop, 1, set, 0);
  link(add, 0, set, 1);
  link(sum, 0, set, 2);
  for (TVEFlowNode* node : graph.Nodes) node->UpdatePointTypes();
  TVEFlowClassDefinition* definition = &graph.GetClassDefinition();

  // Every thread starts from nodes that have resolved nothing yet.
  std::vector<std::int64_t> sums(2, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < sums.size(); ++t)
    threads.emplace_back([&, t] {
      TVEFlowRunContext context;
      context.ClassDefinition = definition;
      const testing::StepTimer timer(0.016);
      for (int run = 0; run < 20; ++run) {
        sum->Stored(context).SetInt(0);
        context.Reenter(loop, 0);
        context.Process(timer);
      }
      sums[t] = sum->Stored(context).AsInt();
    });
  for (std::thread& thread : threads) thread.join();
  for (const std::int64_t s : sums) EXPECT_EQ(s, 200 * 201 / 2);
}

}  // namespace
}  // namespace vesk
