// Indirect light on a generated two-room level of about 50,000 triangles with
// a layer of 32 x 32 x 32 cells and 4 spot lights of 256 probes:
// - the frame thread's cost per frame of UpdateAsync while the layer's jobs
//   run, against one synchronous Update of the same layer (its line queries'
//   share is reported as counters);
// - CalculatePointVisibilities against the same cell-to-neighbour segments
//   through Bullet's BVH ray test of the same triangles.
// Uploads are left out of both sides: the programs have no GL context.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../common/bench_ratio.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/renderer/VERenderStatistics.h"
#include "Engine/engine/VEVolumetricIndirectLight.h"
#include "VEIndirectTestLevel.h"

#ifdef VX_HAVE_BULLET
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>
#endif

namespace {

using namespace vesk;

constexpr int kTiles = 91;  // 2 x 91² floor + 4 x 91² wall triangles: 49,686
constexpr int kCells = 32;

class TNoUpload : public TVEVolumetricIndirectLight {
 public:
  using TVEVolumetricIndirectLight::TVEVolumetricIndirectLight;
  void RenderToTexture(TVETextureData&, TVETextureData*) override {}
};

struct TScene {
  std::unique_ptr<TVELObject> Level = test::MakeTwoRoomLevel(kTiles);
  TVECollisionTree Tree;
  TVEIndirectLightLayer Layer;
  TNoUpload* Generator = nullptr;
  std::vector<std::unique_ptr<TVEDynamicSpotLight>> Lights;

  TScene() {
    Tree.BuildTree(*Level, 1, 8, 32, false);
    auto generator = std::make_unique<TNoUpload>(&Layer.LightData());
    Generator = generator.get();
    Layer.SetGenerator(std::move(generator));
    Layer.SetVolumeSize({kCells, kCells, kCells});
    Layer.SetPosition({0, 1.5f, 0});
    Layer.SetScale({4.5f, 1.5f, 2});
    Generator->Initialize(kCells, kCells, kCells);
    Generator->Center = Layer.Position();
    Generator->SetSize(Layer.Scale());
    Generator->CalculatePointVisibilities(Tree);
    for (const TGLVectorf3& at : {TGLVectorf3{-3, 2.5f, -1}, TGLVectorf3{-1.5f, 2.5f, 1}, TGLVectorf3{1.5f, 2.5f, -1},
                                  TGLVectorf3{3, 2.5f, 1}}) {
      auto light = test::MakeTwoRoomLight(at);
      light->LightProp().IndirectProbes = 256;
      light->LightProp().SetIndirectLayer(&Layer);
      Lights.push_back(std::move(light));
    }
    Layer.Update(nullptr, &Tree, nullptr);
  }
};

TScene& Scene() {
  static TScene scene;
  return scene;
}

void BM_IndirectUpdate(benchmark::State& state) {
  TScene& scene = Scene();
  scene.Layer.WaitForJob();
  TVERenderStatistics statistics;
  scene.Tree.SetStatistics(&statistics);
  for (auto _ : state) scene.Layer.Update(nullptr, &scene.Tree, nullptr);
  scene.Tree.SetStatistics(nullptr);
  const TVETimingInfo& queries = statistics.CollisionTiming();
  state.counters["queries_per_update"] = double(queries.Count) / double(state.iterations());
  state.counters["query_seconds_per_update"] =
      statistics.TicksToSeconds(queries.Elapsed) / double(state.iterations());
}
BENCHMARK(BM_IndirectUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame: the map's UpdateAsync call; most frames find the job still running.
void BM_IndirectUpdateAsyncFrame(benchmark::State& state) {
  TScene& scene = Scene();
  scene.Layer.UpdateAsync(nullptr, &scene.Tree, nullptr);
  for (auto _ : state) scene.Layer.UpdateAsync(nullptr, &scene.Tree, nullptr);
  scene.Layer.WaitForJob();
}
BENCHMARK(BM_IndirectUpdateAsyncFrame)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

void BM_PointVisibilities(benchmark::State& state) {
  TScene& scene = Scene();
  for (auto _ : state) scene.Generator->CalculatePointVisibilities(scene.Tree);
}
BENCHMARK(BM_PointVisibilities)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VX_HAVE_BULLET

// The same triangles as the tree holds (final vertices of every object).
struct TBulletRooms {
  std::vector<float> Vertices;
  std::vector<int> Indices;
  std::unique_ptr<btTriangleIndexVertexArray> Mesh;
  std::unique_ptr<btBvhTriangleMeshShape> Shape;

  explicit TBulletRooms(TVELObject& root) {
    for (int o = 0; o < root.Count(); ++o) {
      auto& v = root.Items(o)->Vertice;
      for (int i = 0; i + 2 < v.FinalCount(); i += 3)
        for (int c = 0; c < 3; ++c) {
          const TGLVectorf3& p = v.GetFinalItem(i + c)->Position;
          Indices.push_back(static_cast<int>(Vertices.size() / 3));
          Vertices.insert(Vertices.end(), {p.x, p.y, p.z});
        }
    }
    Mesh = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(Indices.size() / 3), Indices.data(),
                                                        3 * sizeof(int), static_cast<int>(Vertices.size() / 3),
                                                        Vertices.data(), 3 * sizeof(float));
    Shape = std::make_unique<btBvhTriangleMeshShape>(Mesh.get(), true);
  }
};

// Any hit ends the segment, as the links' queries stop at the first hit.
struct TFirstHit : btTriangleRaycastCallback {
  using btTriangleRaycastCallback::btTriangleRaycastCallback;
  bool Hit = false;
  btScalar reportHit(const btVector3&, btScalar, int, int) override {
    Hit = true;
    return 0;
  }
};

void BM_BulletPointVisibilities(benchmark::State& state) {
  TScene& scene = Scene();
  static TBulletRooms bullet(*scene.Level);
  const TVEVolumetricIndirectLight& g = *scene.Generator;
  constexpr int kStep[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  std::int64_t open = 0;
  for (auto _ : state) {
    open = 0;
    for (int x = 0; x < kCells; ++x)
      for (int y = 0; y < kCells; ++y)
        for (int z = 0; z < kCells; ++z) {
          const TGLVectorf3 a = g.IndexToPosition(x, y, z);
          for (const auto& s : kStep) {
            const int nx = x + s[0], ny = y + s[1], nz = z + s[2];
            if (nx < 0 || ny < 0 || nz < 0 || nx >= kCells || ny >= kCells || nz >= kCells) continue;
            const TGLVectorf3 b = g.IndexToPosition(nx, ny, nz);
            TFirstHit hit({a.x, a.y, a.z}, {b.x, b.y, b.z});
            bullet.Shape->performRaycast(&hit, {a.x, a.y, a.z}, {b.x, b.y, b.z});
            open += hit.Hit ? 0 : 1;
          }
        }
  }
  state.counters["open_links"] = double(open);
}
BENCHMARK(BM_BulletPointVisibilities)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

}  // namespace

int main(int argc, char** argv) {
#ifndef VX_HAVE_BULLET
  std::printf("Bullet not found: the neighbour-link baseline is skipped\n");
#endif
  return vxbench::RunWithRatios(
      argc, argv,
      {{"indirect layer, frame thread per UpdateAsync frame, vs one synchronous Update",
        "BM_IndirectUpdateAsyncFrame/min_time:1.000/real_time", "BM_IndirectUpdate/real_time", false, 0.05},
       {"cell neighbour links of 32x32x32 cells, 50,000 triangles, vs Bullet", "BM_PointVisibilities/real_time",
        "BM_BulletPointVisibilities/real_time", false, 3.0}});
}
