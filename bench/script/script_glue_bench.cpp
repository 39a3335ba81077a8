// Loading a map's program through the engine's script holder against the
// script machine's own steps on the same file: image loader, run time,
// initialization. The program is a 20 MB image made by the test image builder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/component/VEScript.h"
#include "Engine/foundation/util/VELogger.h"
#include "QelImageBuilder.h"
#include "../common/bench_ratio.h"

using namespace vesk;

namespace {

// About 2 million operations (9 bytes each in the file), 20,000 texts and
// 5,000 methods; the initialization code sets a global.
const std::filesystem::path& ImageFile() {
  // The lambda runs once per process, on the first call, so both benchmarks read the same file and
  // the building cost falls outside their timing.
  static const std::filesystem::path file = [] {
    test::TQelImageBuilder b;
    b.Emit(ocNop);
    b.Emit(ocNop);
    // Two no-ops come first, so the initialization code starts at offset Here() returns here,
    // which later goes to SetEntries as its first argument.
    const std::int32_t init = b.Here();
    b.Emit(ocPushNewGlobal, qvInteger);
    b.Emit(ocPushIntA, 7);
    b.Emit(ocPopToVar, 0, 1);
    b.Emit(ocJumpA, 1);
    // Each method is 200 pushes, 200 pops and a return, 401 operations, so 5,000 methods give
    // 2,005,000; with the six before the loop that is the file's roughly 2 million.
    for (int i = 0; i < 5000; ++i) {
      const std::int32_t code = b.Here();
      for (int k = 0; k < 200; ++k) b.Emit(ocPushIntA, k);
      for (int k = 0; k < 200; ++k) b.Emit(ocPopA);
      b.Emit(ocReturn);
      const std::string number = std::to_string(i);
      b.AddMethod(u"Method" + std::u16string(number.begin(), number.end()), u"Bench.Unit", code);
    }
    for (int i = 0; i < 20000; ++i) b.AddString(u"a string constant of the program");
    b.SetEntries(init, 0, 0);
    // The process id in the name keeps benchmark processes running at the same time from writing
    // to one file.
    const auto path = std::filesystem::temp_directory_path() / ("vx_glue_bench_" + std::to_string(::getpid()) + ".run");
    std::ofstream(path, std::ios::binary) << b.Build();
    // The function-local static is destroyed at program exit, after every benchmark has run, and
    // removes the file then.
    static const struct Remover {
      std::filesystem::path p;
      ~Remover() { std::filesystem::remove(p); }
    } remover{path};
    return path;
  }();
  return file;
}

void BM_ScriptLoadFromURL(benchmark::State& state) {
  const TVEURL url = TVEURLHelper::FromPath(ImageFile());
  TVEScript script;
  // One TVEScript is loaded again on every iteration, while the direct case below builds a fresh
  // run time each time.
  for (auto _ : state) {
    if (!script.LoadFromURL(url)) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(script.RunTime().Initialized());
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(ImageFile())) / 1e6;
}
BENCHMARK(BM_ScriptLoadFromURL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MachineLoadDirect(benchmark::State& state) {
  const TVEURL url = TVEURLHelper::FromPath(ImageFile());
  for (auto _ : state) {
    // The file is opened inside the loop, so opening it is timed here as in the holder's load.
    std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(url, true, false);
    auto image = std::make_shared<TQelPE>();
    image->LoadFromStream(*stream);
    TQelRunTime rt;
    rt.SetProgramImage(std::move(image));
    rt.Initialize();
    benchmark::DoNotOptimize(rt.Initialized());
  }
}
BENCHMARK(BM_MachineLoadDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(argc, argv,
                                {{"script holder load vs the machine's steps, 20 MB image",
                                  "BM_ScriptLoadFromURL/real_time", "BM_MachineLoadDirect/real_time", true, 0.9}});
}
