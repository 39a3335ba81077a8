// Small reads through the buffered adapter (the model reader's 1-, 2- and
// 4-byte pattern) against the same reads straight on the file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Engine/foundation/io/VEStreams.h"

namespace {

// On the first call, makes a 1 MiB file filled with 'm' and registers its removal at exit. The
// static initializer runs once, so atexit is registered once.
const std::filesystem::path& BenchFile() {
  static const std::filesystem::path file = [] {
    const std::filesystem::path p = vesk::TVETemporaryFileStream::GetTempFileName();
    std::ofstream(p, std::ios::binary) << std::string(1 << 20, 'm');
    std::atexit([] { std::filesystem::remove(BenchFile()); });
    return p;
  }();
  return file;
}

// Reads 1, 2, 3, 4, 1, … bytes (1 + i % 4) until Read returns 0 or less. The 4-byte buffer fits
// the largest read.
void ReadSmall(vesk::TStream& s) {
  std::uint8_t b[4];
  for (int i = 0; s.Read(b, 1 + i % 4) > 0; ++i) benchmark::DoNotOptimize(b);
}

void BM_FileSmallReads(benchmark::State& state) {
  for (auto _ : state) {
    // A new stream is opened each iteration, so every pass reads the file from its start.
    vesk::TVEFileStream f(vesk::TVEURLHelper::FromPath(BenchFile()), false, false);
    ReadSmall(f);
  }
  // Counts the whole 1 MiB file once per iteration.
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_FileSmallReads)->Unit(benchmark::kMillisecond);

void BM_BufferedSmallReads(benchmark::State& state) {
  for (auto _ : state) {
    // The adapter takes ownership of the file stream, and state.range(0) supplies the buffer size
    // given by Arg.
    vesk::TVEBufferedStreamAdapter b(
        std::make_unique<vesk::TVEFileStream>(vesk::TVEURLHelper::FromPath(BenchFile()), false, false),
        static_cast<std::int32_t>(state.range(0)), false);
    ReadSmall(b);
  }
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_BufferedSmallReads)->Arg(8192)->Arg(32192)->Unit(benchmark::kMillisecond);

}  // namespace
