// "Vesk.System.Render": TVEPointView.Position read and written 10,000,000
// times each from script loops through the module's natives, against the same
// loops over hand-written natives of the same signatures.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "Engine/view/VECamera.h"
#include "Engine/qel/QelExecution.h"
#include "Engine/qel/QelHostReceiver.h"
#include "Engine/qel/QelScriptHeap.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "QelImageBuilder.h"
#include "../common/bench_ratio.h"

using namespace vesk;
using namespace vesk::test;

namespace {

constexpr std::int32_t kCalls = 10000000;
// These keys must match rows in the module's GeometryTable; Row looks them up there.
constexpr std::u16string_view kGet = u"TVEPointView.|GetPosition[0]", kSet = u"TVEPointView.|SetPosition[0]";

// What a hand-written native does: the point view behind the handle, then the copy.
TVEPointView& View(TQelExecutionData& d, std::uint32_t self) {
  // Resolves the script handle against the point-view host class, then unwraps the kept holder to
  // the object both hand-written natives touch.
  const TQelReceiver r = QelReceiver(d, self, VeskRenderClasses::PointView);
  return *static_cast<TVEPointView*>(static_cast<TVeskKeptBase*>(r.Kept.get())->Value());
}
std::unique_ptr<TQelNativeRoutine> HandGet() {
  // The getter copies Position into field 0 of the caller's record; the setter reads the same
  // field back.
  return QelNativeOnData(std::function<void(TQelExecutionData&, std::uint32_t, TQelRecordRef)>(
      [](TQelExecutionData& d, std::uint32_t self, TQelRecordRef to) { to.Set<TGLVectorf3>(0, View(d, self).Position); }));
}
std::unique_ptr<TQelNativeRoutine> HandSet() {
  return QelNativeOnData(std::function<void(TQelExecutionData&, std::uint32_t, TQelRecordRef)>(
      [](TQelExecutionData& d, std::uint32_t self, TQelRecordRef from) {
        View(d, self).Position = from.Get<TGLVectorf3>(0);
      }));
}

// A linear search; a key missing from the table aborts the program before any timing starts.
const TQelMethodRow& Row(std::u16string_view key) {
  for (const TQelMethodRow& row : veskScriptApiRenderer::GeometryTable.Methods)
    if (row.Key == key) return row;
  std::abort();
}

struct Programs {
  std::int32_t rowGet = 0, rowSet = 0, handGet = 0, handSet = 0;
  std::unique_ptr<TQelPE> pe;
  TQelScriptHeap heap;
  std::unique_ptr<TQelExecutionData> data;
  std::unique_ptr<TQelExecutionContext> ctx;
  TVECamera* camera = nullptr;
  TQelAddr vector = 0;
  std::int32_t self = 0;
  Programs() {
    // Twelve zeroed heap bytes form the TVector3 record passed to every loop; its size matches the
    // record meta's ParamCount of 12.
    vector = heap.AllocZeroed(12);
    // Handles of a fresh run time come in the same order: the first build
    // learns the camera's, a second one uses it where the guess was wrong.
    Build(1);
    // If the first build handed out, say, handle 5, the image is rebuilt with 5 baked into the
    // loops; if the second build then differs too, self becomes 0 and Run reports it.
    if (self != 1) {
      const std::int32_t learnt = self;
      Build(learnt);
      if (self != learnt) self = 0;
    }
  }
  void Build(std::int32_t guess) {
    TQelImageBuilder b;
    b.Emit(ocNop);
    b.Emit(ocNop);
    TQelEntrySpec record;
    record.Kind = mkRecord;
    record.Name = u"TVector3";
    record.UnitName = u"Bench";
    record.ParamCount = 12;
    const std::int32_t vectorType = b.AddMeta(record);
    const auto loop = [&](std::u16string name, std::u16string_view key, std::u16string_view unit) {
      // Each loop passes the guessed handle and the record's heap address; the type list ties the
      // second argument to the TVector3 meta.
      return b.AddNativeLoop(std::move(name), u"Bench", "", kCalls, std::u16string(key), std::u16string(unit),
                             {guess, static_cast<std::int32_t>(vector)}, 0, {{1, vectorType}});
    };
    rowGet = loop(u"RowGet", kGet, veskScriptApiRenderer::kModule);
    rowSet = loop(u"RowSet", kSet, veskScriptApiRenderer::kModule);
    handGet = loop(u"HandGet", u"HandGetPosition[0]", u"Bench");
    handSet = loop(u"HandSet", u"HandSetPosition[0]", u"Bench");
    // The old context and data refer to the old image, so both are dropped, context before data,
    // before pe is replaced.
    ctx.reset();
    data.reset();
    pe = b.Load();
    data = std::make_unique<TQelExecutionData>(*pe, heap);
    ctx = std::make_unique<TQelExecutionContext>(*data);
    // The camera lives inside the kept holder; the raw pointer lets Run set and read Position
    // directly, while KeepHostObject returns the handle the loops need.
    auto kept = std::make_shared<TVeskKept<TVECamera>>();
    kept->HostClass = &VeskRenderClasses::Camera;
    camera = &kept->value;
    self = static_cast<std::int32_t>(data->KeepHostObject(std::move(kept)));
    TQelRunAccess& access = data->RunAccess();
    access.SetMethod(kGet, veskScriptApiRenderer::kModule, pe->AddRoutine(Row(kGet).Make()));
    access.SetMethod(kSet, veskScriptApiRenderer::kModule, pe->AddRoutine(Row(kSet).Make()));
    access.SetMethod(u"HandGetPosition[0]", u"Bench", pe->AddRoutine(HandGet()));
    access.SetMethod(u"HandSetPosition[0]", u"Bench", pe->AddRoutine(HandSet()));
  }
  void Run(benchmark::State& state, std::int32_t get, std::int32_t set) {
    if (self == 0) state.SkipWithError("the camera's handle was not the one the loops use");
    // The get loop copies {1, 2, 3} into the record; the position is then cleared so that only the
    // set loop can restore it.
    camera->Position = {1, 2, 3};
    TQelCallResult r;
    ctx->Call(pe->Metas().GetItem(get), {}, r);
    camera->Position = {};
    ctx->Call(pe->Metas().GetItem(set), {}, r);
    // Seeing x = 1 and z = 3 again proves the value went through the heap record and back through
    // the set native.
    if (camera->Position.x != 1 || camera->Position.z != 3) state.SkipWithError("the position did not round-trip");
  }
};

Programs& Shared() {
  static Programs p;
  return p;
}

void BM_RowPosition10M(benchmark::State& state) {
  for (auto _ : state) Shared().Run(state, Shared().rowGet, Shared().rowSet);
}
BENCHMARK(BM_RowPosition10M)->Unit(benchmark::kMillisecond);

void BM_HandPosition10M(benchmark::State& state) {
  for (auto _ : state) Shared().Run(state, Shared().handGet, Shared().handSet);
}
BENCHMARK(BM_HandPosition10M)->Unit(benchmark::kMillisecond);

}  // namespace

// Passes only if the row natives take at most 1.1 times the hand-written ones' time.
int main(int argc, char** argv) {
  // The module's natives at most 1.1 times the hand-written ones' time.
  return vxbench::RunWithRatios(
      argc, argv,
      {{"render API: TVEPointView.Position read and written 10,000,000 times each, vs hand-written natives",
        "BM_RowPosition10M", "BM_HandPosition10M", false, 1.1}});
}
