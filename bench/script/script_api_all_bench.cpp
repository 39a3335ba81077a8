// Every module registered: binding an image that declares every key of every
// module (4,197 natives: the tables' 4,130 and the threading modules' 67)
// among 20,000 other externals, against loading that image from memory.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/qel/QelExecution.h"
#include "Engine/qel/QelScriptHeap.h"
#include "Engine/scriptlib/QelScriptLibrary.h"
#include "Engine/qel/QelUnitManager.h"
#include "Engine/bindings/VeskScriptApi.h"
#include "Engine/foundation/util/VEStrings.h"
#include "QelImageBuilder.h"
#include "bind_image.h"
#include "ScriptApiTables.h"
#include "../common/bench_ratio.h"

using namespace vesk;
using namespace vesk::test;

namespace {

const std::string& ImageBytes() {
  static const std::string bytes = BindImageBytes([](TQelImageBuilder& b) {
    auto declare = [&b](const TQelModuleTable* t) {
      for (const TQelMethodRow& row : t->Methods) b.AddNativeStub(std::u16string(row.Key), std::u16string(t->Module), "");
    };
    for (const TQelModuleTable* t : kEngineTables) declare(t);
    for (const TQelModuleTable* t : kLibraryTables) declare(t);
    // The threading modules bind their keys once their unit is there.
    b.AddClass(u"TUnitMark", u"System.Threading", 4);
  });
  return bytes;
}

std::unique_ptr<TQelPE> LoadImage() { return LoadImageBytes(ImageBytes()); }

void BM_LoadAllModulesImage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LoadImage());
}
BENCHMARK(BM_LoadAllModulesImage)->Unit(benchmark::kMillisecond);

void BM_BindAllModules(benchmark::State& state) {
  QelRegisterScriptLibrary();
  VeskRegisterScriptApi();
  TQelScriptHeap heap;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TQelPE> pe = LoadImage();
    state.ResumeTiming();
    {
      TQelExecutionData data(*pe, heap);
      TQelUnitManager::Instance().BindAllMethods(data.RunAccess());
      const TQelMethodRow& last = veskScriptApiGui::Table.Methods.back();
      if (!data.RunAccess().GetMethod(last.Key, veskScriptApiGui::Table.Module))
        state.SkipWithError("the modules' keys were not bound");
    }
    state.counters["natives"] = static_cast<double>(pe->RoutineCount());
    // Freeing the image is the load's share, not the binding's.
    state.PauseTiming();
    pe.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BindAllModules)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Binding every module's keys at most the load's time.
  return vxbench::RunWithRatios(
      argc, argv,
      {{"script API: bind every module's 4,197 keys among 20,000 entries, vs load", "BM_BindAllModules",
        "BM_LoadAllModulesImage", false, 1.0}});
}
