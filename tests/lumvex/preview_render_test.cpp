// The preview drawing into a small framebuffer on an offscreen EGL context:
// clear colours, part colours by highlight, the texture each mode shows, the
// preview programs reading the material values, the loading bar, blending
// and depth by ModelAlpha, and cube-map choice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "Engine/view/VECamera.h"
#include "Engine/renderer/VEEGLContext.h"
#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/shading/VEShader.h"
#include "Logic.MaterialEncoding.h"
#include "ModelRenderer.Geometry.h"
#include "ModelRenderer.MSAA.h"
#include "ModelRenderer.h"
#include "VEGLTestFixture.h"
#include "preview_model.h"

namespace lumvex {
namespace {

using vesk::test::TRGBA;

// The target framebuffer is 32 x 32, so Frame's default pixel (16, 16) is its centre.
constexpr int kSize = 32;

// One preview for every test (making a context and compiling twelve programs
// is most of a test's time); each test starts from the preview's defaults.
struct TSharedPreview {
  // Collects every ShowMessage text. EveryProgramCompiles expects none.
  std::vector<std::string> Messages;
  // Counts in nanoseconds: each read adds 100,000,000, which the clock below treats as 0.1 s.
  std::int64_t Clock = 0;
  std::unique_ptr<TModelRenderer> Renderer;
  std::unique_ptr<vesk::test::TGLTestTarget> Target;
};

// Built on first use and never deleted, so it outlives every test. Its GL members are freed by
// TFreePreview instead.
TSharedPreview& Shared() {
  static TSharedPreview* shared = [] {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    auto* s = new TSharedPreview;
    TModelRendererHost host;
    host.ShowMessage = [s](const std::string& text) { s->Messages.push_back(text); };
    // A clock that moves 0.1 s each time it is read: every frame lasts 0.1 s.
    host.Clock = [s] { return s->Clock += 100'000'000; };
    // The renderer is initialized at kSize x kSize first. Then the test target is created and set
    // as its target framebuffer, so frames land where ReadPixel reads.
    s->Renderer = std::make_unique<TModelRenderer>(VX_PROGRAM_FOLDER, std::move(host));
    s->Renderer->Initialize(kSize, kSize);
    s->Target = std::make_unique<vesk::test::TGLTestTarget>(kSize);
    s->Renderer->TargetFramebuffer = s->Target->Framebuffer();
    return s;
  }();
  return *shared;
}

// Runs once after all tests. It makes the renderer's context current, then frees the target and
// after it the renderer, so their GL objects are deleted in the context that made them.
class TFreePreview final : public ::testing::Environment {
 public:
  void TearDown() override {
    TSharedPreview& s = Shared();
    s.Renderer->MakeCurrent();
    s.Target.reset();
    s.Renderer.reset();
  }
};
// Registered during static initialization. Google Test owns the environment from then on.
const auto* const kFreePreview = ::testing::AddGlobalTestEnvironment(new TFreePreview);

class PreviewRenderTest : public ::testing::Test {
 protected:
  // Because every test shares one renderer, SetUp puts back each setting a test may change,
  // including the camera (which the W test moves). Both camera matrices are recalculated after the
  // reset.
  void SetUp() override {
    FRenderer = Shared().Renderer.get();
    FTarget = Shared().Target.get();
    FRenderer->MakeCurrent();
    FRenderer->ClearRenderObjects();
    FRenderer->SetRenderMode(renderPlain);
    FRenderer->SetModelAlpha(0.5f);
    FRenderer->SetOnlyRenderSelected(false);
    FRenderer->SetLoading(false);
    FRenderer->SetSelectedCubeMap("day");
    vesk::TVECamera& camera = FRenderer->Camera();
    camera.Position = {0.1f, 0, -0.2f};
    camera.Rotation = {0, 0, 0};
    camera.CalcViewMatrix();
    camera.CalcInverseViewMatrix();
  }
  void TearDown() override {
    FRenderer->MakeCurrent();
    // Render objects point at parts of FModel, so they are cleared before the model is freed.
    FRenderer->ClearRenderObjects();
    FModel.reset();
  }

