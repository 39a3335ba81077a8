// Post-scene effects on the generated level of the sector benchmark (20
// rooms, 200,000 triangles, the camera in the first room):
// - PrepareEffects of 500 light glows in the camera's room, each in view, so
//   each runs its occlusion query through the level's collision tree, against
// - the same 500 queries run bare through the tree's LineIntersection;
// - a lens flare's frame at the default Resolution on a 256-pixel offscreen
//   context (reported, no baseline).
#include <random>
#include <vector>

#include "../common/bench_ratio.h"
#include "../common/offscreen_gl.h"
#include "../common/sector_rooms.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/services/VEPostEffectKinds.h"
#include "Engine/context/VERenderInfo.h"

namespace {

using namespace vesk;

constexpr int kGlows = 500;

struct TScene {
  TScene() {
    RegisterWorldServices();
    tree.BuildTree(rooms.root, 0, 12, 24, false);
    for (TVEMapSector* room : rooms.rooms) sectors.push_back(room);
    info.ViewPortX = info.ViewPortY = 256;
    info.ProjectionMatrix = PerspectiveMatrix(90, 1, 0.1, 1000);
    TGLMatrixf4 view = TVEPointView::LookAtMatrix(rooms.viewpoint, {100, 5, 5}, {0, 1, 0});
    TMatrix4::Translate(view, {-rooms.viewpoint.x, -rooms.viewpoint.y, -rooms.viewpoint.z});
    info.CameraMatrix = view;
    info.CameraPosition = rooms.viewpoint;
    info.CameraFrustum = &rooms.frustum;
    // In the camera's room and inside its view cone (x ahead of the eye).
    std::mt19937 random(3);
    std::uniform_real_distribution<float> x(4, 9.5f), yz(3, 7);
    for (int i = 0; i < kGlows; ++i) {
      auto glow = std::make_unique<TVEPostSceneLightGlow>();
      glow->Position = {x(random), yz(random), yz(random)};
      targets.push_back(glow->Position);
      effects.Add(std::move(glow));
    }
  }
  vxbench::TSectorRooms rooms;
  TVECollisionTree tree;
  TVEMapSectorList sectors;
  TVERenderInfo info;
  TVEPostSceneEffectLib effects;
  std::vector<TGLVectorf3> targets;
};

TScene& Scene() {
  static TScene scene;
  return scene;
}

void BM_PrepareEffects(benchmark::State& state) {
  TScene& s = Scene();
  int visible = 0;
  for (auto _ : state) {
    s.effects.PrepareEffects(s.info, &s.tree, nullptr, &s.sectors);
    benchmark::ClobberMemory();
  }
  for (int i = 0; i < s.effects.GetCount(); ++i) visible += s.effects.GetItem(i)->IsVisible() ? 1 : 0;
  state.counters["visible"] = visible;
  state.SetItemsProcessed(state.iterations() * kGlows);
}
BENCHMARK(BM_PrepareEffects)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareOcclusionQueries(benchmark::State& state) {
  TScene& s = Scene();
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const TGLVectorf3& target : s.targets) {
      TVECollisionQuery query;
      query.StartPoint = s.rooms.viewpoint;
      query.EndPoint = target;
      query.AbortOnFirst = true;
      query.UseCulling = true;
      TVECollisionInfo info;
      hits += s.tree.LineIntersection(query, info) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations() * kGlows);
}
BENCHMARK(BM_BareOcclusionQueries)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LensflareFrame(benchmark::State& state) {
  static bench::TOffscreenGL gl(256);
  TVERenderInfo info;
  info.ViewPortX = info.ViewPortY = 256;
  info.FieldOfView = 90;
  info.MinZValue = 0.1;
  info.MaxZValue = 100;
  info.ProjectionMatrix = PerspectiveMatrix(90, 1, 0.1, 100);
  TVEPostSceneLensflare flare;
  flare.Position = {0.2f, 0.1f, -5};
  flare.IncDuration = 0;
  flare.UpdateVisibility(info, nullptr, nullptr, nullptr);
  flare.FinishPass(nullptr);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    flare.Render(info);
    glFinish();
  }
  state.counters["resolution"] = flare.Resolution;
}
BENCHMARK(BM_LensflareFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(
      argc, argv,
      {{"PrepareEffects of 500 light glows, 200,000 triangles, 20 sectors, vs their bare occlusion queries",
        "BM_PrepareEffects/real_time", "BM_BareOcclusionQueries/real_time", true, 0.8}});
}
