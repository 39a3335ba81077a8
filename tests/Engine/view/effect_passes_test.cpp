// Light-glow and post-effects passes over the lighting and effects services.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/view/VECamera.h"
#include "Engine/engine/VEEffectPasses.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/engine/scene/VELPostEffects.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/services/VELight.h"
#include "Engine/services/VEPostSceneEffects.h"
#include "Engine/foundation/util/VETimers.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

// A timer whose counter is frozen at zero, so time moves only when Step hands the chosen seconds
// to the base class's Update.
class TStepTimer : public TVEPerfTimer {
 public:
  void Tick() override {}
  std::int64_t Counter() const override { return 0; }
  std::int64_t ToMicroseconds(std::int64_t count) const override { return count; }
  void Step(double seconds) { Update(seconds); }
};

// A light that counts its glow drawings instead of drawing a sprite, and
// whose glow test is its in-view flag (no depth read).
class TCountingLight : public TVELight {
 public:
  using TVELight::TVELight;
  void UpdateGlowVisibility(TVERenderInfo&) override { FGlowActive = IsVisible; }
  void RenderGlow(TVERenderInfo&) override { ++Draws; }
  int Draws = 0;
};

// Notes every call the effect library makes.
class TRecordingEffect : public TVEPostSceneEffect {
 public:
  // Refers to the test's log, which must outlive the library that owns this effect; the test
  // declares the log first.
  explicit TRecordingEffect(std::vector<std::string>& calls) : FCalls(calls) {}
  void UpdateVisibility(TVERenderInfo& info, const TVECollisionTree*, const TVECamera*,
                        const TVEMapSectorList*) override {
    // The eye is logged as its numeric value: the mono cases expect 0, and the stereo case expects
    // 1 and then 2.
    FCalls.push_back("visibility eye " + std::to_string(static_cast<int>(info.Eye)));
    // One effect serves every case in its test, so once this flag is set it stays set for the
    // later cases.
    FIsVisible = true;
  }
  void Render(TVERenderInfo& info) override { FCalls.push_back("render eye " + std::to_string(static_cast<int>(info.Eye))); }
  void FinishPass(TVEPerfTimer*) override { FCalls.push_back("finish"); }

 private:
  std::vector<std::string>& FCalls;
};

// Makes the three calls in the order one frame needs them; the glow test shows Prepare pushing a
// matrix on each stack and EndRender popping it.
void Frame(TVERenderPass& pass, TVERenderInfo& info) {
  pass.Prepare(info);
  pass.Render(info);
  pass.EndRender(info);
}

TEST(EngineRenderPasses, GlowAndPostEffectDefaults) {
  TVELightGlowPass glow;
  EXPECT_FALSE(glow.DepthMask);
  EXPECT_EQ(glow.GetShaderType(true), 2);
  TVEPostEffectPass post;
  EXPECT_EQ(post.DepthFunc, static_cast<GLenum>(GL_ALWAYS));
  // Element sets as the document names them.
  EXPECT_EQ(post.RenderElements, RenderElementsFromText("Material, RenderDynamic, RenderBlend, Lighting"));
  EXPECT_EQ(glow.RenderElements, RenderElementsFromText("Material,RenderStatic,RenderDynamic,RenderBlend,Lighting"));
  EXPECT_EQ(glow.RenderElements, TVENormalPass().RenderElements);
  EXPECT_EQ(glow.VBOBinds, VBOBindsFromText("Normal,Color,Index,TexCoord,EdgeFlag,SecColor,FogCoord,Weight,Vertex"));
}

using EffectPassTest = GLTest;