  // Uploads the model's parts and hands them to the preview.
  void Show() {
    // Uploading the parts needs the renderer's context. Clearing first keeps a second call from
    // listing the parts twice.
    FRenderer->MakeCurrent();
    FRenderer->ClearRenderObjects();
    for (auto& part : FModel->Model.ModelParts) {
      ToVBO(*part);
      FRenderer->RenderObjects().push_back(part.get());
    }
  }
  TRGBA Frame(int x = kSize / 2, int y = kSize / 2) {
    // Invalidate draws a frame. Every frame in every mode is expected to leave Text empty.
    FRenderer->Invalidate();
    EXPECT_EQ(FRenderer->Text(), "") << "mode " << FRenderer->RenderMode();
    return FTarget->ReadPixel(x, y);
  }

  TModelRenderer* FRenderer = nullptr;
  vesk::test::TGLTestTarget* FTarget = nullptr;
  std::unique_ptr<test::TPreviewModel> FModel = std::make_unique<test::TPreviewModel>();
  std::vector<std::string>& Messages = Shared().Messages;
};

// Only red, green and blue are compared. The framebuffer's alpha is ignored.
void ExpectColour(const TRGBA& pixel, int r, int g, int b, int tolerance = 3) {
  EXPECT_NEAR(pixel[0], r, tolerance);
  EXPECT_NEAR(pixel[1], g, tolerance);
  EXPECT_NEAR(pixel[2], b, tolerance);
}

TEST_F(PreviewRenderTest, EveryProgramCompiles) {
  // The streamed Messages.front() is evaluated only when the expectation fails, that is, when
  // Messages is not empty.
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  for (int i = 0; i < kShaderCount; ++i) EXPECT_TRUE(FRenderer->Shader(i)->Linked()) << kShaderNames[i];
}

// The preview binds its target (and the multisampled buffer, where there is
// one) through the state cache: frames of the engine that follow rely on it.
TEST_F(PreviewRenderTest, FramesLeaveTheStateCacheTrue) {
  Show();
  ASSERT_TRUE(FRenderer->HasMultisampling()) << "llvmpipe has multisampling";
  for (const auto mode : {renderPlain, renderPreview}) {
    SCOPED_TRACE(kRenderModeNames[mode]);
    FRenderer->SetRenderMode(mode);
    // Binding 0 through the cache before each frame makes the frame itself restore the target
    // binding.
    vesk::VERenderState().BindFramebuffer(0);
    Frame();
    // After the frame, the state cache must agree with GL, and GL must have the target framebuffer
    // bound.
    EXPECT_EQ(vesk::test::StateCacheMismatches(), std::vector<std::string>{});
    EXPECT_EQ(vesk::test::GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(FTarget->Framebuffer()));
  }
}

// The multisampled buffer freed while another context or none is current (the
// preview closing after its context) calls no GL there: another context's
// objects of the same names stay, and its own go at its next MakeCurrent.
TEST_F(PreviewRenderTest, MultisampleBufferFreedOutsideItsContextWaitsForIt) {
  struct TNames {
    GLuint Framebuffer, Color, Depth;
  };
  // Initialize leaves the multisampled framebuffer bound, so the attachment queries return the
  // names of its colour and depth renderbuffers.
  const auto made = [&](TMSAAFBO& msaa) {
    FRenderer->MakeCurrent();
    msaa.Initialize(8, 8);  // left bound
    GLint color = 0, depth = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &color);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &depth);
    return TNames{msaa.Framebuffer(), static_cast<GLuint>(color), static_cast<GLuint>(depth)};
  };
  auto withOther = std::make_unique<TMSAAFBO>(4);
  auto withNone = std::make_unique<TMSAAFBO>(4);
  const TNames a = made(*withOther), b = made(*withNone);

  // The GL calls that follow run in this new context, which the test relies on being current once
  // it is created.
  std::unique_ptr<vesk::TVEEGLContext> other = vesk::TVEEGLContext::CreateOffscreen();
  // The other context's own objects of the same names (names go up one by one).
  for (int i = 0; i < 64 && !glIsFramebuffer(a.Framebuffer); ++i) {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    vesk::gl::BindFramebufferEXT(GL_FRAMEBUFFER, name);
    vesk::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
  }
  for (int i = 0; i < 64 && !(glIsRenderbuffer(a.Color) && glIsRenderbuffer(a.Depth)); ++i) {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
  }
  ASSERT_TRUE(glIsFramebuffer(a.Framebuffer) && glIsRenderbuffer(a.Color) && glIsRenderbuffer(a.Depth));
  // Freeing withOther while the other context is current must leave that context's same-named
  // objects in place.
  withOther.reset();
  EXPECT_TRUE(glIsFramebuffer(a.Framebuffer));
  EXPECT_TRUE(glIsRenderbuffer(a.Color));
  EXPECT_TRUE(glIsRenderbuffer(a.Depth));
  // With no context current, withNone is freed next.
  other->DoneCurrent();
  withNone.reset();  // a GL call now would abort the process

