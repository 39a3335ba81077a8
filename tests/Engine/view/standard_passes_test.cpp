/*
 * Checks the engine's standard render passes: that each registered kind name builds a pass
 * reporting that name, and the shader types and defaults of some passes. It also covers a
 * centre-weighted screen brightness measure, and a call-back pass that forwards prepare, render
 * and end to user functions and renders once per eye in stereo.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/engine/VEEffectPasses.h"
#include "Engine/view/VEFBOPass.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/view/VEStandardPasses.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

TEST(StandardPasses, RegisteredKindsMakeTheirClasses) {
  // Registration must come first, or FindClass has no factories to return.
  RegisterEngineRenderPasses();
  const char* names[] = {"GUIPass", "ColorPass", "DepthPass", "RenderToTexture", "DebugDraw", "CallBack"};
  for (const char* name : names) {
    auto factory = TVERenderPassList::FindClass(name);
    ASSERT_TRUE(factory) << name;
    EXPECT_EQ(factory()->GetTypeName(), name);
  }
  TVENormalPass colour;
  EXPECT_EQ(colour.GetShaderType(true), 3);
  EXPECT_EQ(colour.GetShaderType(false), 2);
  colour.IsAmbient = true;
  EXPECT_EQ(colour.GetShaderType(false), 5);
  TVEDepthPass depth;
  EXPECT_EQ(depth.ColorMask, (std::array<bool, 4>{false, false, false, false}));
  EXPECT_EQ(depth.GetShaderType(true), 1);
  TVEGUIRenderPass gui;
  EXPECT_FALSE(gui.DepthTest);
  EXPECT_TRUE(gui.Stereo);
}

// The expected weights fit one minus the distance from the centre over the size: a corner of 32
// lies about 22.6 away, giving about 0.29, and an edge middle 16 away gives 0.5.
TEST(ScreenBrightness, WeightsFallFromTheCentre) {
  EXPECT_EQ(BrightnessWeight(16, 16, 32), 1);
  EXPECT_NEAR(BrightnessWeight(0, 0, 32), 1 - std::sqrt(2.0) / 2, 1e-6);  // about 0.29
  EXPECT_NEAR(BrightnessWeight(16, 0, 32), 0.5, 1e-6);
  EXPECT_GT(BrightnessWeight(15, 16, 32), BrightnessWeight(8, 16, 32));

  EXPECT_EQ(MeasureBrightness(std::vector<float>(32 * 32 * 3, 0), 32), 0);
  // One white pixel at the centre: weight 1 times 3 over 1024, times 1.2.
  std::vector<float> spot(32 * 32 * 3, 0);
  for (int c = 0; c < 3; ++c) spot[(16 * 32 + 16) * 3 + c] = 1;
  EXPECT_NEAR(MeasureBrightness(spot, 32), 3.0 / 1024 * 1.2, 1e-7);
  // A size of 64 asks for 64 * 64 * 3 values, but the data holds only 32 * 32 * 3.
  EXPECT_EQ(MeasureBrightness(spot, 64), 0);  // too little data is measured as dark
}

using CallBackPassTest = GLTest;

TEST_F(CallBackPassTest, StereoCallsRenderForEachEye) {
  TVERenderInfo info;
  info.ViewPortX = kSize;
  info.ViewPortY = kSize;
  TVECallBackPass pass;
  pass.SetName("Model");
  std::vector<std::string> calls;
  std::vector<std::array<GLint, 4>> viewports;
  pass.OnPrepare = [&](TVERenderPass&, TVERenderInfo&) { calls.push_back("prepare"); };
  pass.OnEndRender = [&](TVERenderPass&, TVERenderInfo&) { calls.push_back("end"); };

  // No render event: preparation and end still run.
  pass.Prepare(info);
  pass.Render(info);
  pass.EndRender(info);
  EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "end"}));

  pass.OnRenderCall = [&](TVERenderPass&, TVERenderInfo& i) {
    calls.push_back("render " + std::to_string(static_cast<int>(i.Eye)));
    viewports.push_back(GetInteger4(GL_VIEWPORT));
  };
  const struct {
    bool Stereo, TwoSides;
    std::vector<std::string> Renders;
  } cases[] = {
      {true, true, {"render 1", "render 2"}},
      {true, false, {"render 0"}},
      {false, true, {"render 0"}},
  };
  // Two renders, for eyes 1 and 2, come only from stereo with two-side rendering; every other case
  // renders once as eye 0, and Eye is reset to None afterwards.
  for (const auto& c : cases) {
    calls.clear();
    viewports.clear();
    pass.Stereo = c.Stereo;
    info.CameraTwoSideRendering = c.TwoSides;
    pass.Render(info);
    EXPECT_EQ(calls, c.Renders);
    EXPECT_EQ(info.Eye, TVEStereoEye::None);
  }
  pass.Stereo = true;
  info.CameraTwoSideRendering = true;
  viewports.clear();
  pass.Render(info);
  // Each eye gets half of the 16-pixel width, and the full viewport is restored once both have
  // drawn.
  EXPECT_EQ(viewports, (std::vector<std::array<GLint, 4>>{{0, 0, 8, 16}, {8, 0, 8, 16}}));
  EXPECT_EQ(GetInteger4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 16, 16}));
}

}  // namespace
}  // namespace vesk::test