TEST_F(EffectPassTest, LightGlowFadesAndDrawsOnlyQualifyingLights) {
  struct Case {
    const char* name;
    bool visible, enabled, glow;
    bool fades;  // intensity rises this frame
    bool draws;
  };
  // Only the first light is in view, switched on and glow-enabled, so it alone fades in and is
  // drawn; each other row clears one of those three conditions.
  const Case cases[] = {
      {"visible, on, glowing", true, true, true, true, true},
      {"out of view", false, true, true, false, false},
      {"switched off", true, false, true, false, false},
      {"glow disabled", true, true, false, false, false},
  };
  TVELightLib lights;
  std::vector<TCountingLight*> made;
  for (const Case& c : cases) {
    auto light = std::make_unique<TCountingLight>(c.name);
    light->IsVisible = c.visible;
    light->SetEnabled(c.enabled);
    light->Glow().Enabled = c.glow;
    // After one frame the lit glow's intensity is DeltaTime times this speed: a delta of 0.05 s
    // gives 0.1.
    light->Glow().IntensitySpeed = 2;
    // made keeps table order, so made[i] pairs with cases[i] in the checks below; ownership moves
    // to the library.
    made.push_back(light.get());
    lights.Add(std::move(light));
  }
  TStepTimer timer;
  timer.Step(0.05);
  // Without a positive delta every expected intensity would be 0, and the fading case could not be
  // told apart from the others.
  ASSERT_GT(timer.DeltaTime(), 0.0);
  TVERenderInfo info;
  info.ViewPortX = info.ViewPortY = kSize;
  TVELightGlowPass pass;
  pass.Lights = &lights;
  pass.Timer = &timer;

  // Depths before Prepare: the pass must push exactly one matrix on each stack, and EndRender must
  // bring both back to these values.
  const GLint projection = GetInteger(GL_PROJECTION_STACK_DEPTH), modelview = GetInteger(GL_MODELVIEW_STACK_DEPTH);
  pass.Prepare(info);
  EXPECT_EQ(GetInteger(GL_PROJECTION_STACK_DEPTH), projection + 1);
  EXPECT_EQ(GetInteger(GL_MODELVIEW_STACK_DEPTH), modelview + 1);
  pass.Render(info);
  pass.EndRender(info);
  EXPECT_EQ(GetInteger(GL_PROJECTION_STACK_DEPTH), projection);
  EXPECT_EQ(GetInteger(GL_MODELVIEW_STACK_DEPTH), modelview);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const float expected = cases[i].fades ? static_cast<float>(timer.DeltaTime() * 2) : 0.0f;
    EXPECT_FLOAT_EQ(made[i]->Glow().Intensity, expected) << cases[i].name;
    EXPECT_EQ(made[i]->Draws, cases[i].draws ? 1 : 0) << cases[i].name;
  }
  // A lit glow whose light is switched off is no longer drawn.
  made[0]->SetEnabled(false);
  // The first light's glow stays active because its glow test reads only IsVisible, so being
  // switched off is what keeps the draw count at 1.
  Frame(pass, info);
  EXPECT_EQ(made[0]->Draws, 1);
  EXPECT_TRUE(made[0]->GlowActive());
}

