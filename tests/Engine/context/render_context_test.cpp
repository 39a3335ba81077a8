/*
 * Tests the EGL render context without any display. Before CreateContext, rendering and resizing
 * do nothing. After it, the test checks the default GL state, the sound context, the viewport and
 * projection set by Resize, and the frame counter and timer ticks of Render, then covers a
 * sub-context that shares textures and FreeContext. Further cases cover swap-interval changes
 * recorded by TVEGLCallLog, CheckExtensions fed by a fake driver table, a failing OpenGL loader,
 * and the main-thread window that script invocation needs. TLogCapture reformats lines taken from
 * the shared captured log so a case can look for one exact entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderContext.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/qel/QelScriptInvokation.h"
#include "Engine/sound/VESoundDriverNull.h"
#include "Engine/foundation/util/VETimers.h"
#include "tests/Engine/foundation/util/log_capture.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

// The foundation's captured log lines, as "<level> [<category>] <text>".
class TLogCapture {
 public:
  // Taking once at construction drops whatever was logged before, so Lines only sees what the test
  // caused after the capture was made.
  TLogCapture() { vesk::testing::CapturedLog::Get().Take(); }
  const std::vector<std::string>& Lines() const {
    // Each call drains the shared capture and appends to FLines, so earlier lines stay and none is
    // seen twice; that is why this const method writes through a mutable member.
    std::vector<std::string>& lines = FLines;
    for (const std::string& raw : vesk::testing::CapturedLog::Get().Take()) {
      // A raw entry is split on its first two '|' marks into level, category and text, so
      // "3|[Unsupported Extension]|x" becomes "3 [[Unsupported Extension]] x"; an entry with fewer
      // than two marks is dropped.
      const auto a = raw.find('|');
      const auto b = raw.find('|', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      lines.push_back(raw.substr(0, a) + " [" + raw.substr(a + 1, b - a - 1) + "] " + raw.substr(b + 1));
    }
    return lines;
  }

 private:
  mutable std::vector<std::string> FLines;
};

// Counts Tick calls so a test can see how often Render timed a frame; Counter is always 0 and
// ToMicroseconds returns its argument unchanged.
class CountingTimer : public TVEPerfTimer {
 public:
  void Tick() override { ++Ticks; }
  std::int64_t Counter() const override { return 0; }
  std::int64_t ToMicroseconds(std::int64_t count) const override { return count; }
  int Ticks = 0;
};

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class RenderContextTest : public ::testing::Test {
 protected:
  // Both display variables are cleared before each case, so no case depends on a display the
  // environment happens to offer.
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
};

TEST_F(RenderContextTest, OffscreenLifecycle) {
  CountingTimer timer;
  TVERenderInfo info;
  // Window handle 0 gives a context that shows no window; the timer pointer is what OnRender
  // receives on each frame.
  TVEEGLRenderContext rc(0, &timer);
  int frames = 0;
  rc.OnRender = [&](TVERenderContext&, TVEPerfTimer* t) {
    EXPECT_EQ(t, &timer);
    ++frames;
  };
  rc.RenderInfo = &info;

  // Without a context everything that needs one is silent.
  rc.Render();
  // Resize without a context must not touch RenderInfo either, so ViewPortX stays 0.
  rc.Resize(100, 100);
  EXPECT_EQ(timer.Ticks, 0);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(rc.FrameCounter, 0);
  EXPECT_EQ(info.ViewPortX, 0);

  // CreateContext sets the engine's defaults: an alpha blend function with blending itself off,
  // depth testing with GL_LEQUAL, face culling on and smooth shading.
  rc.CreateContext();
  ASSERT_TRUE(rc.HasContext());
  EXPECT_EQ(GetInteger(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
  EXPECT_EQ(GetInteger(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_FALSE(GetBoolean(GL_BLEND));
  EXPECT_TRUE(GetBoolean(GL_DEPTH_TEST));
  EXPECT_TRUE(GetBoolean(GL_CULL_FACE));
  EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), GL_LEQUAL);
  EXPECT_EQ(GetInteger(GL_SHADE_MODEL), GL_SMOOTH);
  ASSERT_NE(rc.SoundContext(), nullptr);
  EXPECT_TRUE(rc.SoundContext()->Initialized());

  // The zero height reaches the viewport as it is, but the projection is built with aspect 1
  // instead of 640 / 0, which the loop below compares entry by entry.
  rc.Resize(640, 0);
  EXPECT_EQ(GetInteger4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 640, 0}));
  EXPECT_EQ(info.ViewPortX, 640);
  EXPECT_EQ(info.ViewPortY, 0);
  EXPECT_EQ(info.FieldOfView, 45.0);
  EXPECT_EQ(info.MinZValue, 0.07);
  EXPECT_EQ(info.MaxZValue, 128.0);
  TGLMatrixf4 projection;
  glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
  const TGLMatrixf4 aspectOne = PerspectiveMatrix(45, 1.0, 0.07, 128);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(projection[i], aspectOne[i], 1e-5) << i;
  // Resize leaves the matrix mode at GL_MODELVIEW, so later drawing code works on the model view
  // matrix.
  EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_MODELVIEW);

  // With a context, each Render ticks the timer once, calls OnRender once and increments
  // FrameCounter.
  rc.Render();
  rc.Render();
  EXPECT_EQ(timer.Ticks, 2);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(rc.FrameCounter, 2);

  // Resources made in the parent are seen by a sub-context, which has no
  // sound context and no default state of its own.
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The texture was made while rc was current; the sub-context shares objects with it, so
  // glIsTexture is true there.
  std::unique_ptr<TVERenderContext> sub = rc.CreateSubContext();
  ASSERT_TRUE(sub->HasContext());
  EXPECT_EQ(sub->SoundContext(), nullptr);
  sub->Activate();
  EXPECT_TRUE(glIsTexture(texture));
  // GL_ZERO and a disabled depth test are plain GL defaults, which shows the sub-context did not
  // get CreateContext's default state.
  EXPECT_EQ(GetInteger(GL_BLEND_DST_RGB), GL_ZERO);
  EXPECT_FALSE(GetBoolean(GL_DEPTH_TEST));
  sub.reset();
  // rc is made current again so the texture is deleted in the context that created it.
  rc.Activate();
  glDeleteTextures(1, &texture);

  // After FreeContext the sound context object remains but is no longer initialized, and Render is
  // a no-op again, so FrameCounter stays at 2.
  rc.FreeContext();
  EXPECT_FALSE(rc.HasContext());
  EXPECT_FALSE(rc.SoundContext()->Initialized());
  rc.Render();
  EXPECT_EQ(rc.FrameCounter, 2);
}

TEST_F(RenderContextTest, VSyncCallsTheDriverOnlyForAChange) {
  TVEEGLRenderContext rc(0, nullptr);
  {
    // The call log only records driver calls made while it exists; this scope closes it before any
    // context is created.
    TVEGLCallLog before;
    rc.SetVSync(TVEVSyncMode::vsmNoSync);  // no context yet: the mode only
    EXPECT_TRUE(before.Calls().empty());
  }
  EXPECT_EQ(rc.GetVSync(), TVEVSyncMode::vsmNoSync);
  rc.SetVSync(TVEVSyncMode::vsmSync);
  rc.CreateContext();
  // The new context already reports interval 1, which matches the stored vsmSync, so setting
  // vsmSync again below must make no driver call.
  EXPECT_EQ(rc.SwapInterval(), 1);  // EGL's default
  TVEGLCallLog log;
  rc.SetVSync(TVEVSyncMode::vsmSync);
  EXPECT_TRUE(log.Calls().empty());
  // Without an EGL surface there is no swap interval to change, so the rest of the case is skipped
  // rather than failed.
  if (!rc.RenderingContext()->HasSurface()) GTEST_SKIP() << "surfaceless context: no swap control";
  // Of these three calls, only the two that change the mode reach the driver; the repeated
  // vsmNoSync is dropped.
  rc.SetVSync(TVEVSyncMode::vsmNoSync);
  rc.SetVSync(TVEVSyncMode::vsmNoSync);
  rc.SetVSync(TVEVSyncMode::vsmSync);
  EXPECT_EQ(log.Calls(), (std::vector<std::string>{"eglSwapInterval(0)", "eglSwapInterval(1)"}));
  EXPECT_EQ(rc.SwapInterval(), 1);
  // This context shows no window, so it refuses to change the screen resolution.
  EXPECT_FALSE(rc.SetScreenResolution(800, 600, 32, 60));
}

// Answers of a driver, with single values replaced.
TVEGLQueries FakeDriver(std::string glsl, GLint maxTextureSize) {
  // Every string other than the GLSL version, vendor and renderer answers "2.1 Version", every
  // integer except the texture size answers 64, every extension is present and the version is 21.
  TVEGLQueries q;
  q.String = [glsl](GLenum name) -> std::string {
    switch (name) {
      case GL_SHADING_LANGUAGE_VERSION: return glsl;
      case GL_VENDOR: return "Vendor";
      case GL_RENDERER: return "Renderer";
      default: return "2.1 Version";
    }
  };
  q.Integer = [maxTextureSize](GLenum name) { return name == GL_MAX_TEXTURE_SIZE ? maxTextureSize : 64; };
  q.HasExtension = [](const char*) { return true; };
  q.Version = [] { return 21; };
  return q;
}

TEST_F(RenderContextTest, CheckExtensionsReportsEachLine) {
  TVEEGLRenderContext rc(0, nullptr);
  // The minimum GLSL version is 1.1 and the minimum texture width is 2048. "1.10 vendor" reads as
  // 1.1, "4.50" as 4.5 and the unparsable "n/a" as 0. A width of 1024 falls short, while 2048
  // meets the minimum exactly.
  const struct {
    const char* GLSL;
    GLint MaxTextureSize;
    bool Result;
    const char* Supported;
    const char* Unsupported;
  } cases[] = {
      {"1.10 vendor", 4096, true, "\tGLSL Version supported: 1.1 Minimum version: 1.1\r\n", nullptr},
      {"4.50", 1024, false, "\tGLSL Version supported: 4.5 Minimum version: 1.1\r\n",
       "\t1024 of at least 2048 pixel width per texture available\r\n"},
      {"n/a", 2048, false, "\t2048 of at least 2048 pixel width per texture available\r\n",
       "\tGLSL Version supported: 0 Minimum version: 1.1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.GLSL);
    // Assigning Queries makes CheckExtensions read these fake answers instead of asking the
    // current context.
    rc.Queries = FakeDriver(c.GLSL, c.MaxTextureSize);
    // A fresh capture for each row keeps log lines from earlier rows out.
    TLogCapture capture;
    std::string supported, unsupported, details;
    EXPECT_EQ(rc.CheckExtensions(supported, unsupported, details), c.Result);
    EXPECT_NE(supported.find(c.Supported), std::string::npos) << supported;
    EXPECT_NE(supported.find("\tOpenGL 2.1\r\n"), std::string::npos);
    if (c.Unsupported) {
      EXPECT_EQ(unsupported, c.Unsupported);
      std::string line = c.Unsupported;
      // Drops the leading tab and the trailing "\r\n" to get the text as it is logged: for
      // example, "\t1024 of ... available\r\n" becomes "1024 of ... available".
      line = line.substr(1, line.size() - 3);
      // Each unsupported line is also logged at level 3 under the bracketed category.
      EXPECT_TRUE(Contains(capture.Lines(), "3 [[Unsupported Extension]] " + line)) << line;
    } else {
      EXPECT_EQ(unsupported, "");
    }
    // The version detail has no trailing line break, unlike the vendor and renderer lines.
    EXPECT_EQ(details, "\tVendor: Vendor\r\n\tRenderer: Renderer\r\n\tVersion: 2.1 Version");
  }
  // A callback replaces the built-in list.
  rc.OnCheckExtensions = [](const TVERenderContext::TCheckCallback& check) { check(true, "\tmine\r\n"); };
  // With OnCheckExtensions set, only the callback's lines make up the supported list; the fake
  // driver's GLSL and texture lines no longer appear.
  std::string supported, unsupported, details;
  EXPECT_TRUE(rc.CheckExtensions(supported, unsupported, details));
  EXPECT_EQ(supported, "\tmine\r\n");
  // The fake renderer name "Renderer" does not count as a software renderer.
  EXPECT_FALSE(rc.IsSoftwareRenderer());
}

TEST_F(RenderContextTest, MissingOpenGLLibrariesRaise) {
  // A loader that answers false makes CreateContext fail before any context exists.
  TVERenderContext::SetOpenGLLoader([] { return false; });
  TVEEGLRenderContext rc(0, nullptr);
  TLogCapture capture;
  try {
    rc.CreateContext();
    ADD_FAILURE() << "no exception";
  } catch (const EOGLInitFailed& e) {
    EXPECT_STREQ(e.what(), "Could not load OpenGL");
  }
  // The failure is also logged at level 4 under the System category.
  EXPECT_TRUE(Contains(capture.Lines(), "4 [System] OpenGL inititialization failed: Could not load OpenGL"));
  EXPECT_FALSE(rc.HasContext());
  // The loader is a static setting, so it is reset here to keep later tests from running with the
  // failing one.
  TVERenderContext::SetOpenGLLoader(nullptr);
}

TEST(MainThreadWindow, InvokeNeedsTheWindow) {
  // A window of 0 counts as not assigned, so Invoke throws instead of running the callback.
  TQelScriptInvokation::SetMainThreadWindow(0);
  try {
    TQelScriptInvokation::Invoke([] {});
    ADD_FAILURE() << "no exception";
  } catch (const EQelInvokeException& e) {
    EXPECT_STREQ(e.what(), "Window handle of main thread not assigned.");
  }
  TQelScriptInvokation::SetMainThreadWindow(42);
  bool ran = false;
  // With a non-zero window the callback has run by the time Invoke returns.
  TQelScriptInvokation::Invoke([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(TQelScriptInvokation::MainThreadWindow(), 42u);
  // The window is a static setting, so it goes back to 0 for the other tests.
  TQelScriptInvokation::SetMainThreadWindow(0);
}

}  // namespace
}  // namespace vesk::test
