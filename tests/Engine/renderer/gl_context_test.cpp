/*
 * Checks the fixture's offscreen GL context: a clear reads back exact bytes, fixed-function
 * immediate-mode drawing works, and a second context makes the render-state cache send its calls
 * again.
 */
#include <cstdlib>
#include <string>

#include "Engine/renderer/VEOpenGL.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

using GLContextTest = GLTest;

TEST_F(GLContextTest, ClearsTheFramebufferAndReadsExactlyThatBack) {
  // The test needs DISPLAY to be unset, so the context it checks cannot be using an X display.
  ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
  // A green of 128/255 converts back to exactly byte 128, so the readback can be compared for
  // equality.
  glClearColor(1.0f, 128.0f / 255.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(ReadPixel(0, 0), (TRGBA{255, 128, 0, 255}));
  EXPECT_EQ(ReadPixel(kSize - 1, kSize - 1), (TRGBA{255, 128, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLContextTest, IsACompatibilityContextThatDrawsFixedFunction) {
  EXPECT_GE(epoxy_gl_version(), 21) << Context().Version();
  // Immediate mode with the current colour: only a compatibility profile draws this.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  VERenderState().SetColor3f(0.0f, 1.0f, 0.0f);
  // The quad spans clip-space x from -1 to 0, so it fills only the left half of the framebuffer.
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(0, -1);
  glVertex2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Column 2 lies in the green left half; column kSize-2 lies in the right half and keeps the
  // black clear colour.
  EXPECT_EQ(ReadPixel(2, 8), (TRGBA{0, 255, 0, 255}));
  EXPECT_EQ(ReadPixel(kSize - 2, 8), (TRGBA{0, 0, 0, 255}));
}

TEST_F(GLContextTest, ASecondContextStartsWithAnUnknownCache) {
  VERenderState().SetDepthMask(false);
  EXPECT_FALSE(GetBoolean(GL_DEPTH_WRITEMASK));
  auto second = TVEEGLContext::CreateOffscreen();
  ASSERT_TRUE(second->IsCurrent());
  // The new context still writes depth; the cache must not believe otherwise.
  TVEGLCallLog log;
  VERenderState().SetDepthMask(false);
  // The same request as before the switch reaches the driver again, so no cached value carried
  // over to the new context.
  EXPECT_EQ(log.Calls(), std::vector<std::string>{"glDepthMask(0)"});
  EXPECT_FALSE(GetBoolean(GL_DEPTH_WRITEMASK));
  // Destroy the second context and make the fixture's context current again for later tests.
  second.reset();
  Context().MakeCurrent();
}

}  // namespace
}  // namespace vesk::test
