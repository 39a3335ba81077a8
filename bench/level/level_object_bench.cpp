// A level object tree of 1,000 objects holding 1,000,000 stored vertices
// (final vertices only, as a level stores them), read from a file with
// FromStream and prepared with Apply(true, true), next to one fread of the
// same file plus a copy of its vertex floats into a vector. Every level load
// waits for the read.
#include <benchmark/benchmark.h>


#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/bench_ratio.h"
#include "../common/read_file.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/scene/VELObject.h"

namespace {

using namespace vesk;

constexpr int kChildren = 999;
constexpr int kVerticesPerObject = 1000;  // 1,000 objects in all, the root without vertices
constexpr int kSets = 1;
constexpr std::size_t kRecordFloats = 6 + 4 * kSets + 4;

// The record written by hand from the format, not by the code measured.
struct TWriter {
  std::string bytes;
  void Byte(std::uint8_t v) { bytes.push_back(static_cast<char>(v)); }
  void Int(std::int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
  void Float(float v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
  void Ansi(const std::string& s) {
    Int(static_cast<std::int32_t>(s.size()));
    bytes += s;
  }
  void Transform(bool texture) {
    const float c = texture ? 0.5f : 0.0f;
    for (float v : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, c, c, c, 0.f, 0.f, 0.f, c, c, c}) Float(v);
  }
  void Object(const std::string& name, int vertices, int children, int index) {
    Byte(1);
    Ansi("TVELObject");
    Byte(4);
    // Vertex list, version 10, final vertices only.
    Byte(10);
    Byte(vertices > 0 ? 1 : 2);
    Byte(0);
    Byte(0);
    if (vertices > 0) {
      Byte(kSets);
      Int(vertices);
      for (int v = 0; v < vertices; ++v) {
        const float x = static_cast<float>(v % 100), y = static_cast<float>(v / 100), z = static_cast<float>(index);
        for (float f : {x, y, z, 0.f, 0.f, 1.f, x / 100, y / 10, 0.f, 1.f}) Float(f);
        Byte(0);
        for (float f : {1.f, 1.f, 1.f, 1.f}) Float(f);
      }
    }
    Ansi("");
    Transform(false);
    Transform(true);
    Byte(0);
    Byte(1);
    Int(0x0555);
    Byte(1);
    Byte(0);
    Ansi("");
    Ansi(name);
    Byte(0);
    Byte(1);
    Int(0);
    for (int i = 0; i < 16; ++i) Byte(static_cast<std::uint8_t>(index >> (i % 4 * 8)));
    Ansi("");
    Byte(1);  // script component list: no prefabs, no prefab objects
    Int(0);
    Byte(1);
    Int(0);
    Int(children);
  }
};

struct TLevelFile {
  std::filesystem::path Path = std::filesystem::temp_directory_path() / "level_object_bench.bin";
  std::size_t Size = 0;
  TLevelFile() {
    RegisterLevelObjectClasses();
    TWriter w;
    w.Object("root", 0, kChildren + 1, 0);
    for (int i = 0; i <= kChildren; ++i) w.Object("o" + std::to_string(i), kVerticesPerObject, 0, i + 1);
    std::ofstream(Path, std::ios::binary).write(w.bytes.data(), static_cast<std::streamsize>(w.bytes.size()));
    Size = w.bytes.size();
  }
  ~TLevelFile() { std::filesystem::remove(Path); }
};

TLevelFile& File() {
  static TLevelFile file;
  return file;
}

void BM_LevelObjectFromStream(benchmark::State& state) {
  TLevelFile& file = File();
  const TVEURL url = TVEURL::URL("file:///" + file.Path.string());
  std::size_t vertices = 0;
  for (auto _ : state) {
    auto stream = std::make_unique<TVEFileStream>(url, false, true);
    TVEBufferedStreamAdapter buffered(std::move(stream), true, false);
    std::unique_ptr<TVELObject> root = TVELObject::FromStream(buffered, nullptr, nullptr);
    root->Apply(true, true);
    vertices = static_cast<std::size_t>(root->Count()) * static_cast<std::size_t>(root->Items(0)->Vertice.FinalCount());
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_LevelObjectFromStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FreadAndCopyFloats(benchmark::State& state) {
  TLevelFile& file = File();
  std::vector<char> bytes(file.Size);
  std::vector<float> floats;
  for (auto _ : state) {
    const std::size_t got = vesk::bench::FreadInto(file.Path, bytes);
    // The vertex records, as floats, into memory of their own.
    floats.resize(static_cast<std::size_t>(kChildren + 1) * kVerticesPerObject * kRecordFloats);
    std::memcpy(floats.data(), bytes.data(), std::min(floats.size() * sizeof(float), got));
    benchmark::DoNotOptimize(floats.data());
    state.PauseTiming();
    floats = {};
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(file.Size);
}
BENCHMARK(BM_FreadAndCopyFloats)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(argc, argv,
                                {{"level object tree, 1,000 objects, 1,000,000 vertices, vs fread plus a float copy",
                                  "BM_LevelObjectFromStream/real_time", "BM_FreadAndCopyFloats/real_time", true, 0.3}});
}
