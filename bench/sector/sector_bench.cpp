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
#include "../common/generated_level_file.h"
#include "Engine/io/VEStreams.h"
#include "Engine/io/VEURL.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/renderer/VEPointView.h"
#include "Engine/renderer/VEVBOLib.h"
#include "Engine/scene/VEMapSector.h"

namespace {

using namespace vesk;

constexpr int kRooms = 20;
constexpr int kTrianglesPerRoom = 10000;
constexpr float kRoomSize = 10;

void AddFace(TVELObject& o, TGLVectorf3 p0, TGLVectorf3 p1, TGLVectorf3 p2, TGLVectorf3 p3, TGLVectorf3 n) {
  for (const TGLVectorf3& p : {p0, p1, p2, p0, p2, p3}) o.Vertice.Add(p, n);
}

// The inward hull of the box lo..hi.
void AddInwardBox(TVELObject& o, const TGLVectorf3& lo, const TGLVectorf3& hi) {
  AddFace(o, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, {1, 0, 0});
  AddFace(o, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {-1, 0, 0});
  AddFace(o, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {0, 1, 0});
  AddFace(o, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, -1, 0});
  AddFace(o, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, {0, 0, 1});
  AddFace(o, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, 0, -1});
}

struct TLevel {
  TLevel() {
    auto* geometry = new TVELObject(nullptr);
    geometry->SetParent(&root);
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int r = 0; r < kRooms; ++r) {
      const float x = kRoomSize * static_cast<float>(r);
      auto* room = new TVEMapSector(nullptr);
      room->SetParent(&root);
      AddInwardBox(*room, {x, 0, 0}, {x + kRoomSize, kRoomSize, kRoomSize});
      room->Octree.SetVBOLib(&lib);
      rooms.push_back(room);
      auto* stuff = new TVELObject(nullptr);
      stuff->SetParent(geometry);
      for (int t = 0; t < kTrianglesPerRoom; ++t) {
        const TGLVectorf3 p{x + 0.5f + 9 * next(), 0.5f + 9 * next(), 0.5f + 9 * next()};
        for (const TGLVectorf3& q : {p, TGLVectorf3{p.x + 0.2f, p.y, p.z}, TGLVectorf3{p.x, p.y + 0.2f, p.z}})
          stuff->Vertice.Add(q, {0, 0, 1});
      }
    }
    for (int r = 0; r + 1 < kRooms; ++r) {
      auto* portal = new TVEMapPortal(nullptr);
      portal->SetParent(&root);
      const float at = kRoomSize * static_cast<float>(r + 1);
      AddFace(*portal, {at, 3, 3}, {at, 7, 3}, {at, 7, 7}, {at, 3, 7}, {-1, 0, 0});
      portal->FrontSector = rooms[r];
      portal->BackSector = rooms[r + 1];
      portal->Enabled = r < 2;
      rooms[r]->Portals.push_back(portal);
      rooms[r + 1]->Portals.push_back(portal);
    }
    root.Apply(false, true);
    for (TVEMapSector* room : rooms) {
      room->BuildOctree(geometry);
      room->Octree.BuildVBOs(false);
    }
    const TGLVectorf3 eye{1, 5, 5};
    TGLMatrixf4 view = TVEPointView::LookAtMatrix(eye, {100, 5, 5}, {0, 1, 0});
    TMatrix4::Translate(view, {-eye.x, -eye.y, -eye.z});
    const TGLMatrixf4 projection = PerspectiveMatrix(90, 1, 0.1, 1000);
    matrix = TMatrix4::Mul(view, projection);
    frustum.CalcFrustumFromMatrices(projection, view);
    viewpoint = eye;
  }
  TVEVBOLib lib;
  TVELObject root{nullptr};
  std::vector<TVEMapSector*> rooms;
  TGLMatrixf4 matrix{};
  TVEFrustum frustum;
  TGLVectorf3 viewpoint{};
};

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
  TOctreeFile& file = OctreeFile();
  std::vector<char> bytes(file.Size);
  for (auto _ : state) {
    std::FILE* f = std::fopen(file.Path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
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
  return vxbench::RunWithRatios(
      argc, argv,
      {{"sector visibility, 20 rooms, 200,000 triangles, vs every leaf in the frustum",
        "BM_CheckVisibility/real_time", "BM_EveryLeafInFrustum/real_time", false, 0.5},
       {"sector octree record, 3,000,000 indices, vs one fread", "BM_OctreeLoad/real_time",
        "BM_OctreeFread/real_time", true, 0.5}});
}
