// Loading a 2048x2048 picture as a texture, next to what cannot be avoided:
// decoding the PNG with libpng alone, and reading the DDS file (whose DXT
// blocks go to the driver as they are).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Engine/renderer/VEEGLContext.h"
#include "Engine/shading/VETextureData.h"

namespace {

// Every picture is looked up in the folder named by VX_BENCH_IMAGES.
std::string Picture(const char* name) { return std::string(VX_BENCH_IMAGES) + "/" + name; }

// A row whose picture is missing is skipped and names the file.
bool SkipIfMissing(benchmark::State& state, const char* name) {
  const std::string file = Picture(name);
  // Only a regular file counts as present; a directory or a missing path skips the row, with the
  // full path in its error.
  if (std::filesystem::is_regular_file(file)) return false;
  state.SkipWithError(("input missing: " + file).c_str());
  return true;
}

// One sized read, as the loaders do; empty when the file cannot be read.
std::vector<char> ReadFile(const std::string& file) {
  // The file is opened at its end so tellg gives its size; a file that did not open yields -1 and
  // an empty result, and so does a read that comes up short.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size < 0) return {};
  std::vector<char> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return {};
  return bytes;
}

vesk::TVEEGLContext& Context() {
  // The context is made once, on first use, and kept for the life of the process; DISPLAY is
  // removed from the environment before it is created and stays removed afterwards.
  static std::unique_ptr<vesk::TVEEGLContext> context = [] {
    unsetenv("DISPLAY");
    return vesk::TVEEGLContext::CreateOffscreen();
  }();
  return *context;
}

void LoadTexture(benchmark::State& state, const char* name) {
  if (SkipIfMissing(state, name)) return;
  Context().MakeCurrent();
  const vesk::TVEURL url = vesk::TVEURLHelper::FromPath(Picture(name));
  // Each round builds a fresh texture data object and loads the file into it, and glFinish waits
  // for the driver before the round ends.
  for (auto _ : state) {
    vesk::TVETextureData data;
    if (!data.LoadFromFile(url)) {
      state.SkipWithError("picture not loaded");
      return;
    }
    glFinish();
  }
}

void BM_PNGTextureLoad(benchmark::State& state) { LoadTexture(state, "large.png"); }
// Without UseRealTime, these rows report the CPU time of the benchmark thread.
BENCHMARK(BM_PNGTextureLoad)->Unit(benchmark::kMillisecond);

void BM_PNGLibpngDecode(benchmark::State& state) {
  if (SkipIfMissing(state, "large.png")) return;
  for (auto _ : state) {
    // The file read happens inside the loop, so this baseline also pays a read on every round.
    const std::vector<char> bytes = ReadFile(Picture("large.png"));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
      state.SkipWithError("png not read");
      return;
    }
    // The output format is set after the header is read, so pixels is sized at three bytes per
    // pixel, 2048 × 2048 × 3 = 12,582,912 bytes; a row stride of 0 lets libpng use the packed
    // stride.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_PNGLibpngDecode)->Unit(benchmark::kMillisecond);

// The driver's share of a PNG load: the decoded picture uploaded alone.
void BM_PNGUploadOnly(benchmark::State& state) {
  if (SkipIfMissing(state, "large.png")) return;
  Context().MakeCurrent();
  // Reading and decoding happen once, before the loop; only LoadImage and the wait on the driver
  // are timed.
  const std::vector<char> bytes = ReadFile(Picture("large.png"));
  vesk::TVEImage image;
  std::string error;
  if (!vesk::DecodePNG(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), {}, image, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    vesk::TVETextureData data;
    data.LoadImage(image);
    glFinish();
  }
}
BENCHMARK(BM_PNGUploadOnly)->Unit(benchmark::kMillisecond);

void BM_DDSTextureLoad(benchmark::State& state) { LoadTexture(state, "large.dds"); }
BENCHMARK(BM_DDSTextureLoad)->Unit(benchmark::kMillisecond);

void BM_DDSPlainRead(benchmark::State& state) {
  if (SkipIfMissing(state, "large.dds")) return;
  for (auto _ : state) {
    const std::vector<char> bytes = ReadFile(Picture("large.dds"));
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_DDSPlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Missing pictures are only reported here; the benchmarks still run, and each affected row skips
  // itself.
  for (const char* name : {"large.png", "large.dds"})
    if (!std::filesystem::is_regular_file(Picture(name)))
      std::fprintf(stderr, "media_bench: input missing: %s; its rows are skipped\n", Picture(name).c_str());
  // A plain Google Benchmark main, with no ratio table for this file.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
