// The seams the engine data owns for scripts, scenes, lights and effects:
// their containers, the plain light's behaviour, and the log lines of what
// they cannot do yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Engine/io/VEURL.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/renderer/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/renderer/VERenderInfo.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VELight.h"
#include "Engine/services/VEMapSector.h"
#include "Engine/services/VENewtonWorld.h"
#include "Engine/services/VEPostSceneEffects.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/util/log_capture.h"

namespace vesk {
namespace {

using testing::CapturedLog;

int CountContaining(const std::vector<std::string>& lines, std::string_view text) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

TEST(LightLib, ItemsByIndexAndNilOutOfRange) {
  TVELightLib lib;
  EXPECT_EQ(lib.Add(nullptr), -1);
  lib.Add(std::make_unique<TVELight>("a"));
  lib.Add(std::make_unique<TVELight>("b"));
  ASSERT_EQ(lib.GetCount(), 2);
  EXPECT_EQ(lib.GetItemI(1)->Name(), "b");
  EXPECT_EQ(lib.GetItemI(2), nullptr);
  EXPECT_EQ(lib.GetItemI(-1), nullptr);
  lib.Clear();
  EXPECT_EQ(lib.GetCount(), 0);
}

TEST(Light, PlainLightBehaviour) {
  TVELight light;
  TVERenderInfo info;
  light.RequestShadowUpdate();
  EXPECT_TRUE(light.UpdatePending);
  EXPECT_FALSE(light.IsVisible);
  light.CheckVisibility(info, nullptr);
  EXPECT_TRUE(light.IsVisible);
  EXPECT_TRUE(light.GetRenderPassVisible(3));
  EXPECT_EQ(light.LightShaftShader(), nullptr);
}

// The glow's colour and the matrix modes of glow and light volume pass
// through the state cache, so what is set through it afterwards is not
// skipped as already current.
using LightDrawTest = test::GLTest;

TEST_F(LightDrawTest, LightDrawsLeaveTheStateCacheTrue) {
  TVERenderState& rs = VERenderState();
  TVEMaterial material;
  material.FaceProperties->DoColor = true;
  material.FaceProperties->Color = {1, 0, 0, 1};
  TVELight light;
  light.GlowVisible = true;
  light.Glow.GlowMaterial = &material;
  light.Glow.Intensity = 0.5f;
  light.Glow.Size = 8;
  TVERenderInfo info;  // identity camera and projection: the light at the origin is in view
  info.ViewPortX = info.ViewPortY = kSize;
  struct Case {
    const char* name;
    void (TVELight::*draw)(TVERenderInfo&);
  };
  const Case cases[] = {{"glow", &TVELight::DrawGlow}, {"light volume", &TVELight::DrawLightVolume}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    rs.SetColor4f(0, 0, 1, 1);
    rs.SetMatrixMode(GL_PROJECTION);
    (light.*c.draw)(info);
    EXPECT_NE(ReadPixel(kSize / 2, kSize / 2), (test::TRGBA{0, 0, 0, 0}));  // it did draw
    EXPECT_EQ(test::StateCacheMismatches(), std::vector<std::string>{});
    rs.SetColor4f(1, 0, 0, 1);
    rs.SetMatrixMode(GL_PROJECTION);
    EXPECT_EQ(test::GetFloat4(GL_CURRENT_COLOR), (std::array<GLfloat, 4>{1, 0, 0, 1}));
    EXPECT_EQ(test::GetInteger(GL_MATRIX_MODE), GL_PROJECTION);
  }
}

TEST(Light, GlowFadesByFrameTimeAndClamps) {
  struct Case {
    bool inView;
    float start, speed;
    double frame;
    float expected;
    bool visible;
  };
  const Case cases[] = {
      {true, 0.0f, 2.0f, 0.25, 0.5f, true},    // fades in by time x speed
      {true, 0.9f, 2.0f, 0.25, 1.0f, true},    // clamped at 1
      {false, 0.5f, 1.0f, 0.2, 0.3f, true},    // fades out
      {false, 0.1f, 1.0f, 0.5, 0.0f, false},   // clamped at 0, no longer visible
  };
  TVERenderInfo info;
  for (const Case& c : cases) {
    TVELight light;
    light.IsVisible = c.inView;
    light.Glow.Intensity = c.start;
    light.Glow.FadeSpeed = c.speed;
    light.UpdateGlow(info, c.frame);
    EXPECT_NEAR(light.Glow.Intensity, c.expected, 1e-6) << c.start << " " << c.inView;
    EXPECT_EQ(light.GlowVisible, c.visible) << c.start << " " << c.inView;
  }
}

TEST(Light, ScreenPositionFollowsTheRenderInfosMatrices) {
  TVERenderInfo info;
  info.ViewPortX = 200;
  info.ViewPortY = 100;
  info.ProjectionMatrix = PerspectiveMatrix(90, 2, 0.1, 100);
  info.CameraMatrix = TMatrix4::Identity();
  TVELight light;
  TGLVectorf2 at{};
  light.Position = {0, 0, -5};
  ASSERT_TRUE(light.ScreenPosition(info, at));
  EXPECT_NEAR(at.x, 100, 1e-3);
  EXPECT_NEAR(at.y, 50, 1e-3);
  light.Position = {5, 0, -5};  // 45 degrees right at aspect 2: half-way to the right edge
  ASSERT_TRUE(light.ScreenPosition(info, at));
  EXPECT_NEAR(at.x, 150, 1e-3);
  light.Position = {0, 0, 5};  // behind the viewer
  EXPECT_FALSE(light.ScreenPosition(info, at));
}

TEST(IndirectLight, IlluminatedOnlyByALayerThatIsOnWithColour) {
  struct Case {
    bool off;
    TGLVectorf3 scale;
    bool illuminated;
  };
  const Case cases[] = {
      {false, {0, 0, 0}, false},
      {true, {1, 1, 1}, false},
      {false, {0, 0, 0.5f}, true},
  };
  for (const Case& c : cases) {
    TVEIndirectLightLayerLib lib;
    EXPECT_FALSE(lib.IsIlluminated());
    auto layer = std::make_unique<TVEIndirectLightLayer>();
    layer->SwitchedOff = c.off;
    layer->ColorScale = c.scale;
    lib.Add(std::move(layer));
    EXPECT_EQ(lib.IsIlluminated(), c.illuminated);
  }
}

struct RecordingEffect : TVEPostSceneEffect {
  RecordingEffect(std::vector<int>& order, int id, const TVEPostSceneEffectLib& lib)
      : order(order), id(id), lib(lib) {}
  void UpdateVisibility(TVERenderInfo&, TVECollisionTree*, const TVEMapSectorList* sectors) override {
    order.push_back(id);
    busySeen = lib.Busy();
    sectorsSeen = sectors;
    Visible = id != 1;
  }
  void Render(TVERenderInfo&) override { ++renders; }
  void Finish(TVEPerfTimer*) override { ++finishes; }
  std::vector<int>& order;
  int id;
  const TVEPostSceneEffectLib& lib;
  bool busySeen = false;
  const TVEMapSectorList* sectorsSeen = nullptr;
  int renders = 0, finishes = 0;
};

TEST(PostSceneEffects, PreparesLastToFirstWhileBusyAndDrawsEnabledVisibleOnes) {
  TVEPostSceneEffectLib lib;
  std::vector<int> order;
  RecordingEffect* effects[3];
  for (int i = 0; i < 3; ++i) {
    auto e = std::make_unique<RecordingEffect>(order, i, lib);
    effects[i] = e.get();
    lib.Add(std::move(e));
  }
  effects[2]->Enabled = false;
  TVERenderInfo info;
  info.CameraPosition = {1, 2, 3};
  TVEMapSectorList sectors;
  lib.PrepareEffects(info, nullptr, &sectors, nullptr);
  EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
  EXPECT_FALSE(lib.Busy());
  EXPECT_TRUE(effects[0]->busySeen);
  EXPECT_EQ(effects[0]->sectorsSeen, &sectors);
  EXPECT_FLOAT_EQ(lib.ViewPosition().z, 3);
  lib.RenderEffects(info);
  lib.FinishEffects(nullptr);
  EXPECT_EQ(effects[0]->renders, 1);  // enabled, visible
  EXPECT_EQ(effects[1]->renders, 0);  // not visible
  EXPECT_EQ(effects[2]->renders, 0);  // visible but off
  EXPECT_EQ(effects[1]->finishes, 1);
  EXPECT_EQ(effects[2]->finishes, 0);
}

TEST(AbsentServices, SayOnceWhatTheyCannotDo) {
  CapturedLog::Get().Take();
  TVENewtonWorld world;
  TVENewtonBody* body = nullptr;
  TGLVectorf3 point{}, normal{};
  EXPECT_FALSE(world.RaycastWorld({0, 0, 0}, {1, 0, 0}, false, body, point, normal));
  const auto lines = CapturedLog::Get().Take();
  EXPECT_EQ(CountContaining(lines, "1|Vesk Services|TVENewtonWorld: a physics simulation is not available"), 1);
}

}  // namespace
}  // namespace vesk
