// The indirect light layer's background job while the frame thread queries
// the same tree, registers, changes and frees lights and recomputes the layer
// (this program also runs under ThreadSanitizer). Uploads are recorded, not
// sent to GL: the program has no context.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/VEVolumetricIndirectLight.h"
#include "VEIndirectTestLevel.h"

using namespace vesk;
using namespace vesk::test;

namespace {

class TRecordingGenerator : public TVEVolumetricIndirectLight {
 public:
  using TVEVolumetricIndirectLight::TVEVolumetricIndirectLight;
  void RenderToTexture(TVETextureData&, TVETextureData*) override {
    Uploaded = Volume()->Color().BuildValues();
    ++Uploads;
  }
  std::vector<TGLVectorb4> Uploaded;
  int Uploads = 0;
};

TRecordingGenerator& Install(TVEIndirectLightLayer& layer, const TVECollisionTree& tree) {
  auto made = std::make_unique<TRecordingGenerator>(&layer.LightData());
  TRecordingGenerator& generator = *made;
  layer.SetGenerator(std::move(made));
  PlaceTwoRoomLayer(layer);
  generator.Initialize(16, 4, 4);
  generator.CalculatePointVisibilities(tree);
  return generator;
}

bool SameGrid(const std::vector<TGLVectorb4>& a, const std::vector<TGLVectorb4>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
  return true;
}

}  // namespace

TEST(IndirectLightThreads, JobsRunWhileTheFrameThreadQueriesAndChangesLights) {
  auto level = MakeTwoRoomLevel();
  TVECollisionTree tree;
  tree.BuildTree(*level, 1, 4, 6, false);
  TVEIndirectLightLayer layer;
  TRecordingGenerator& generator = Install(layer, tree);
  auto lamp = MakeTwoRoomLight();
  lamp->LightProp().SetIndirectLayer(&layer);
  int hits = 0;
  for (int frame = 0; frame < 60; ++frame) {
    layer.UpdateAsync(nullptr, &tree, nullptr);
    // Occlusion queries of the frame thread on the tree the job reads.
    for (int i = 0; i < 20; ++i) {
      TVECollisionQuery query{{-4 + 0.4f * float(i), 2, 0.1f}, {4 - 0.4f * float(i), 0.5f, -0.1f}};
      query.AbortOnFirst = true;
      TVECollisionInfo info;
      hits += tree.LineIntersection(query, info) ? 1 : 0;
    }
    // Lights come, change and go while a job runs.
    auto passing = MakeTwoRoomLight({-3, 1, 0.5f});
    passing->LightProp().SetIndirectLayer(&layer);
    passing->LightProp().IndirectProbes = 9;
    passing->SetEnabled(frame % 2 == 0);
    lamp->Position.x = -2 + 0.01f * float(frame % 7);
    passing.reset();
    if (frame % 20 == 19) layer.Update(nullptr, &tree, nullptr);
  }
  EXPECT_GT(hits, 0);
  layer.WaitForJob();

  // With the lights settled, a job's upload equals a synchronous Update's.
  lamp->Position.x = -2;
  layer.Update(nullptr, &tree, nullptr);
  const std::vector<TGLVectorb4> sync = generator.Uploaded;
  ASSERT_FALSE(sync.empty());
  bool anyLight = false;
  for (const TGLVectorb4& b : sync) anyLight |= b.x != 0;
  EXPECT_TRUE(anyLight);
  layer.UpdateAsync(nullptr, &tree, nullptr);  // queues the job
  layer.WaitForJob();
  const int before = generator.Uploads;
  layer.UpdateAsync(nullptr, &tree, nullptr);  // uploads its result
  EXPECT_EQ(generator.Uploads, before + 1);
  EXPECT_TRUE(SameGrid(generator.Uploaded, sync));
}

TEST(IndirectLightThreads, DestroyingALayerWaitsForItsJob) {
  auto level = MakeTwoRoomLevel();
  TVECollisionTree tree;
  tree.BuildTree(*level, 1, 4, 6, false);
  auto lamp = MakeTwoRoomLight();
  lamp->LightProp().IndirectProbes = 400;
  for (int round = 0; round < 3; ++round) {
    auto layer = std::make_unique<TVEIndirectLightLayer>();
    Install(*layer, tree);
    lamp->LightProp().SetIndirectLayer(layer.get());
    layer->UpdateAsync(nullptr, &tree, nullptr);
    layer.reset();  // the job still runs here, on the layer's grids
    EXPECT_EQ(lamp->LightProp().IndirectLayer(), nullptr);
  }
}
