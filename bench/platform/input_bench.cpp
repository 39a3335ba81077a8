// Reading what other programs and users hand us: a shared preset with many
// custom tweak sections and a Wine hive with one very deep key, each next to a
// plain pass over the same text that only splits it into lines.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "platform/ini_document.h"
#include "platform/registry.h"

namespace {

// About 417 KB: the size of the preset that took 13 s to open.
std::string Preset() {
  std::string text = "[KSV VERSION]\r\nPreset format=2\r\n\r\n";
  for (int i = 0; text.size() < 417 * 1024; ++i) {
    const std::string n = std::to_string(100000 + i);
    text += "[CUSTOM_TWEAK_" + n + "]\r\nIsActive=1\r\nShader=PostProcess.fx\r\nName=Effect " + n +
            "\r\nIndex=" + std::to_string(i) + "\r\n\r\n";
  }
  return text;
}

std::size_t CountLines(std::string_view text) {
  std::size_t lines = 0;
  for (std::size_t p = 0; p < text.size(); ++lines) {
    const auto eol = text.find('\n', p);
    p = eol == std::string_view::npos ? text.size() : eol + 1;
  }
  return lines;
}

void BM_PresetLines(benchmark::State& state) {
  const std::string text = Preset();
  for (auto _ : state) benchmark::DoNotOptimize(CountLines(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PresetLines)->Unit(benchmark::kMillisecond);

// What opening a preset asks of the document: every section, and the keys of
// each custom tweak.
void BM_PresetLoad(benchmark::State& state) {
  const std::string text = Preset();
  for (auto _ : state) {
    const auto doc = platform::IniDocument::Parse(text);
    std::size_t found = 0;
    for (const auto& section : doc.Sections()) {
      if (!section.starts_with("CUSTOM_TWEAK")) continue;
      found += doc.HasSection(section) + doc.ValueOr(section, "Shader", "").size() +
               doc.ValueOr(section, "Name", "").size() + doc.ValueOr(section, "IsActive", "0").size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PresetLoad)->Unit(benchmark::kMillisecond);

// A hive of 120 KB whose one key has 40,000 path parts.
class DeepHive {
 public:
  DeepHive() : folder_(std::filesystem::temp_directory_path() / ("vx_bench_hive_" + std::to_string(::getpid()))) {
    std::string path;
    for (int i = 0; i < 40000; ++i) path += "k\\\\";
    text_ = "WINE REGISTRY Version 2\n[" + path + "Leaf] 1\n\"V\"=\"deep\"\n";
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "system.reg", std::ios::binary) << text_;
  }
  ~DeepHive() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  const std::filesystem::path& Folder() const { return folder_; }
  const std::string& Text() const { return text_; }

 private:
  std::filesystem::path folder_;
  std::string text_;
};

void BM_HiveLines(benchmark::State& state) {
  const DeepHive hive;
  for (auto _ : state) {
    std::ifstream in(hive.Folder() / "system.reg", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(CountLines(text));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(hive.Text().size()));
}
BENCHMARK(BM_HiveLines)->Unit(benchmark::kMillisecond);

void BM_HiveLoad(benchmark::State& state) {
  const DeepHive hive;
  for (auto _ : state) {
    const platform::WineRegistry registry(hive.Folder());
    benchmark::DoNotOptimize(registry.KeyExists(platform::RegistryRoot::LocalMachine, "k"));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(hive.Text().size()));
}
BENCHMARK(BM_HiveLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
