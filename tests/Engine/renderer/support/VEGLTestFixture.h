#pragma once
// Headless OpenGL for tests: an offscreen EGL context made with no display
// server in reach, rendering into a small framebuffer object whose pixels the
// test reads back. Every GL test of the engine derives from GLTest.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/renderer/VEEGLContext.h"
#include "Engine/renderer/VEGL.h"

namespace vesk::test {

using TRGBA = std::array<std::uint8_t, 4>;

// A colour and depth framebuffer object of size x size pixels, bound through
// the render-state cache with a matching viewport, cleared to the clear
// colour and depth.
class TGLTestTarget {
 public:
  explicit TGLTestTarget(int size);
  ~TGLTestTarget();
  TGLTestTarget(const TGLTestTarget&) = delete;
  TGLTestTarget& operator=(const TGLTestTarget&) = delete;

  GLuint Framebuffer() const { return FFramebuffer; }
  int Size() const { return FSize; }
  // (x, y) from the lower left corner, as OpenGL counts.
  TRGBA ReadPixel(int x, int y) const;

 private:
  int FSize;
  GLuint FFramebuffer = 0;
  GLuint FColor = 0;
  GLuint FDepth = 0;
};

class GLTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 16;

  // Unsets DISPLAY and WAYLAND_DISPLAY first, so a test never leans on a
  // display server, then makes the context (fresh cache) with the state a
  // render context starts from (back faces culled among it) and the target.
  void SetUp() override;
  void TearDown() override;

  TRGBA ReadPixel(int x, int y) const { return FTarget->ReadPixel(x, y); }
  TVEEGLContext& Context() { return *FContext; }

  std::unique_ptr<TVEEGLContext> FContext;
  std::unique_ptr<TGLTestTarget> FTarget;
};

// "glName(a, b)" as TVEGLCallLog writes a call.
std::string GLCallText(const char* name, std::initializer_list<double> args);

// State as the context reports it.
GLint GetInteger(GLenum name);
std::array<GLint, 4> GetInteger4(GLenum name);
GLfloat GetFloat(GLenum name);
std::array<GLfloat, 4> GetFloat4(GLenum name);
bool GetBoolean(GLenum name);

// The cached values that are not what the context has ("matrix mode",
// "framebuffer", "colour"): asking the cache for the context's own value reaches the driver.
// Both must have been set through the cache before.
std::vector<std::string> StateCacheMismatches();

}  // namespace vesk::test
