// Time of the parsers of outside input at sizes n, 4n and 16n of the inputs
// the scaling tests use; Google Benchmark fits the growth (BigO). The
// baseline counts the lines of the same text: what any parser has to pay.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Engine/foundation/io/VEStreamReader.h"
#include "Engine/foundation/io/VEStreams.h"
#include "logic/modification.h"
#include "logic/preset.h"
#include "logic/worker.h"
#include "platform/ini_document.h"
#include "platform/registry.h"
#include "scaled_inputs.h"

namespace {

namespace fs = std::filesystem;
namespace scaled = vxfuzz::scaled;

// A folder of this process, removed at exit.
fs::path Scratch(const std::string& name) {
  static const struct Folder {
    // The process id keeps concurrent runs apart; the folder is created on the first call and
    // removed at exit.
    fs::path dir = fs::temp_directory_path() / ("vx_parser_bench_" + std::to_string(::getpid()));
    Folder() { fs::create_directories(dir); }
    ~Folder() {
      std::error_code ec;
      // The error_code overload reports a failed removal through ec, so nothing is thrown from the
      // destructor.
      fs::remove_all(dir, ec);
    }
  } folder;
  return folder.dir / name;
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before it is read.
void Write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// 50, 200 and 800 are n, 4n and 16n. Complexity() with no argument lets the library choose the
// order that best fits the SetComplexityN values.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(50)->Arg(200)->Arg(800)->Complexity(); }

void BM_LineCountBaseline(benchmark::State& state) {
  const std::string text = scaled::IniSections(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(std::count(text.begin(), text.end(), '\n'));
  // N is the size argument, not a byte count, so every row's growth is fitted against the same
  // scale.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LineCountBaseline)->Apply(Sizes);

// Every section looked up once, as a preset load does.
void BM_IniLookups(benchmark::State& state) {
  const std::string text = scaled::IniSections(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Parsing happens inside the loop, so each iteration pays for one parse plus one "Index"
    // lookup per section.
    const auto ini = platform::IniDocument::Parse(text);
    for (const auto& section : ini.Sections()) benchmark::DoNotOptimize(ini.Value(section, "Index"));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_IniLookups)->Apply(Sizes);

void BM_PresetLoad(benchmark::State& state) {
  const fs::path file = Scratch("preset.ini");
  // The file is written once, untimed; each iteration opens and parses it into a fresh list.
  Write(file, scaled::PresetWithCustomTweaks(static_cast<int>(state.range(0)),
                                             brelvan::TModification::TextToHex("float a = 1;")));
  for (auto _ : state) {
    brelvan::TModificationList list;
    benchmark::DoNotOptimize(brelvan::OpenPresetFile(list, file));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PresetLoad)->Apply(Sizes);

// The builder is a template argument, so both registry rows share this body, and Name() gives them
// separate row names.
template <std::string (*Build)(int)>
void BM_Registry(benchmark::State& state) {
  const fs::path prefix = Scratch("prefix");
  fs::create_directories(prefix);
  Write(prefix / "system.reg", Build(static_cast<int>(state.range(0))));
  // The WineRegistry is built on every iteration, so its construction is timed along with the
  // single KeyExists call.
  for (auto _ : state) benchmark::DoNotOptimize(platform::WineRegistry(prefix).KeyExists(platform::RegistryRoot::LocalMachine, "a"));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Registry<scaled::DeepRegistryKey>)->Name("BM_RegistryDeepKey")->Apply(Sizes);
BENCHMARK(BM_Registry<scaled::ManyRegistryKeys>)->Name("BM_RegistryManyKeys")->Apply(Sizes);

void BM_BlockReplacement(benchmark::State& state) {
  const brelvan::TLineList original = brelvan::SplitLines(scaled::RepeatingShader(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    // Each iteration works on a fresh copy of the split lines, so an earlier iteration cannot
    // change a later one's input; context.Lines points at that copy.
    brelvan::TLineList lines = original;
    brelvan::TCustomAdjustmentExecute tweak;
    brelvan::TExecutionContext context(brelvan::TP3DVersion::p3d43_0, nullptr);
    context.Lines = &lines;
    benchmark::DoNotOptimize(tweak.Execute(context, scaled::kRepeatingBlock, "  return 2 * color;"));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BlockReplacement)->Apply(Sizes);

void BM_TextReaderLines(benchmark::State& state) {
  const std::string text = scaled::ShaderLines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    vesk::TVEStreamReader reader(std::make_unique<vesk::TMemoryStream>(text));
    while (!reader.EndOfStream()) benchmark::DoNotOptimize(reader.ReadLine());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TextReaderLines)->Apply(Sizes);

}  // namespace

// A standard main: this file prints growth fits and has no ratio checks.
BENCHMARK_MAIN();
