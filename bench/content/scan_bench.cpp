// The aircraft scan of a simulator folder with 2000 aircraft (each an
// aircraft.cfg, a model.cfg and its two models) against a plain walk of the
// same tree that reads every .cfg. Made at start in a Wine-prefix-shaped
// folder; the page cache is warm after the first run.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../common/bench_ratio.h"
#include "content/content_environment.h"
#include "content/model_finder.h"

namespace {

namespace fs = std::filesystem;
constexpr int kAircraft = 2000;
// The scan is given this C: path, while Prefix writes the same folders under drive_c and links
// dosdevices/c: to them.
const char* const kAirplanes = "C:\\Program Files\\Sim\\SimObjects\\Airplanes";

struct Prefix {
  Prefix() {
    root = fs::temp_directory_path() / ("vx_scan_bench_" + std::to_string(::getpid()));
    const fs::path drive = root / "drive_c";
    airplanes = drive / "Program Files" / "Sim" / "SimObjects" / "Airplanes";
    fs::create_directories(root / "dosdevices");
    // The relative target resolves from root/dosdevices to root/drive_c.
    fs::create_directory_symlink("../drive_c", root / "dosdevices" / "c:");
    for (int i = 0; i < kAircraft; ++i) {
      const fs::path folder = airplanes / ("Plane" + std::to_string(i));
      fs::create_directories(folder / "model");
      fs::create_directories(folder / "texture");
      // Lines end in CRLF. ui_type cycles through 50 values, and title and atc_id carry the
      // aircraft number.
      std::ofstream(folder / "aircraft.cfg")
          << "[GENERAL]\r\natc_type=PLANE\r\nCategory=airplane\r\n\r\n[fltsim.0]\r\ntitle=Plane " << i
          << "\r\nsim=Plane\r\nmodel=\r\ntexture=\r\nui_manufacturer=\"Maker\"\r\nui_type=\"Type " << i % 50
          << "\"\r\nui_variation=\"Livery\"\r\natc_id=N" << i << "\r\n";
      // The names normal=plane and interior=plane_interior match the two .mdl files written next,
      // each only a four-byte RIFF tag.
      std::ofstream(folder / "model" / "model.cfg") << "[models]\r\nnormal=plane\r\ninterior=plane_interior\r\n";
      std::ofstream(folder / "model" / "plane.mdl") << "RIFF";
      std::ofstream(folder / "model" / "plane_interior.mdl") << "RIFF";
      std::ofstream(folder / "texture" / "texture.cfg") << "[fltsim]\r\nfallback.1=..\\..\\texture\r\n";
    }
  }
  ~Prefix() { fs::remove_all(root); }
  fs::path root, airplanes;
};

// A function-local static builds the tree once, on first use by either benchmark, and removes it
// at program exit.
const Prefix& ThePrefix() {
  static const Prefix prefix;
  return prefix;
}

void BM_PlainWalkReadingCfgs(benchmark::State& state) {
  const Prefix& prefix = ThePrefix();
  char buffer[4096];
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(prefix.airplanes)) {
      if (entry.path().extension() != ".cfg") continue;
      std::FILE* f = std::fopen(entry.path().c_str(), "rb");
      if (!f) continue;
      // The summed byte count goes to DoNotOptimize so the reads cannot be dropped.
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes += n;
      std::fclose(f);
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kAircraft);
}
BENCHMARK(BM_PlainWalkReadingCfgs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AircraftScan(benchmark::State& state) {
  const Prefix& prefix = ThePrefix();
  // The file system object is built once, outside the timed loop, and shared by every run of the
  // scan.
  const auto files = std::make_shared<const content::TContentFileSystem>(platform::PathMapper(prefix.root));
  for (auto _ : state) {
    // A fresh context each iteration keeps results from piling up across runs.
    content::TScannerContext context;
    content::TDirectoryScanner::Run(files, kAirplanes, context);
    content::TDirectoryScanner::Combine(context);
    // The counts are checked so a scan that finds fewer aircraft is skipped rather than timed on
    // less work.
    if (context.Aircrafts.size() != kAircraft || context.Models.size() != kAircraft ||
        !context.Aircrafts.front()->ModelItem) {
      state.SkipWithError("scan did not find every aircraft and model");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kAircraft);
}
BENCHMARK(BM_AircraftScan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // This is a time ratio: scan time divided by walk time must be at most 2. For example, a walk of
  // 40 ms and a scan of 70 ms give 1.75, which is met.
  return vxbench::RunWithRatios(argc, argv,
                                {{"aircraft scan, 2000 aircraft, vs a walk reading every .cfg",
                                  "BM_AircraftScan/real_time", "BM_PlainWalkReadingCfgs/real_time", false, 2.0}});
}
