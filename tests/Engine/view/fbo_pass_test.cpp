/*
 * Drives a framebuffer pass that renders its child passes into its own offscreen target and then
 * draws the result onto the target bound outside it. A fill child clears to red and records the
 * viewport it was given, so the tests can check both the composited pixels and the size of the
 * inner target. Frame runs Prepare, Render and EndRender in that order. MakePass builds a named
 * pass with every mask open and one child entry. The cases cover disabled entries, antialiasing
 * scale with buffer reuse, depth textures that swap units each frame, and XML loading with
 * clamping and a save-and-load round trip.
 */
#include <gtest/gtest.h>

#include "Engine/shading/VEFBO.h"
#include "Engine/view/VEFBOPass.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VETexture.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

// A child that fills its target with one colour and notes the viewport it saw.
class TFillPass : public TVERenderPass {
 public:
  // Opens every colour channel and depth writes so that the red clear reaches the inner target.
  TFillPass() {
    ColorMask = {true, true, true, true};
    DepthMask = true;
  }
  std::string GetTypeName() const override { return "Fill"; }
  void Render(TVERenderInfo&) override {
    ++Renders;
    // Read inside Render, so it shows the size of the inner target, not the outer one.
    Viewport = GetInteger4(GL_VIEWPORT);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  int Renders = 0;
  std::array<GLint, 4> Viewport{};
};

void Frame(TVEFBOPass& pass, TVERenderInfo& info) {
  pass.Prepare(info);
  pass.Render(info);
  pass.EndRender(info);
}

// The child is only referenced; each test declares it before the pass, so it is destroyed after
// the pass.
std::unique_ptr<TVEFBOPass> MakePass(TVERenderPass* child) {
  auto pass = std::make_unique<TVEFBOPass>();
  pass->SetName("Post");
  pass->ColorMask = {true, true, true, true};
  pass->DepthMask = true;
  pass->AddChildPass(child);
  return pass;
}

using FBOPassTest = GLTest;

TEST_F(FBOPassTest, ChildOutputIsCompositedOntoTheOuterTarget) {
  TVERenderInfo info;
  info.ViewPortX = kSize;
  info.ViewPortY = kSize;
  TFillPass red;
  auto pass = MakePass(&red);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  Frame(*pass, info);
  EXPECT_EQ(red.Renders, 1);
  EXPECT_EQ(ReadPixel(8, 8), (TRGBA{255, 0, 0, 255}));
  // The far corner is checked as well as the centre: the child's output covers the whole outer
  // target.
  EXPECT_EQ(ReadPixel(0, 15), (TRGBA{255, 0, 0, 255}));
  // After the frame the outer target is bound again and ActiveFBO is back to 0.
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(FTarget->Framebuffer()));
  EXPECT_EQ(info.ActiveFBO, 0u);

  // A disabled entry is skipped, whatever the child's own flag says.
  pass->ChildPasses().Items(0)->Enabled = false;
  Frame(*pass, info);
  EXPECT_EQ(red.Renders, 1);
}

TEST_F(FBOPassTest, AntialiasingScaleSizesTheChildTarget) {
  TVERenderInfo info;
  info.ViewPortX = 800;
  info.ViewPortY = 600;
  TFillPass child;
  auto pass = MakePass(&child);
  pass->Antialiasing = true;
  // 800 × 600 at half scale gives the child a 400 × 300 viewport and a texture of the same size.
  pass->Scale = {0.5f, 0.5f};
  Frame(*pass, info);
  EXPECT_EQ(child.Viewport, (std::array<GLint, 4>{0, 0, 400, 300}));
  EXPECT_EQ(pass->TextureWidth(), 400);
  EXPECT_EQ(pass->TextureHeight(), 300);
  EXPECT_EQ(pass->Texture()->TexData->Width, 400);
  // The logical size is what is compared: a second frame reuses the buffers.
  TVEFBO* fbo = pass->Framebuffer();
  Frame(*pass, info);
  EXPECT_EQ(pass->Framebuffer(), fbo);
  EXPECT_EQ(GetInteger4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 800, 600}));
}

constexpr const char* kVertex = R"(
void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = gl_Vertex; })";
// Both depth samples feed the alpha so that neither sampler is optimised out of the program; a
// removed uniform could not be read back below.
constexpr const char* kDepthFragment = R"(
uniform sampler2D texture0;
uniform sampler2D depthTex0;
uniform sampler2D depthTex1;
void main() {
  vec2 uv = gl_TexCoord[0].xy;
  gl_FragColor = texture2D(texture0, uv);
  gl_FragColor.a = texture2D(depthTex0, uv).r + texture2D(depthTex1, uv).r;
})";

