// "Vesk.System.Types": binding an image that declares the module's keys among
// 20,000 other externals, against loading that image from memory; and a
// generated 20 MB document loaded and saved through the script XML classes,
// against pugixml on the same UTF-8 text.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "Engine/io/VEStreams.h"
#include "Engine/script/ScriptEngine/QelExecution.h"
#include "Engine/script/ScriptEngine/QelScriptHeap.h"
#include "Engine/script/ScriptEngine/QelScriptLibrary.h"
#include "Engine/script/VeskScriptApi.h"
#include "Engine/script/VeskScriptApiTypes.h"
#include "Engine/script/VeskScriptXML.h"
#include "Engine/util/VEStrings.h"
#include "QelImageBuilder.h"
#include "../common/bench_ratio.h"

using namespace vesk;
using namespace vesk::test;

namespace {

constexpr int kOtherEntries = 20000;

// The image as bytes: the module's keys and 20,000 externals of other units.
const std::string& ImageBytes() {
  static const std::string bytes = [] {
    TQelImageBuilder b;
    b.Emit(ocNop);
    b.Emit(ocNop);
    for (int i = 0; i < kOtherEntries; ++i)
      b.AddNativeStub(u"Other" + DecodeUTF8(std::to_string(i)) + u"[0]", u"Bench.Unit" + DecodeUTF8(std::to_string(i % 50)), "");
    for (const TQelMethodRow& row : veskScriptApiTypes::Table.Methods)
      b.AddNativeStub(std::u16string(row.Key), std::u16string(veskScriptApiTypes::kModule), "");
    return b.Build();
  }();
  return bytes;
}

std::unique_ptr<TQelPE> LoadImage() {
  TMemoryStream s(ImageBytes());
  auto pe = std::make_unique<TQelPE>();
  pe->LoadFromStream(s);
  return pe;
}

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

}  // namespace

int main(int argc, char** argv) {
  // Loading and binding at most twice the load alone (binding at most the
  // load's time); the script classes at least 0.7 times pugixml's speed.
  return vxbench::RunWithRatios(
      argc, argv,
      {{"script API: load and bind the Types keys among 20,000 entries, vs load", "BM_LoadAndBindImage", "BM_LoadImage",
        false, 2.0},
       {"script API: 20 MB XML load and save through TVEXML, vs pugixml", "BM_ScriptXMLLoadSave", "BM_PugixmlLoadSave",
        true, 0.7}});
}
