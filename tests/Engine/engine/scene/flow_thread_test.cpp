// Instances of one flow graph run on two threads at once, each in a context
// of its own (this program also runs under ThreadSanitizer): the links and
// variable slots that the shared nodes resolve must not race.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "tests/Engine/engine/scene/support/VEFlowLoopGraph.h"
#include "tests/Engine/foundation/util/step_timer.h"

namespace vesk {
namespace {

TEST(FlowThreads, InstancesOfOneGraphRunOnTwoThreads) {
  TVEFlowGraph graph;
  const test::TFlowSumLoop made = test::AddFlowSumLoop(graph, 200);
  TVEF_IntVariable* sum = made.Sum;
  TVEFlowNode* loop = made.Loop;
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
