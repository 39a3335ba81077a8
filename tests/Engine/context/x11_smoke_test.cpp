// Opens the render context on a real X11 window (run under xvfb-run), draws
// a frame and reads the clear colour back; changes the display mode of the
// virtual server and restores it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "Engine/context/VERenderContext.h"
// Last: Xlib defines macros (None, Bool, Status) that clash with gtest's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace vesk {
namespace {

// Skips instead of failing when XOpenDisplay reaches no server.
TEST(X11RenderContext, DrawsAFrameOnAWindow) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "no X server reachable (DISPLAY unset or refused); CI runs this under xvfb-run";
  // Creates a 32x24 window on the root with no border; mapping it and calling XSync make the
  // server create and map it before EGL binds to it.
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 32, 24, 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  {
    // The context lives in this scope so it is destroyed before the window it draws to.
    TVEEGLRenderContext rc(window, nullptr);
    rc.CreateContext();
    // A non-zero window handle gives a window surface, unlike the offscreen cases.
    ASSERT_TRUE(rc.RenderingContext()->IsWindow());
    rc.Resize(32, 24);
    // With vsync off, the swap below does not wait for a refresh.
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
    // The back buffer is read before SwapBuffer, since its contents after a swap are not defined;
    // (16, 12) is the centre of the 32x24 window.
    glReadBuffer(GL_BACK);
    glReadPixels(16, 12, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel, (std::array<unsigned char, 4>{0, 255, 0, 255}));
    rc.SwapBuffer();
    // The swap and the read must leave no GL error behind.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  // The window outlives the context, which was destroyed at the end of the scope above.
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

// The virtual server's one output with two added 800x600 modes, 60 Hz listed
// before 75 Hz. Whatever a case does, the teardown puts back the mode and the
// screen size the server started with and removes the added modes.
class X11DisplayMode : public ::testing::Test {
 protected:
  void SetUp() override {
    FDisplay = XOpenDisplay(nullptr);
    if (!FDisplay) GTEST_SKIP() << "no X server reachable (DISPLAY unset or refused); CI runs this under xvfb-run";
    FRoot = DefaultRootWindow(FDisplay);
    // The output, CRTC and mode calls below need RandR 1.2, so a server reporting 1.0 or 1.1 is
    // skipped.
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(FDisplay, &eventBase, &errorBase) || !XRRQueryVersion(FDisplay, &major, &minor) ||
        (major == 1 && minor < 2))
      GTEST_SKIP() << "no RandR 1.2";
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(FDisplay, FRoot);
    ASSERT_NE(res, nullptr);
    ASSERT_GE(res->noutput, 1);
    // Only the first output is used; the check below confirms it is the only one.
    FOutput = res->outputs[0];
    XRROutputInfo* oi = XRRGetOutputInfo(FDisplay, res, FOutput);
    // Only a virtual server's display is changed: Xvfb has one output, "screen".
    const bool virtualServer = res->noutput == 1 && oi && std::string(oi->name, oi->nameLen) == "screen";
    // A CRTC of 0 means the output drives none, so there is no mode to change.
    FCrtc = oi ? oi->crtc : 0;
    if (oi) XRRFreeOutputInfo(oi);
    XRRFreeScreenResources(res);
    if (!virtualServer || FCrtc == 0) {
      // Closing the display and clearing FDisplay make TearDown return early without touching
      // anything.
      XCloseDisplay(FDisplay);
      FDisplay = nullptr;
      GTEST_SKIP() << "not a virtual X server: its display mode is left alone";
    }
    // The starting mode and root size are kept for TearDown and for the restore checks.
    FOriginal = CrtcMode();
    FOriginalSize = ScreenSize();
    // Both modes share the 800x600 size and the horizontal timing; only the dot clock and the
    // vertical total differ, and these set the refresh rate.
    F60 = AddMode("vx-800x600-60", 40000000, 1056, 628);  // 60.3 Hz
    F75 = AddMode("vx-800x600-75", 49500000, 1056, 625);  // 75.0 Hz
  }

  void TearDown() override {
    if (!FDisplay) return;
    // A zero size asks the code under test to restore whatever it changed, as the cases themselves
    // do; a case that stopped midway may have left a changed mode.
    TVEEGLRenderContext::ChangeScreenResolution(0, 0, 0, 0, 0);
    // Should the restore under test have failed, put it back by hand.
    if (CrtcMode() != FOriginal || ScreenSize() != FOriginalSize) {
      XRRScreenResources* res = XRRGetScreenResourcesCurrent(FDisplay, FRoot);
      // The physical size in millimetres is passed as it is now, so only the pixel size changes.
      XRRSetScreenSize(FDisplay, FRoot, FOriginalSize.first, FOriginalSize.second, DisplayWidthMM(FDisplay, 0),
                       DisplayHeightMM(FDisplay, 0));
      XRRSetCrtcConfig(FDisplay, res, FCrtc, CurrentTime, 0, 0, FOriginal, RR_Rotate_0, &FOutput, 1);
      XRRFreeScreenResources(res);
    }
    // Each added mode is removed from the output before it is destroyed; a mode of 0 was never
    // created and is skipped.
    for (RRMode mode : {F60, F75}) {
      if (mode == 0) continue;
      XRRDeleteOutputMode(FDisplay, FOutput, mode);
      XRRDestroyMode(FDisplay, mode);
    }
    XCloseDisplay(FDisplay);
  }

  // Builds an 800x600 mode with the given dot clock and totals, creates it on the root window and
  // adds it to the output.
  RRMode AddMode(const char* name, unsigned long clock, unsigned hTotal, unsigned vTotal) {
    XRRModeInfo info;
    // Zeroing first leaves every field not set below, such as the flags and id, at 0.
    std::memset(&info, 0, sizeof info);
    std::string text = name;
    // info.name points into text, which stays alive through the XRRCreateMode call that reads it.
    info.name = text.data();
    info.nameLength = static_cast<unsigned>(text.size());
    info.width = 800;
    info.height = 600;
    info.dotClock = clock;
    info.hSyncStart = 840;
    info.hSyncEnd = 968;
    info.hTotal = hTotal;
    info.vSyncStart = 601;
    info.vSyncEnd = 605;
    info.vTotal = vTotal;
    const RRMode mode = XRRCreateMode(FDisplay, FRoot, &info);
    XRRAddOutputMode(FDisplay, FOutput, mode);
    // XSync makes the server process the new mode before the test asks for it.
    XSync(FDisplay, False);
    return mode;
  }

  // Reads the CRTC's current mode from the server on each call, and gives 0 if the CRTC info
  // cannot be fetched.
  RRMode CrtcMode() {
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(FDisplay, FRoot);
    XRRCrtcInfo* ci = XRRGetCrtcInfo(FDisplay, res, FCrtc);
    const RRMode mode = ci ? ci->mode : 0;
    if (ci) XRRFreeCrtcInfo(ci);
    XRRFreeScreenResources(res);
    return mode;
  }

  // The root window's size: Xlib's cached screen size lags behind a change.
  std::pair<int, int> ScreenSize() {
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // XGetGeometry asks the server directly, so the size reflects a change made just before.
    XGetGeometry(FDisplay, FRoot, &root, &x, &y, &width, &height, &border, &depth);
    return {static_cast<int>(width), static_cast<int>(height)};
  }

  Display* FDisplay = nullptr;
  Window FRoot = 0;
  RROutput FOutput = 0;
  RRCrtc FCrtc = 0;
  // F60 and F75 are the modes AddMode created; FOriginal is the mode the CRTC had at SetUp.
  RRMode FOriginal = 0, F60 = 0, F75 = 0;
  std::pair<int, int> FOriginalSize;
};

TEST_F(X11DisplayMode, ChangesToTheFirstFittingModeAndRestoresTheFirst) {
  // The case must start from a mode other than the 60 Hz one, or a change to it could not be told
  // apart from no change.
  ASSERT_NE(FOriginal, F60);
  const std::pair<int, int> small{800, 600};
  // Depths 32, 24 and 0 are all accepted here, and a rate of 0 takes the first listed fitting
  // mode, F60.
  const struct {
    std::uint32_t Bpp, Hz;
    RRMode* Expected;
  } rows[] = {
      {32, 75, &F75},
      {24, 60, &F60},
      {32, 0, &F60},  // any rate: the first listed
      {0, 75, &F75},
  };
  for (const auto& r : rows) {
    // Each row changes from the previous row's mode, not from the original, and the screen size
    // still ends up at 800x600.
    EXPECT_TRUE(TVEEGLRenderContext::ChangeScreenResolution(0, 800, 600, r.Bpp, r.Hz)) << r.Bpp << " " << r.Hz;
    EXPECT_EQ(CrtcMode(), *r.Expected) << r.Bpp << " " << r.Hz;
    EXPECT_EQ(ScreenSize(), small);
  }
  // The first restore returns to FOriginal and the starting size; the second finds nothing to undo
  // and still answers true.
  EXPECT_TRUE(TVEEGLRenderContext::ChangeScreenResolution(0, 0, 0, 0, 0));
  EXPECT_EQ(CrtcMode(), FOriginal);
  EXPECT_EQ(ScreenSize(), FOriginalSize);
  EXPECT_TRUE(TVEEGLRenderContext::ChangeScreenResolution(0, 0, 0, 0, 0)) << "nothing left to restore";
  EXPECT_EQ(CrtcMode(), FOriginal);
}

TEST_F(X11DisplayMode, WithoutAFittingModeAnswersFalseAndKeepsTheMode) {
  // Picks a depth other than the server's default, 24 if the default is 16 and 16 otherwise, so
  // that no mode matches it.
  const std::uint32_t otherDepth = DefaultDepth(FDisplay, 0) == 16 ? 24 : 16;
  const struct {
    std::uint32_t W, H, Bpp, Hz;
  } rows[] = {
      {800, 600, 32, 50},
      {800, 600, otherDepth, 60},
      {1024, 768, 32, 60},
      {600, 800, 32, 60},
  };
  // The rows miss on the rate (50 Hz is neither 60 nor 75), on the depth, on the size, and on a
  // swapped width and height.
  for (const auto& r : rows) {
    EXPECT_FALSE(TVEEGLRenderContext::ChangeScreenResolution(0, r.W, r.H, r.Bpp, r.Hz))
        << r.W << "x" << r.H << " " << r.Bpp << " " << r.Hz;
    // A failed request leaves the CRTC on its original mode.
    EXPECT_EQ(CrtcMode(), FOriginal);
  }
}

TEST_F(X11DisplayMode, AWindowsContextChangesTheOutputShowingIt) {
  // The window sits on the only output, so a context for this window changes that output's mode.
  const Window window = XCreateSimpleWindow(FDisplay, FRoot, 10, 10, 32, 24, 0, 0, 0);
  XMapWindow(FDisplay, window);
  XSync(FDisplay, False);
  {
    TVEEGLRenderContext rc(window, nullptr);
    // No CreateContext call is needed before SetScreenResolution; 60 Hz selects F60.
    EXPECT_TRUE(rc.SetScreenResolution(800, 600, 32, 60));
    EXPECT_EQ(CrtcMode(), F60);
    // Zeros restore the original mode and size, as the static call does.
    EXPECT_TRUE(rc.SetScreenResolution(0, 0, 0, 0));
    EXPECT_EQ(CrtcMode(), FOriginal);
    EXPECT_EQ(ScreenSize(), FOriginalSize);
  }
  {
    TVEEGLRenderContext offscreen(0, nullptr);  // shows nothing: leaves every output alone
    // The offscreen context answers false and the output keeps its original mode.
    EXPECT_FALSE(offscreen.SetScreenResolution(800, 600, 32, 60));
    EXPECT_EQ(CrtcMode(), FOriginal);
  }
  XDestroyWindow(FDisplay, window);
  XSync(FDisplay, False);
}

}  // namespace
}  // namespace vesk
