// A native made from a binding-table row against a hand-written native of
// the same signature, each called 10,000,000 times from a script loop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "Engine/qel/QelExecution.h"
#include "Engine/scriptlib/QelLibFrame.h"
#include "QelImageBuilder.h"
#include "../common/bench_ratio.h"

using namespace vesk;
using namespace vesk::test;

namespace {

constexpr std::int32_t kCalls = 10000000;
// Only the total matters, so the relaxed adds impose no ordering on the calls.
std::atomic<std::int64_t> gSum{0};

std::int32_t Add(std::int32_t a, std::int32_t b) {
  // The first argument is the loop counter, so the total matches only if the native ran once with
  // each counter value.
  gSum.fetch_add(a, std::memory_order_relaxed);
  return a + b;
}
constexpr TQelMethodRow kRow = QelRoutine<&Add>(u"Add[0]");

// for i := 0 to kCalls - 1 do <key>(i, 1)
std::int32_t AddLoop(TQelImageBuilder& b, const std::u16string& key) {
  // The loop's name is the key plus "Loop", so each of the two natives gets its own loop entry in
  // one image.
  return b.AddNativeLoop(key + u"Loop", u"Bench", "", kCalls, key, u"Bench", {TQelImageBuilder::kLoopCounter, 1},
                         qvInteger);
}

struct Programs {
  std::int32_t row = 0, hand = 0;
  std::unique_ptr<TQelPE> pe;
  TQelScriptHeap heap;
  std::unique_ptr<TQelExecutionData> data;
  std::unique_ptr<TQelExecutionContext> ctx;
  Programs() {
    TQelImageBuilder b;
    b.Emit(ocNop);
    b.Emit(ocNop);
    row = AddLoop(b, u"Add[0]");
    hand = AddLoop(b, u"AddByHand[0]");
    // The execution data holds pe and heap, and the context holds the data; members are declared
    // in that order, so they are destroyed in reverse, context first.
    pe = b.Load();
    data = std::make_unique<TQelExecutionData>(*pe, heap);
    ctx = std::make_unique<TQelExecutionContext>(*data);
    TQelRunAccess& access = data->RunAccess();
    // Both natives go through AddRoutine and SetMethod alike, so the two loops differ only in how
    // their routine was made.
    access.SetMethod(kRow.Key, u"Bench", pe->AddRoutine(kRow.Make()));
    access.SetMethod(u"AddByHand[0]", u"Bench", pe->AddRoutine(QelNative(std::function<std::int32_t(std::int32_t, std::int32_t)>(
                                                    [](std::int32_t a, std::int32_t b) { return Add(a, b); }))));
  }
  void Run(benchmark::State& state, std::int32_t meta) {
    gSum = 0;
    TQelCallResult r;
    ctx->Call(pe->Metas().GetItem(meta), {}, r);
    if (gSum != std::int64_t{kCalls} * (kCalls - 1) / 2) state.SkipWithError("the native was not called every time");
  }
};

// Built once on the first call and shared by both benchmarks, so each one runs over the same image
// and bindings.
Programs& Shared() {
  static Programs p;
  return p;
}

void BM_RowNative10M(benchmark::State& state) {
  for (auto _ : state) Shared().Run(state, Shared().row);
}
BENCHMARK(BM_RowNative10M)->Unit(benchmark::kMillisecond);

void BM_HandNative10M(benchmark::State& state) {
  for (auto _ : state) Shared().Run(state, Shared().hand);
}
BENCHMARK(BM_HandNative10M)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A row's native at most 1.1 times the hand-written one's time.
  return vxbench::RunWithRatios(
      argc, argv, {{"script: 10,000,000 calls of a table-row native, vs hand-written", "BM_RowNative10M", "BM_HandNative10M", false, 1.1}});
}
