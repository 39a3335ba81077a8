// "Vesk.System.Types": binding an image that declares the module's keys among
// 20,000 other externals, against loading that image from memory; and a
// generated 20 MB document loaded and saved through the script XML classes,
// against pugixml on the same UTF-8 text; and a script component's
// SendEvent[0] called 1,000,000 times from a script loop, against C++ calling
// the component's SendEvent.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/qel/QelExecution.h"
#include "Engine/qel/QelScriptHeap.h"
#include "Engine/scriptlib/QelScriptLibrary.h"
#include "Engine/component/VEComponent.h"
#include "Engine/component/VEScript.h"
#include "Engine/bindings/VeskScriptApi.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/bindings/VeskScriptXML.h"
#include "Engine/foundation/util/VEStrings.h"
#include "QelImageBuilder.h"
#include "bind_image.h"
#include "mover_program.h"
#include "../common/bench_ratio.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// The image as bytes: the module's keys and 20,000 externals of other units.
const std::string& ImageBytes() {
  static const std::string bytes = BindImageBytes([](TQelImageBuilder& b) {
    for (const TQelMethodRow& row : veskScriptApiTypes::Table.Methods)
      b.AddNativeStub(std::u16string(row.Key), std::u16string(veskScriptApiTypes::kModule), "");
  });
  return bytes;
}

std::unique_ptr<TQelPE> LoadImage() { return LoadImageBytes(ImageBytes()); }

void BM_LoadImage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LoadImage());
}
BENCHMARK(BM_LoadImage)->Unit(benchmark::kMillisecond);

void BM_LoadAndBindImage(benchmark::State& state) {
  QelRegisterScriptLibrary();
  VeskRegisterScriptApi();
  // The machine's heap outlives its run times; making it (zeroing its arena)
  // is no part of binding.
  TQelScriptHeap heap;
  for (auto _ : state) {
    std::unique_ptr<TQelPE> pe = LoadImage();
    TQelExecutionData data(*pe, heap);
    veskScriptApiTypes::BindMethods(data.RunAccess());
    if (!data.RunAccess().GetMethod(u"TVEXML.Create[0]", veskScriptApiTypes::kModule))
      state.SkipWithError("the module's keys were not bound");
  }
}
BENCHMARK(BM_LoadAndBindImage)->Unit(benchmark::kMillisecond);

// About 20 MB: elements with attributes, texts and references.
const std::string& Document() {
  static const std::string text = [] {
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scene>\n";
    for (int i = 0; t.size() < 20u * 1024 * 1024; ++i)
      t += "  <object name=\"obj" + std::to_string(i) + "\" kind=\"mesh\" x=\"1.5\" y=\"-2\" z=\"" +
           std::to_string(i % 1000) + "\"><material>stone &amp; moss \xc3\xa9</material><tag/></object>\n";
    return t + "</scene>\n";
  }();
  return text;
}

void BM_ScriptXMLLoadSave(benchmark::State& state) {
  for (auto _ : state) {
    TVEXML doc;
    doc.IndentString = "\t";
    doc.LoadFromString(Document());
    benchmark::DoNotOptimize(doc.SaveToString());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Document().size()));
}
BENCHMARK(BM_ScriptXMLLoadSave)->Unit(benchmark::kMillisecond);

void BM_PugixmlLoadSave(benchmark::State& state) {
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_buffer(Document().data(), Document().size(), pugi::parse_full, pugi::encoding_utf8);
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    benchmark::DoNotOptimize(out.str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Document().size()));
}
BENCHMARK(BM_PugixmlLoadSave)->Unit(benchmark::kMillisecond);

constexpr std::int32_t kSends = 1000000;