  // Making the renderer's context current deletes the framebuffers and renderbuffers of both freed
  // buffers.
  FRenderer->MakeCurrent();
  for (const TNames& n : {a, b}) {
    EXPECT_FALSE(glIsFramebuffer(n.Framebuffer));
    EXPECT_FALSE(glIsRenderbuffer(n.Color));
    EXPECT_FALSE(glIsRenderbuffer(n.Depth));
  }
  // b's framebuffer was the last one bound, so deleting it leaves binding 0.
  EXPECT_EQ(vesk::test::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  vesk::TVEGLCallLog log;  // b's framebuffer was bound: unbound through the cache
  vesk::VERenderState().BindFramebuffer(0);
  EXPECT_TRUE(log.Calls().empty()) << "the cache still holds the deleted framebuffer";
}

// Modes from renderPreviewNoBump onward clear to grey 20, and all others to white 255.
TEST_F(PreviewRenderTest, ClearColourIsDarkOnlyInThePreviewModes) {
  Show();
  for (int mode = 0; mode < kRenderModeCount; ++mode) {
    FRenderer->SetRenderMode(static_cast<TModelRenderMode>(mode));
    const int expected = mode >= renderPreviewNoBump ? 20 : 255;
    SCOPED_TRACE(kRenderModeNames[mode]);
    ExpectColour(Frame(), expected, expected, expected, 1);
  }
}

// Highlight takes an hl value. Alpha is the ModelAlpha for the frame. Expected is checked on red,
// green and blue only.
struct TPartCase {
  const char* Name;
  TModelRenderMode Mode;
  int Highlight;
  float Alpha;
  TRGBA Expected;
};

class PreviewPartColourTest : public PreviewRenderTest, public ::testing::WithParamInterface<TPartCase> {};

// One quad with known textures: diffuse (200, 100, 50, 128), specular
// (30, 60, 90, 120), bump (128, 128, 255, 255).
TEST_P(PreviewPartColourTest, ShowsWhatItsModeAndHighlightSay) {
  const TPartCase& c = GetParam();
  FRenderer->MakeCurrent();
  content::TModelPart& part = FModel->AddQuad(-1.2f);
  part.DiffuseRenderTexture = FModel->SolidTexture("D", 200, 100, 50, 128);
  part.SpecularRenderTexture = FModel->SolidTexture("S", 30, 60, 90, 120);
  part.NormalRenderTexture = FModel->SolidTexture("N", 128, 128, 255, 255);
  part.HighlightMode = c.Highlight;
  Show();
  // ModelAlpha is set after Show and before the frame is drawn.
  FRenderer->SetModelAlpha(c.Alpha);
  FRenderer->SetRenderMode(c.Mode);
  ExpectColour(Frame(), c.Expected[0], c.Expected[1], c.Expected[2]);
}

// Worked numbers: "PlainGreyHalf" is 0.5 * 77 + 0.5 * 255 = 166. The single-channel modes show one
// channel as grey: the diffuse alpha 128, the specular red 30 or alpha 120, and the diffuse red
// 200. "TexturedSelected" expects the texture unblended even at ModelAlpha 0.2.
INSTANTIATE_TEST_SUITE_P(
    Modes, PreviewPartColourTest,
    ::testing::Values(
        TPartCase{"PlainGrey", renderPlain, hlNone, 1.0f, {77, 77, 77, 0}},
        // Blended over the white background.
        TPartCase{"PlainGreyHalf", renderPlain, hlNone, 0.5f, {166, 166, 166, 0}},
        TPartCase{"PlainSelectedRed", renderPlain, hlSelected, 1.0f, {255, 51, 51, 0}},
        TPartCase{"PlainHighlighted", renderPlain, hlHighlighted, 1.0f, {102, 179, 217, 0}},
        TPartCase{"Textured", renderTextured, hlNone, 1.0f, {200, 100, 50, 0}},
        TPartCase{"TexturedSelected", renderTextured, hlSelected, 0.2f, {200, 100, 50, 0}},
        TPartCase{"TextureAlpha", renderTextureAlpha, hlNone, 1.0f, {128, 128, 128, 0}},
        TPartCase{"SpecularRed", renderSpecularRed, hlNone, 1.0f, {30, 30, 30, 0}},
        TPartCase{"SpecularAlpha", renderSpecularAlpha, hlNone, 1.0f, {120, 120, 120, 0}},
        TPartCase{"TextureRed", renderBaseRed, hlNone, 1.0f, {200, 200, 200, 0}},
        TPartCase{"BumpMap", renderBumpMap, hlNone, 1.0f, {128, 128, 255, 0}},
        TPartCase{"BumpMapDeltaFlat", renderBumpMapDelta, hlNone, 1.0f, {0, 0, 0, 0}},
        // Without dynamic reflections a part is left out of the preview modes.
        TPartCase{"PreviewNoReflections", renderPreview, hlNone, 1.0f, {20, 20, 20, 0}},
        TPartCase{"GlossinessNoReflections", renderOutputGlossiness, hlNone, 1.0f, {255, 255, 255, 0}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PreviewRenderTest, HighlightColourOverTheTexture) {
  // (0, 0.5019608, 0.7529412) at 0.6 times the texture, over white.
  FRenderer->MakeCurrent();
  content::TModelPart& part = FModel->AddQuad(-1.2f);
  part.DiffuseRenderTexture = FModel->SolidTexture("D", 255, 255, 255, 255);
  part.HighlightMode = hlHighlighted;
  Show();
  FRenderer->SetRenderMode(renderTextured);
  // "PlainHighlighted" expects the same 102, 179, 217 over white.
  ExpectColour(Frame(), 102, 179, 217);
}

// With the environment-texture flag set and environment amount 0, a part without a diffuse texture
// draws black in both preview modes. Once the flag is cleared, the part is left out and the clear
// colour 20 shows.
TEST_F(PreviewRenderTest, PreviewDrawsAPartWithoutDiffuseTextureWithTheBlackFallback) {
  FRenderer->MakeCurrent();
  content::TModelPart& part = FModel->AddQuad(-1.2f);
  part.Material->SetUsesP3DEnvironmentTexture(true);
  part.Material->SetEnvironmentAmount(0);
  Show();
  FRenderer->SetModelAlpha(1);
  for (TModelRenderMode mode : {renderPreview, renderPreviewNoBump}) {
    FRenderer->SetRenderMode(mode);
    ExpectColour(Frame(), 0, 0, 0, 4);
  }
  part.Material->SetUsesP3DEnvironmentTexture(false);
  // The loop leaves renderPreviewNoBump selected for this frame.
  ExpectColour(Frame(), 20, 20, 20, 1);
}

// The texture was never loaded, so renderTextured leaves the part out and the white background
// shows. renderPlain uses no texture and still draws the part grey.
TEST_F(PreviewRenderTest, PartWithAnUnreadableTextureIsSkipped) {
  FRenderer->MakeCurrent();
  content::TModelPart& part = FModel->AddQuad(-1.2f);
  auto data = std::make_unique<content::TModelTextureData>();
  data->Texture = std::make_unique<TPreviewTexture>();  // never loaded
  part.DiffuseRenderTexture = data.get();
  FModel->Model.RuntimeTextures["BROKEN"] = std::move(data);
  Show();
  FRenderer->SetModelAlpha(1);
  FRenderer->SetRenderMode(renderTextured);
  ExpectColour(Frame(), 255, 255, 255, 1);
  FRenderer->SetRenderMode(renderPlain);
  ExpectColour(Frame(), 77, 77, 77);
}

TEST_F(PreviewRenderTest, OpaqueWithDepthAtAlphaOneBlendedWithoutDepthBelow) {
  // The far quad comes first in the list, so it is drawn last.
  FRenderer->MakeCurrent();
  content::TModelPart& far = FModel->AddQuad(-3.0f);
  far.DiffuseRenderTexture = FModel->SolidTexture("BLUE", 0, 0, 255, 255);
  content::TModelPart& near = FModel->AddQuad(-1.2f);
  near.DiffuseRenderTexture = FModel->SolidTexture("RED", 255, 0, 0, 255);
  Show();
  FRenderer->SetRenderMode(renderTextured);
  FRenderer->SetModelAlpha(1.0f);
  ExpectColour(Frame(), 255, 0, 0);
  FRenderer->SetModelAlpha(0.99f);
  const TRGBA blended = Frame();
  // Blue at 0.99, drawn last over red, leaves about 0.01 * 255 = 2.6 of red, and 0.99 * 255 = 252
  // of blue.
  EXPECT_LT(blended[0], 10) << "without depth test the far quad, drawn last, covers the near one";
  EXPECT_GT(blended[2], 245);
}

// The only part has hlNone, so with OnlyRenderSelected it is left out and the pixel is the white
// clear colour.
TEST_F(PreviewRenderTest, OnlyRenderSelectedLeavesUnhighlightedPartsOut) {
  FRenderer->MakeCurrent();
  FModel->AddQuad(-1.2f);
  Show();
  FRenderer->SetModelAlpha(1);
  FRenderer->SetOnlyRenderSelected(true);
  ExpectColour(Frame(), 255, 255, 255, 1);
  FRenderer->SetOnlyRenderSelected(false);
  ExpectColour(Frame(), 77, 77, 77);
}

TEST_F(PreviewRenderTest, LoadingBarFrameFillAndShade) {
  FRenderer->MakeCurrent();
  Show();
  FRenderer->SetLoading(true);
  FRenderer->SetLoadingProgress(0.5f);
  // Pixels counted from the top; the inner rectangle spans 6 .. w - 6.
  const auto at = [&](int x, int top) { return Frame(x, kSize - 1 - top); };
  // Frame and fill share 255, 128, 39. With progress 0.5, x = 8 lies in the filled half and x = 24
  // in the empty half. There, black at 0.4 over white gives 0.6 * 255 = 153.
  ExpectColour(at(4, 10), 255, 128, 39);          // left frame
  ExpectColour(at(kSize / 2, 4), 255, 128, 39);   // top frame
  ExpectColour(at(kSize - 4, 10), 255, 128, 39);  // right frame
  ExpectColour(at(8, 10), 255, 128, 39);          // filled half
  ExpectColour(at(kSize - 8, 10), 153, 153, 153);  // black at 0.4 over white
  ExpectColour(at(kSize / 2, 25), 255, 255, 255, 1);
  ExpectColour(at(1, 1), 255, 255, 255, 1);
  FRenderer->SetLoading(false);
  // Turning loading off resets the progress to 0, and the bar is no longer drawn.
  EXPECT_EQ(FRenderer->LoadingProgress(), 0.0f);
  ExpectColour(at(4, 10), 255, 255, 255, 1);
}

TEST_F(PreviewRenderTest, ChoosingTheSelectedCubeMapAgainReloadsNothing) {
  // CubeMapLoads counts cube-map loads. Choosing the current name again adds nothing, and choosing
  // another adds one.
  const int loads = FRenderer->CubeMapLoads();
  EXPECT_EQ(FRenderer->SelectedCubeMap(), "day");
  EXPECT_EQ(FRenderer->PossibleCubMaps(), (std::vector<std::string>{"day", "night"}));
  FRenderer->SetSelectedCubeMap("day");
  EXPECT_EQ(FRenderer->CubeMapLoads(), loads);
  FRenderer->SetSelectedCubeMap("night");
  EXPECT_EQ(FRenderer->CubeMapLoads(), loads + 1);
  EXPECT_EQ(FRenderer->Text(), "");
}

// ------------------------------------------- the programs read the encoding

struct TEncodingCase {
  const char* Name;
  TModelRenderMode Mode;
  TReflectionSetting Reflection;
  TGlossinessSetting Glossiness;
  // The reflection and glossiness settings are brace-initialized in the cases below.
  float Expected;  // the grey the decoded value gives, 0..1
};

class PreviewEncodingTest : public PreviewRenderTest, public ::testing::WithParamInterface<TEncodingCase> {};

TEST_P(PreviewEncodingTest, OutputFollowsTheStoredValues) {
  const TEncodingCase& c = GetParam();
  FRenderer->MakeCurrent();
  content::TModelPart& part = FModel->AddQuad(-1.2f);
  part.Material->SetUsesP3DEnvironmentTexture(true);
  // Specular alpha 0.5: the source of scale and mode 0.
  test::SetWordFloat(*part.Material, 14, 0.5f);
  part.Material->SetEnvironmentAmount(EncodeReflectivity(c.Reflection));
  part.Material->SetPrecipitationOffset(EncodeGlossiness(c.Glossiness));
  Show();
  FRenderer->SetModelAlpha(1);
  FRenderer->SetRenderMode(c.Mode);
  const TRGBA pixel = Frame();
  // Only the red channel is checked, at Expected * 255 with a tolerance of 3.
  EXPECT_NEAR(pixel[0], c.Expected * 255, 3);
}

// Scale 1 and mode 6 take their value from the constant 1; scale and mode 0
// from the specular colour's alpha.
INSTANTIATE_TEST_SUITE_P(
    Values, PreviewEncodingTest,
    ::testing::Values(
        TEncodingCase{"Metallic02", renderOutputMetallic, {1, 0.2f}, {}, 0.2f},
        TEncodingCase{"Metallic05", renderOutputMetallic, {1, 0.5f}, {}, 0.5f},
        TEncodingCase{"Metallic08", renderOutputMetallic, {1, 0.8f}, {}, 0.8f},
        TEncodingCase{"MetallicScale0", renderOutputMetallic, {0, 0.8f}, {}, 0.4f},
        TEncodingCase{"MetallicPbrSmoothed", renderOutputMetallic, {1, 0.6f, true, 3}, {}, 0.6f},
        TEncodingCase{"Gloss02", renderOutputGlossiness, {}, {6, 0.2f}, 0.2f},
        TEncodingCase{"Gloss05", renderOutputGlossiness, {}, {6, 0.5f}, 0.5f},
        TEncodingCase{"Gloss08", renderOutputGlossiness, {}, {6, 0.8f}, 0.8f},
        TEncodingCase{"GlossInverted", renderOutputGlossiness, {}, {6, 0.8f, true}, 0.2f},
        TEncodingCase{"GlossGamma", renderOutputGlossiness, {}, {6, 0.5f, false, 1}, 0.378929f},  // 0.5^1.4
        TEncodingCase{"GlossMode0", renderOutputGlossiness, {}, {0, 0.4f}, 0.3f},  // (1 - 0.4) * 0.5
        // Smoothing 2 squeezes the roughness into 0.12 .. 0.3: 1 - (0.12 + 0.18 * 0.5).
        TEncodingCase{"GlossSmoothed", renderOutputGlossiness, {1, 0.5f, true, 2}, {6, 0.5f}, 0.79f}),
    [](const auto& info) { return std::string(info.param.Name); });

// Every mode is drawn with each of three highlights, all three textures bound and the loading bar
// on. Each frame goes through Frame's empty-Text expectation.
TEST_F(PreviewRenderTest, NoGLErrorInAnyModeWithEveryTexture) {
  FRenderer->MakeCurrent();
  content::TModelPart& part = FModel->AddQuad(-1.2f);
  part.Material->SetUsesP3DEnvironmentTexture(true);
  part.Material->SetPrecipitationDepended(true);
  part.DiffuseRenderTexture = FModel->SolidTexture("D", 200, 100, 50, 128);
  part.SpecularRenderTexture = FModel->SolidTexture("S", 30, 60, 90, 120);
  part.NormalRenderTexture = FModel->SolidTexture("N", 128, 128, 255, 255);
  part.TriangleType = 3;
  Show();
  FRenderer->SetLoading(true);
  for (int mode = 0; mode < kRenderModeCount; ++mode) {
    FRenderer->SetRenderMode(static_cast<TModelRenderMode>(mode));
    for (int highlight : {hlNone, hlHighlighted, hlSelected}) {
      part.HighlightMode = highlight;
      Frame();
    }
  }
}

TEST_F(PreviewRenderTest, WMovesTheCameraForwardAndShiftTenTimesFaster) {
  for (int i = 0; i < 4; ++i) FRenderer->Invalidate();  // every frame delta is now the clock's step
  // KeyDown starts the draw timer. The first tick moves nothing, and the second moves the camera.
  // KeyUp stops the timer and sets the speed scale back to 0.
  const auto travel = [&](bool shift) {
    vesk::TVECamera& camera = FRenderer->Camera();
    const float start = camera.Position.z;
    FRenderer->KeyDown('W', shift);
    EXPECT_TRUE(FRenderer->DrawTimerOn());
    FRenderer->DrawTimerTick();  // the first tick moves nothing
    EXPECT_EQ(camera.Position.z, start);
    FRenderer->DrawTimerTick();
    // Forward is -z, so a positive value means the camera moved forward.
    const float moved = start - camera.Position.z;
    FRenderer->KeyUp('W', shift);
    EXPECT_FALSE(FRenderer->DrawTimerOn());
    EXPECT_EQ(FRenderer->MoveSpeedScale(), 0.0f);
    return moved;
  };
  const float slow = travel(false);
  const float fast = travel(true);
  EXPECT_GT(slow, 0.0f) << "W moves along the view direction (-z)";
  // Shift scales the speed tenfold, within 0.5.
  EXPECT_NEAR(fast / slow, 10.0f, 0.5f);
}

}  // namespace
}  // namespace lumvex
