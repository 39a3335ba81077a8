// The csv file log sink: 200,000 lines through the logger pool into a file
// that is flushed per line, against the same fields put together with
// snprintf and written with fwrite and fflush.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "../common/bench_ratio.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEProcess.h"

namespace {

namespace fs = std::filesystem;
// Each iteration writes this many lines on both sides, and SetItemsProcessed multiplies by it, so
// the reported rate is lines per second.
constexpr int kLines = 200000;

// Holds a temporary directory named after the process id, so two runs at once get separate
// folders. The constructor also makes the config subfolder that BM_CsvFileSink writes into, and
// the destructor deletes the whole tree.
struct Scratch {
  Scratch() {
    dir = fs::temp_directory_path() / ("vx_logger_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "config");
  }
  ~Scratch() { fs::remove_all(dir); }
  fs::path dir;
};

// As a function-local static, the directory is made on first use and removed by its destructor
// when the program exits.
Scratch& Dir() {
  static Scratch scratch;
  return scratch;
}

// Builds each line with snprintf in a fixed 1024-byte buffer. The clock is read and converted on
// every line, so the per-line timestamp cost stays inside the timed loop. The millisecond field is
// always 0 and the pid is printed twice.
void BM_SnprintfFwrite(benchmark::State& state) {
  const std::string program = vesk::process::ProgramFile().string();
  const auto pid = static_cast<unsigned long long>(::getpid());
  char line[1024];
  for (auto _ : state) {
    // Opened with "wb" on every iteration, which truncates the file, so each iteration starts from
    // an empty file.
    std::FILE* f = std::fopen((Dir().dir / "plain.log").c_str(), "wb");
    for (int i = 0; i < kLines; ++i) {
      const std::time_t now = std::time(nullptr);
      std::tm tm{};
      localtime_r(&now, &tm);
      const int n = std::snprintf(line, sizeof line, "Bench, Line %d of the run, 1, %04d-%02d-%02d %02d:%02d:%02d.%03d, %llu, %llu, %s\r\n",
                                  i, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                                  0, pid, pid, program.c_str());
      // n is the length snprintf reports, so exactly the formatted bytes are written; fflush after
      // every line matches the per-line flushing of the sink.
      std::fwrite(line, 1, static_cast<std::size_t>(n), f);
      std::fflush(f);
    }
    std::fclose(f);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_SnprintfFwrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CsvFileSink(benchmark::State& state) {
  // The config is written once, outside the timed loop: one FileAppender logger writing csv.log in
  // csv format with ClearOnStart set.
  const fs::path config = Dir().dir / "config" / "bench.logging";
  std::ofstream(config, std::ios::binary)
      << "<?xml version=\"1.0\"?><config><logging><loggers><logger appenderType=\"FileAppender\">"
         "<FileName>csv.log</FileName><format>csv</format><ClearOnStart>true</ClearOnStart></logger>"
         "</loggers></logging></config>";
  for (auto _ : state) {
    // The pool is built inside the loop, so loading the configuration and tearing the pool down
    // are part of the timed work.
    vesk::TVELoggerPoolMngr pool;
    pool.LoadConfiguration(config, Dir().dir);
    // A count other than 1 means the config was not taken up, and the run would time a pool with
    // nothing to write to.
    if (pool.LoggerCount() != 1) {
      state.SkipWithError("sink not configured");
      return;
    }
    for (int i = 0; i < kLines; ++i) pool.Info("Bench", "Line " + std::to_string(i) + " of the run");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_CsvFileSink)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The second and third strings must match the names as registered, and UseRealTime appends
  // /real_time to them.
  return vxbench::RunWithRatios(argc, argv,
                                {{"csv file log sink, 200,000 lines, vs snprintf+fwrite+fflush",
                                  "BM_CsvFileSink/real_time", "BM_SnprintfFwrite/real_time", true, 0.9}});
}