// Game.TMover with an empty OnTick(self), and Bench.SendLoop(Component):
//   for i := 0 to kSends - 1 do Component.SendEvent('OnTick')
struct TSendScene {
  std::int32_t loop = 0;
  TVEScript script;
  TVEComponentObject owner{"owner"};
  TVEScriptComponent* mover = nullptr;
  std::uint32_t handle = 0;
  TSendScene() {
    QelRegisterScriptLibrary();
    VeskRegisterScriptApi();
    TMemoryStream s(MoverProgram([this](TQelImageBuilder& b) {
      loop = b.AddNativeLoop(u"SendLoop", u"Bench", std::string(1, static_cast<char>(qvObject)), kSends,
                             u"TVEScriptComponent.SendEvent[0]", std::u16string(veskScriptApiTypes::kModule),
                             {TQelImageBuilder::kLoopParameter, 0}, qvByte, {}, {{1, u"OnTick"}});
    }));
    script.LoadFromStream(s);
    auto c = std::make_unique<TVEScriptComponent>();
    c->SetScriptClass("Game.TMover");
    mover = static_cast<TVEScriptComponent*>(&owner.Components()->AddNoCheck(std::move(c)));
    mover->InitializeComponent(&script, nullptr, &owner);
    handle = script.HostHandle({mover, &VeskApiClasses::ScriptComponent});
    auto report = script.RunTime().OnError;
    script.RunTime().OnError = [this, report](TQelRunTime& rt, const std::string& cls, const std::string& msg,
                                              const std::u16string& unit, std::int32_t at) {
      failed = true;
      if (report) report(rt, cls, msg, unit, at);
    };
    // One run before any timing: the script sends "OnTick" itself (the host's
    // send of it then finds the one remembered look-up), without an error.
    Run();
    found = !failed && mover->HasInstance() && mover->SendEvent("OnTick") && mover->Methods().Count() == 1;
  }
  void Run() {
    const std::vector<TQelCallArg> args{TQelCallArg::Tagged(TQelCallArg::Object, handle)};
    TQelCallResult r;
    script.Call(script.RunTime().GetProgramImage()->Metas().GetItem(loop), args, r);
  }
  bool failed = false, found = false;
};

TSendScene& SendScene() {
  static TSendScene scene;
  return scene;
}

void BM_ScriptSendEvent1M(benchmark::State& state) {
  TSendScene& scene = SendScene();
  if (!scene.found) {
    state.SkipWithError("the script did not send the event to its method");
    return;
  }
  for (auto _ : state) scene.Run();
  if (scene.failed) state.SkipWithError("the script raised an error");
  state.SetItemsProcessed(state.iterations() * kSends);
}
BENCHMARK(BM_ScriptSendEvent1M)->Unit(benchmark::kMillisecond);

void BM_HostSendEvent1M(benchmark::State& state) {
  TSendScene& scene = SendScene();
  if (!scene.found) {
    state.SkipWithError("the script did not send the event to its method");
    return;
  }
  for (auto _ : state)
    for (std::int32_t i = 0; i < kSends; ++i) benchmark::DoNotOptimize(scene.mover->SendEvent("OnTick"));
  state.SetItemsProcessed(state.iterations() * kSends);
}
BENCHMARK(BM_HostSendEvent1M)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Loading and binding at most twice the load alone (binding at most the
  // load's time); the script classes at least 0.7 times pugixml's speed; a
  // script's event sends at most 1.5 times the host's (the native call from
  // the script loop costs about as much as the send itself).
  return vxbench::RunWithRatios(
      argc, argv,
      {{"script API: load and bind the Types keys among 20,000 entries, vs load", "BM_LoadAndBindImage", "BM_LoadImage",
        false, 2.0},
       {"script API: 20 MB XML load and save through TVEXML, vs pugixml", "BM_ScriptXMLLoadSave", "BM_PugixmlLoadSave",
        true, 0.7},
       {"script API: 1,000,000 TVEScriptComponent.SendEvent[0] from a script, vs from C++", "BM_ScriptSendEvent1M",
        "BM_HostSendEvent1M", false, 1.5}});
}
