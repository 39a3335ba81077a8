// A flow graph's frame work: a "For (Ascending)" loop of 1,000,000 iterations
// whose body adds the index to an Integer variable ("Set Variable" of an
// "Add"), run through Process, against the same additions done by direct
// calls on the same TVEProperty values without the run context.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "../common/bench_ratio.h"
#include "tests/Engine/engine/scene/support/VEFlowLoopGraph.h"
#include "tests/Engine/foundation/util/step_timer.h"

namespace {

using namespace vesk;

constexpr std::int32_t kIterations = 1000000;

struct TLoopGraph {
  TLoopGraph() {
    const test::TFlowSumLoop made = test::AddFlowSumLoop(Graph, kIterations);
    Sum = made.Sum;
    Loop = made.Loop;
    Context.ClassDefinition = &Graph.GetClassDefinition();
    Context.MaxItemsPerProcess = 1 << 30;
  }
  TVEFlowGraph Graph;
  TVEFlowRunContext Context;
  TVEF_IntVariable* Sum;
  TVEFlowNode* Loop;
};

void BM_FlowForLoopProcess(benchmark::State& state) {
  TLoopGraph loop;
  const testing::StepTimer timer(0.016);
  for (auto _ : state) {
    loop.Sum->Stored(loop.Context).SetInt(0);
    loop.Context.Reenter(loop.Loop, 0);
    loop.Context.Process(timer);
    benchmark::DoNotOptimize(loop.Sum->Stored(loop.Context).AsInt());
  }
  if (loop.Sum->Stored(loop.Context).AsInt() != std::int64_t{kIterations} * (kIterations + 1) / 2)
    state.SkipWithError("wrong sum");
}
BENCHMARK(BM_FlowForLoopProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectPropertyAdds(benchmark::State& state) {
  TLoopGraph loop;
  TVEProperty& sum = loop.Sum->Stored(loop.Context);
  for (auto _ : state) {
    sum.SetInt(0);
    for (std::int32_t i = 1; i <= kIterations; ++i) {
      TVEFlowData index, result;
      index.SetInt(i);
      result.SetInt(sum.AsInt() + index.AsInt());
      if (result.AsInt() != sum.AsInt()) sum.SetInt(result.AsInt());
    }
    benchmark::DoNotOptimize(sum.AsInt());
  }
}
BENCHMARK(BM_DirectPropertyAdds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(
      argc, argv,
      {{"flow for loop of 1,000,000 adds through Process, vs direct adds on the same property values",
        "BM_FlowForLoopProcess/real_time", "BM_DirectPropertyAdds/real_time", false, 3.0}});
}
