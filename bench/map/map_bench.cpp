// A generated map folder (a level.dat of 1,000 objects holding 1,000,000
// final vertices, and the default folder's documents) loaded through
// TVEMap::LoadFromURL, next to its parts called directly on the same files:
// the engine data's four XML loaders and TVELObject::FromStream of the level
// tree, applied as a load applies it. A user waits for every map load.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "../common/bench_ratio.h"
#include "../common/missing_input.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/engine/scene/VEGameObject.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELevel.h"

namespace {

namespace fs = std::filesystem;
using namespace vesk;

// Both counts are passed to the generator as its --bench arguments; the rows report the object
// count they actually load instead of checking it against these.
constexpr int kObjects = 1000;
constexpr int kVertices = 1000000;

struct TMapFolder {
  // The folder name carries the process id, so two runs at once write to different temporary
  // folders.
  TMapFolder() : Folder(fs::temp_directory_path() / ("vx_map_bench_" + std::to_string(::getpid()))) {
    const std::string command = std::string(VX_PYTHON) + " " + VX_MAP_GENERATOR + " " + Folder.string() +
                                " --bench " + std::to_string(kObjects) + " " + std::to_string(kVertices);
    // The generator runs once, when Folder() first builds this object; a nonzero exit status
    // throws out of that first call.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("generator failed: " + command);
    // The base directory is set and the level object classes are registered here, before any row
    // opens a file.
    TVEFileManager::SetBaseDir(Folder);
    RegisterLevelObjectClasses();
  }
  ~TMapFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing in a destructor that runs at
    // process exit.
    fs::remove_all(Folder, ec);
  }
  TVEURL Default(const char* name) const { return TVEURLHelper::Parse(std::string("resource:///data/.default/map/") + name); }
  std::string MapUrl() const { return TVEURLHelper::FromPath(Folder / "maps" / "bench" / "*").ToString(); }
  // The level file that BM_LoadersAndFromStream opens directly.
  fs::path LevelFile() const { return Folder / "maps" / "bench" / "level.dat"; }
  fs::path Folder;
};

// The interpreter or generator script that is not there; empty when both are.
const std::string& MissingGenerator() {
  // Checked once; main and both rows share the result.
  static const std::string missing = vxbench::FirstMissing({VX_PYTHON, VX_MAP_GENERATOR});
  return missing;
}

TMapFolder& Folder() {
  static TMapFolder folder;
  return folder;
}

void BM_MapLoadFromURL(benchmark::State& state) {
  // Skipping before Folder() is called means a missing interpreter or script never leads to the
  // generator being run.
  if (vxbench::SkipIfMissing(state, MissingGenerator())) return;
  TMapFolder& folder = Folder();
  const std::string url = folder.MapUrl();
  std::size_t objects = 0;
  for (auto _ : state) {
    // Building the map and installing its pending uploads stay outside the timed span, so each
    // round times LoadFromURL alone.
    state.PauseTiming();
    auto map = std::make_unique<TVEMap>(nullptr);
    // No GL context: loaded geometry queues its buffer uploads.
    map->EngineData().VBOAdapterLib().InstallPendingUploads();
    state.ResumeTiming();
    map->LoadFromURL(url);
    // Counting and freeing the loaded map are also untimed; the count from the last round becomes
    // the counter.
    state.PauseTiming();
    objects = static_cast<std::size_t>(map->Level().Geometry().Count());
    map.reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_MapLoadFromURL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadersAndFromStream(benchmark::State& state) {
  if (vxbench::SkipIfMissing(state, MissingGenerator())) return;
  TMapFolder& folder = Folder();
  const TVEURL level = TVEURLHelper::FromPath(folder.LevelFile());
  std::size_t objects = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh engine each round, built untimed like the map in the row above.
    auto engine = std::make_unique<TVEEngineData>(nullptr, true);
    engine->VBOAdapterLib().InstallPendingUploads();
    state.ResumeTiming();
    engine->LoadShaders(folder.Default("shaders_Deferred.xml"), true);
    engine->LoadMaterialShaders(folder.Default("MaterialShader.xml"), true);
    engine->LoadMaterials(folder.Default("Materials.xml"), true);
    engine->LoadRenderPasses(folder.Default("Renderer_Deferred.xml"), nullptr, true);
    std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(level, true, true);
    // The version is read first, so FromStream starts reading after it.
    TVEStreamHelper::ReadVersion(*stream);
    std::unique_ptr<TVELObject> root = TVELObject::FromStream(*stream, engine.get(), nullptr);
    root->Apply(false, true);
    state.PauseTiming();
    objects = static_cast<std::size_t>(root->Count());
    // The tree, the stream and the engine are freed untimed, in reverse order of creation.
    root.reset();
    stream.reset();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_LoadersAndFromStream)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Prints which input is missing before the rows run; each row then skips itself.
  vxbench::ReportMissing("vesk_map_bench", MissingGenerator());
  return vxbench::RunWithRatios(argc, argv,
                                {{"map load, 1,000 objects, 1,000,000 vertices, vs loaders plus FromStream",
                                  "BM_MapLoadFromURL/real_time", "BM_LoadersAndFromStream/real_time", false, 1.2}});
}
