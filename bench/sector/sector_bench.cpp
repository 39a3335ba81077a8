// Sector visibility on a generated level of 20 rooms in a row holding
// 200,000 triangles, the camera in the first room seeing the next two
// through portals (the portals further on are closed):
// - TVEMapSector::CheckVisibility (portal walk and octree culling), against
// - the frustum's box test of every octree leaf of every sector;
// reading a sector octree record of 3,000,000 indices (from the Python
// generator of the tests' fixtures) from a file, against one fread of it.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../common/bench_ratio.h"
#include "../common/read_file.h"
#include "../common/generated_level_file.h"
#include "../common/sector_rooms.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/view/VEPointView.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/engine/scene/VEMapSector.h"

namespace {

using namespace vesk;

using TLevel = vxbench::TSectorRooms;

TLevel& Level() {
  static TLevel level;
  return level;
}

void CollectLeaves(TVESectorOctreeNode& node, std::vector<TVESectorOctreeNode*>& out) {
  if (!node.HasChildren()) out.push_back(&node);
  for (auto& c : node.Children)
    if (c) CollectLeaves(*c, out);
}

void BM_CheckVisibility(benchmark::State& state) {
  TLevel& level = Level();
  TVEMapSectorVisibility visibility;
  for (auto _ : state) {
    TVEMapSector::CheckVisibility(level.viewpoint, level.matrix, level.frustum, visibility, level.rooms);
    benchmark::DoNotOptimize(visibility.Count());
  }
  state.counters["sectors"] = visibility.Count();
}
BENCHMARK(BM_CheckVisibility)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EveryLeafInFrustum(benchmark::State& state) {
  TLevel& level = Level();
  std::vector<TVESectorOctreeNode*> leaves;
  for (TVEMapSector* room : level.rooms) CollectLeaves(*room->Octree.RootNode(), leaves);
  std::vector<IVESectorNode*> visible;
  for (auto _ : state) {
    visible.clear();
    for (TVESectorOctreeNode* leaf : leaves)
      if (leaf->IsVisibleFromFrustum(level.frustum)) visible.push_back(leaf);
    benchmark::DoNotOptimize(visible.data());
  }
  state.counters["leaves"] = static_cast<double>(leaves.size());
}
BENCHMARK(BM_EveryLeafInFrustum)->Unit(benchmark::kMicrosecond)->UseRealTime();

constexpr int kFileObjects = 8;
constexpr int kFileVertices = 3000;  // as BENCH_VERTICES of the generator

using TOctreeFile = vxbench::TGeneratedLevelFile;

TOctreeFile& OctreeFile() {
  static TOctreeFile file("--bench-octree", "bench_octree.dat", kFileObjects, kFileVertices);
  return file;
}

void BM_OctreeLoad(benchmark::State& state) {
  if (vxbench::SkipIfMissing(state, vxbench::MissingLevelGenerator())) return;
  TOctreeFile& file = OctreeFile();
  const TVEURL url = TVEURL::URL("file:///" + file.Path.string());
  for (auto _ : state) {
    TVESectorOctree octree;
    TVEFileStream stream(url, false, true);
    octree.LoadFromStream(stream, &file.Root);
    benchmark::DoNotOptimize(octree.RootNode());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Size));
}
BENCHMARK(BM_OctreeLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OctreeFread(benchmark::State& state) {
  if (vxbench::SkipIfMissing(state, vxbench::MissingLevelGenerator())) return;
  TOctreeFile& file = OctreeFile();
  std::vector<char> bytes(file.Size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(vesk::bench::FreadInto(file.Path, bytes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Size));
}
BENCHMARK(BM_OctreeFread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Freed heap stays with the process, as in a program that runs on after a
  // load (see the collision benchmark): otherwise each load pays 12 MB of
  // fresh page faults that the fread into a kept buffer never does.
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  vxbench::ReportMissing("vesk_sector_bench", vxbench::MissingLevelGenerator());
  return vxbench::RunWithRatios(
      argc, argv,
      {{"sector visibility, 20 rooms, 200,000 triangles, vs every leaf in the frustum",
        "BM_CheckVisibility/real_time", "BM_EveryLeafInFrustum/real_time", false, 0.5},
       {"sector octree record, 3,000,000 indices, vs one fread", "BM_OctreeLoad/real_time",
        "BM_OctreeFread/real_time", true, 0.5}});
}