TEST_F(EffectPassTest, PostEffectsRunPerEyeAndLeaveNoStatistics) {
  TVERenderInfo info;
  info.ViewPortX = info.ViewPortY = kSize;
  std::vector<std::string> calls;
  TVEPostSceneEffectLib effects;
  effects.Add(std::make_unique<TRecordingEffect>(calls));
  TVELevel level;
  TVECamera camera;
  TStepTimer timer;
  TVEPostEffectPass pass;
  pass.Effects = &effects;
  pass.Level = &level;
  pass.Camera = &camera;
  pass.Timer = &timer;
  pass.SetName("Effects");

  struct Case {
    const char* name;
    bool stereoPass, twoSides;
    std::vector<std::string> expected;
  };
  // Per-eye calls happen only with a stereo pass and a two-sided camera: visibility then render
  // for eye 1, then the same for eye 2, then one finish. A one-sided camera gives visibility,
  // finish, render; a mono pass with a two-sided camera renders without a visibility call.
  const Case cases[] = {
      {"mono", false, false, {"visibility eye 0", "finish", "render eye 0"}},
      {"stereo pass, one-sided camera", true, false, {"visibility eye 0", "finish", "render eye 0"}},
      {"mono pass, two-sided camera", false, true, {"render eye 0", "finish"}},
      {"stereo", true, true, {"visibility eye 1", "render eye 1", "visibility eye 2", "render eye 2", "finish"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    pass.Stereo = c.stereoPass;
    info.CameraTwoSideRendering = c.twoSides;
    // A statistics frame is open during the pass so the count can be read before EndFrame closes
    // it; the post-effect pass must add no entry.
    info.Statistics().BeginFrame(0.02, 1);
    Frame(pass, info);
    EXPECT_EQ(info.Statistics().Count(), 0) << c.name;
    info.Statistics().EndFrame();
    EXPECT_EQ(calls, c.expected) << c.name;
    // The eye is back to None after the frame, even after the stereo case has set it to 1 and 2.
    EXPECT_EQ(info.Eye, TVEStereoEye::None) << c.name;
  }
  // A plain pass does leave its entry: the check above can see one.
  TVELightGlowPass glow;
  glow.SetName("Glow");
  info.Statistics().BeginFrame(0.02, 1);
  Frame(glow, info);
  EXPECT_EQ(info.Statistics().Count(), 1);
  info.Statistics().EndFrame();
}

// Two glows of the engine data's library over a finished frame: the left one
// in plain view, the right one behind a wall of the level's collision tree.
TEST_F(EffectPassTest, PostEffectsDrawGlowsTheLevelDoesNotHide) {
  RegisterWorldServices();
  TVEEngineData engine(nullptr, true);
  // A white face colour; the expected left pixel 255, 128, 64 is the glow's Color {1, 0.5, 0.25}
  // converted to bytes.
  TVEMaterial* white = engine.Material().Add("white");
  white->FaceProperties->Color = {1, 1, 1, 1};
  TVERenderInfo info;
  info.ViewPortX = info.ViewPortY = kSize;
  info.FieldOfView = 90;
  info.MinZValue = 0.1;
  info.MaxZValue = 100;
  info.ApplyProjection();
  TVECamera camera;
  camera.Frustum().CalcFrustumFromMatrices(info.ProjectionMatrix, camera.GetViewMatrix());

  TVELevel level;
  TVELObject root(nullptr);
  auto* wall = new TVELObject(nullptr);
  wall->Vertice.Collisions = {ctStatic, ctDetailed};
  // Two triangles form a quad at z = -3 spanning x 0.5 to 3 and y -3 to 3. From the origin, the
  // line to the right glow at (2, 0, -5) crosses z = -3 at x = 1.2, inside the quad; the line to
  // the left glow crosses it at x = -0.6, outside.
  for (const TGLVectorf3& p : {TGLVectorf3{0.5f, -3, -3}, {3, -3, -3}, {3, 3, -3}, {0.5f, -3, -3}, {3, 3, -3},
                               {0.5f, 3, -3}})
    wall->Vertice.Add(p, {0, 0, 1});
  wall->SetParent(&root);
  root.Apply(false, true);
  level.DetailColl = std::make_unique<TVECollisionTree>();
  level.DetailColl->BuildTree(root, 0, 8, 24, false);

  std::vector<std::unique_ptr<TVELPostEffectLightGlow>> glows;
  // At z = -5, with a 90° field of view and a square viewport, screen x is x / 5: -1 lands at -0.2
  // and 2 lands at 0.4.
  for (float x : {-1.0f, 2.0f}) {
    auto glow = std::make_unique<TVELPostEffectLightGlow>(&engine);
    glow->Vertice.SetMaterial(white);
    glow->Vertice.Transform.Translate = {x, 0, -5};
    glow->Apply(false, true);
    TVEPostSceneLightGlow& e = *glow->Glow();
    e.IncDuration = 0;
    e.Size = {0.25f, 0.25f};
    e.DistanceScale = 0.2f;
    e.Color = {1, 0.5f, 0.25f, 1};
    glows.push_back(std::move(glow));
  }
  TVEPostEffectPass pass;
  pass.Effects = &engine.PostEffects();
  pass.Level = &level;
  pass.Camera = &camera;
  pass.SetName("Effects");

  // A clear of 0.5 blue reads back as 128, the value expected at the pixel where the hidden glow
  // would be.
  glClearColor(0, 0, 0.5f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Frame(pass, info);
  EXPECT_TRUE(glows[0]->Glow()->IsVisible());
  EXPECT_FALSE(glows[1]->Glow()->IsVisible());
  const TRGBA left = ReadPixel(6, 8);  // x = -0.2 on the screen
  EXPECT_NEAR(left[0], 255, 2);
  EXPECT_NEAR(left[1], 128, 2);
  EXPECT_NEAR(left[2], 64, 2);
  EXPECT_EQ(ReadPixel(11, 8), (TRGBA{0, 0, 128, 255}));  // x = 0.4: behind the wall
  EXPECT_EQ(StateCacheMismatches(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vesk::test
