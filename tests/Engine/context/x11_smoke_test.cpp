// Opens the render context on a real X11 window (run under xvfb-run), draws
// a frame and reads the clear colour back.
#include <gtest/gtest.h>

#include <array>

#include "Engine/context/VERenderContext.h"
// Last: Xlib defines macros (None, Bool, Status) that clash with gtest's names.
#include <X11/Xlib.h>

namespace vesk {
namespace {

TEST(X11RenderContext, DrawsAFrameOnAWindow) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "no X server reachable (DISPLAY unset or refused); CI runs this under xvfb-run";
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 32, 24, 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  {
    TVEEGLRenderContext rc(window, nullptr);
    rc.CreateContext();
    ASSERT_TRUE(rc.RenderingContext()->IsWindow());
    rc.Resize(32, 24);
    rc.SetVSync(TVEVSyncMode::vsmNoSync);
    bool drawn = false;
    rc.OnRender = [&](TVERenderContext& self, TVEPerfTimer*) {
      glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
      self.ClearScreen();
      drawn = true;
    };
    rc.Render();
    EXPECT_TRUE(drawn);
    std::array<unsigned char, 4> pixel{};
    glReadBuffer(GL_BACK);
    glReadPixels(16, 12, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel, (std::array<unsigned char, 4>{0, 255, 0, 255}));
    rc.SwapBuffer();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

}  // namespace
}  // namespace vesk