TEST_F(FBOPassTest, SavedDepthTexturesSwapUnitsEveryFrame) {
  TVERenderInfo info;
  info.ViewPortX = kSize;
  info.ViewPortY = kSize;
  TVEShader shader;
  shader.SetName("depthPost");
  ASSERT_TRUE(shader.SetSources(kVertex, kDepthFragment));
  ASSERT_TRUE(shader.CompileShader(nullptr)) << shader.GetInfoLog();
  TFillPass child;
  auto pass = MakePass(&child);
  pass->SaveDepth = true;
  pass->SetDrawShader(&shader);
  EXPECT_EQ(shader.UsageCount(), 1);

  // The units alternate each frame: 1 and 2, then 2 and 1, then back again.
  const int expected[][2] = {{1, 2}, {2, 1}, {1, 2}};
  for (const auto& units : expected) {
    Frame(*pass, info);
    EXPECT_EQ(pass->DepthTexUnit(0), units[0]);
    EXPECT_EQ(pass->DepthTexUnit(1), units[1]);
    shader.Bind();
    EXPECT_EQ(shader.GetUniform1i("depthTex0"), units[0]);
    EXPECT_EQ(shader.GetUniform1i("depthTex1"), units[1]);
    shader.Unbind();
    // This frame's depth is attached where the shader's "depthTex0" looks.
    TVETexture* current = pass->DepthTexture(units[0] == 1 ? 0 : 1);
    ASSERT_NE(current, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, pass->Framebuffer()->Framebuffer());
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(static_cast<GLuint>(attached), current->TexData->TexID);
    // The outer target is bound again because the pixel read below reads from it.
    glBindFramebuffer(GL_FRAMEBUFFER, FTarget->Framebuffer());
  }
  const TRGBA pixel = ReadPixel(4, 4);
  EXPECT_EQ((std::array{pixel[0], pixel[1], pixel[2]}), (std::array<std::uint8_t, 3>{255, 0, 0}));
  pass.reset();
  EXPECT_EQ(shader.UsageCount(), 0);
}

TEST(FBOPassXML, ClampsAndKeepsChildBlendSettings) {
  TVERenderPassLib lib;
  auto glowOwned = std::make_unique<TFillPass>();
  TVERenderPass* glow = glowOwned.get();
  lib.Add("Glow", std::move(glowOwned));
  pugi::xml_document doc;
  // Of the four entries only the first two load: the lower-case tag is accepted, while the unknown
  // pass name and the foreign tag are dropped.
  ASSERT_TRUE(doc.load_string(R"(<Pass Name="Post" EnableBlendChange="false" SaveLastDepth="true">
      <ChildPasses>
        <Pass CustomBlend="true" Source="sourcealpha" Dest="Nonsense">Glow</Pass>
        <pass Enabled="false">Glow</pass>
        <Pass>Missing</Pass>
        <Other>Glow</Other>
      </ChildPasses>
      <Antialiasing Enabled="true"><Scale x="0" y="2000"/><MaxScaleTo x="100" y="9000"/></Antialiasing>
      <SizeOption Enabled="true" Width="0"/>
    </Pass>)"));
  TVEFBOPass pass;
  pass.LoadFromNode(doc.first_child(), &lib, nullptr);
  EXPECT_TRUE(pass.NoBlendChange);
  EXPECT_TRUE(pass.SaveDepth);
  // A scale of 0 is raised to 0.1 and 2000 is lowered to 1024; MaxScaleTo 100 becomes 512 and 9000
  // becomes 4096.
  EXPECT_FLOAT_EQ(pass.Scale.x, 0.1f);
  EXPECT_FLOAT_EQ(pass.Scale.y, 1024);
  EXPECT_FLOAT_EQ(pass.MaxScaleSize.x, 512);
  EXPECT_FLOAT_EQ(pass.MaxScaleSize.y, 4096);
  EXPECT_TRUE(pass.UseFixedSize);
  EXPECT_EQ(pass.FixedWidth, 1);  // a zero size never reaches a framebuffer
  EXPECT_EQ(pass.FixedHeight, 32);
  ASSERT_EQ(pass.ChildPasses().GetCount(), 2);

  pugi::xml_document out;
  auto element = out.append_child("Pass");
  // The saved node is loaded into a fresh pass to show that the settings checked below survive the
  // trip.
  pass.SaveToNode(element);
  TVEFBOPass back;
  back.LoadFromNode(element, &lib, nullptr);
  ASSERT_EQ(back.ChildPasses().GetCount(), 2);
  const TVEChildPassEntry& first = *back.ChildPasses().Items(0);
  EXPECT_EQ(first.Pass, glow);
  EXPECT_TRUE(first.CustomBlend);
  EXPECT_EQ(first.Source, 6);  // "SourceAlpha"
  EXPECT_EQ(first.Dest, 1);    // unknown: "One"
  EXPECT_FALSE(back.ChildPasses().Items(1)->Enabled);
  EXPECT_TRUE(back.NoBlendChange);
  EXPECT_TRUE(back.SaveDepth);
  EXPECT_FLOAT_EQ(back.Scale.x, 0.1f);
  EXPECT_EQ(back.ChildPasses().Items(2), nullptr);
}

}  // namespace
}  // namespace vesk::test
