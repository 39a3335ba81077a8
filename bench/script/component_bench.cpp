// Component objects against plain named objects, and events broadcast to
// script components against calling the same script method directly.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../common/bench_ratio.h"
#include "Engine/qel/QelPEData.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/component/VEComponent.h"
#include "Engine/component/VEScript.h"
#include "Engine/foundation/util/VEStrings.h"
#include "QelImageBuilder.h"
#include "mover_program.h"

namespace {

using namespace vesk;
using namespace vesk::test;

constexpr int kObjects = 1000000;

// What the baseline keeps of an object: its name and the name's hash.
struct TPlainNamed {
  explicit TPlainNamed(std::string_view name) : Name(name), Hash(StringHash(name, false)) {}
  std::string Name;
  std::uint32_t Hash;
};

template <class T>
void MakeAndFree(benchmark::State& state) {
  // Kept across runs: reserving the 8 MB again would be served from the heap
  // (glibc raises its mapping threshold after the first), and that request
  // merges every freed chunk and gives the pages back to the system.
  static std::vector<std::unique_ptr<T>> objects;
  static bool warm = false;
  objects.reserve(kObjects);
  // One round first: the heap's fresh pages cost (on this shared machine) up
  // to ten times the work measured, and a slow first round would leave each
  // repetition one iteration.
  for (; !warm; warm = true) {
    for (int i = 0; i < kObjects; ++i) objects.push_back(std::make_unique<T>("material"));
    objects.clear();
  }
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) objects.push_back(std::make_unique<T>("material"));
    objects.clear();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_ComponentObjects(benchmark::State& state) { MakeAndFree<TVEComponentObject>(state); }
BENCHMARK(BM_ComponentObjects)->Unit(benchmark::kMillisecond);
void BM_PlainNamedObjects_Baseline(benchmark::State& state) { MakeAndFree<TPlainNamed>(state); }
BENCHMARK(BM_PlainNamedObjects_Baseline)->Unit(benchmark::kMillisecond);

constexpr int kReceivers = 10000;

std::string Program() { return MoverProgram(); }

struct TScene {
  TVEScript script;
  std::vector<std::unique_ptr<TVEComponentObject>> objects;
  TScene() {
    TMemoryStream s(Program());
    script.LoadFromStream(s);
  }
};

void BM_BroadcastEvent(benchmark::State& state) {
  TScene scene;
  for (int i = 0; i < kReceivers; ++i) {
    auto& o = scene.objects.emplace_back(std::make_unique<TVEComponentObject>("receiver"));
    auto c = std::make_unique<TVEScriptComponent>();
    c->SetScriptClass("Game.TMover");
    o->Components()->AddNoCheck(std::move(c));
  }
  TVEComponentLibrary::GetInstance().InitializeComponent(&scene.script, nullptr);
  TVEComponentLibrary::GetInstance().BroadcastEvent("OnTick");  // binds
  for (auto _ : state) benchmark::DoNotOptimize(TVEComponentLibrary::GetInstance().BroadcastEvent("OnTick"));
  state.SetItemsProcessed(state.iterations() * kReceivers);
  TVEComponentLibrary::GetInstance().DestroyComponent();
}
BENCHMARK(BM_BroadcastEvent)->Unit(benchmark::kMillisecond);

void BM_DirectCalls_Baseline(benchmark::State& state) {
  TScene scene;
  const TQelMetaEntry* cls = scene.script.FindClass(u"TMover", u"Game");
  const TQelParamMode modes[] = {TQelParamMode::pmIn};
  const std::uint8_t types[] = {qvObject};
  const TQelMetaEntry* method = scene.script.FindMethod(u"TMover.OnTick", u"Game", modes, types);
  std::vector<TQelAddr> instances;
  for (int i = 0; i < kReceivers; ++i) instances.push_back(scene.script.CreateClass(cls));
  TQelRunTime& runTime = scene.script.RunTime();
  TQelCallResult result;
  for (auto _ : state) {
    for (const TQelAddr instance : instances) {
      const std::vector<TQelCallArg> args{TQelCallArg::Tagged(TQelCallArg::Pointer, instance)};
      runTime.Call(method, args, result);
    }
  }
  state.SetItemsProcessed(state.iterations() * kReceivers);
}
BENCHMARK(BM_DirectCalls_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(
      argc, argv,
      {{"1M component objects made and freed vs plain named objects", "BM_ComponentObjects", "BM_PlainNamedObjects_Baseline", false, 2.0},
       {"BroadcastEvent to 10,000 script components vs direct calls", "BM_BroadcastEvent", "BM_DirectCalls_Baseline",
        false, 1.3}});
}
