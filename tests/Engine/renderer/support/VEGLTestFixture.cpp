/*
 * Builds the headless GL support for the tests. GLTest::SetUp makes an offscreen EGL context,
 * gives it the engine's start state, and then builds a TGLTestTarget. That target's constructor
 * makes colour and depth renderbuffers, attaches them to a framebuffer bound through the
 * render-state cache, sets the viewport and clears. TearDown destroys the target before it
 * releases the context, because the target's GL deletes need a current context. The free helpers
 * read state straight from the driver. StateCacheMismatches sets each driver value back into the
 * cache and records the cases where the cache still issues a GL call.
 */
#include "VEGLTestFixture.h"

#include <cstdio>
#include <cstdlib>

#include "Engine/renderer/VEOpenGL.h"

namespace vesk::test {

TGLTestTarget::TGLTestTarget(int size) : FSize(size) {
  glGenRenderbuffers(1, &FColor);
  glBindRenderbuffer(GL_RENDERBUFFER, FColor);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
  glGenRenderbuffers(1, &FDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, FDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size, size);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &FFramebuffer);
  // Binding through the cache, not with a raw glBindFramebuffer, keeps the cached binding equal to
  // the driver's, which StateCacheMismatches later checks.
  VERenderState().BindFramebuffer(FFramebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FColor);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, FDepth);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // ADD_FAILURE is not fatal, so construction goes on with an incomplete framebuffer.
  if (status != GL_FRAMEBUFFER_COMPLETE)
    ADD_FAILURE() << "test framebuffer incomplete: 0x" << std::hex << status;
  VERenderState().SetViewportSize(size, size);
  // Fresh storage holds anything: start as a program's first frame does,
  // from cleared colour and depth (the depth test is on).
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TGLTestTarget::~TGLTestTarget() {
  // Going back to 0 through the cache first means the cache never names a framebuffer id that is
  // about to be deleted.
  VERenderState().BindFramebuffer(0);
  glDeleteFramebuffers(1, &FFramebuffer);
  glDeleteRenderbuffers(1, &FColor);
  glDeleteRenderbuffers(1, &FDepth);
}

TRGBA TGLTestTarget::ReadPixel(int x, int y) const {
  TRGBA pixel{};
  // Sets the pack alignment explicitly, so the one-pixel read does not depend on whatever
  // alignment earlier code left.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return pixel;
}

void GLTest::SetUp() {
  // unsetenv changes the whole test process's environment, so the tests that run after this one
  // see no display either.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  try {
    FContext = TVEEGLContext::CreateOffscreen();
  } catch (const EOGLInitFailed& e) {
    // FAIL() returns from SetUp, and gtest still runs TearDown, where FContext may be null and
    // FTarget was never made.
    FAIL() << e.what();
  }
  VESetContextStartState();
  FTarget = std::make_unique<TGLTestTarget>(kSize);
}

void GLTest::TearDown() {
  FTarget.reset();
  if (FContext) {
    FContext->DoneCurrent();
    FContext.reset();
  }
}

// GLCallText("glColor4f", {1, 0.5, 0, 1}) gives "glColor4f(1, 0.5, 0, 1)". %g drops trailing zeros
// and uses exponent form for large values, such as 1e+07. With no args the result is
// "glColor4f()".
std::string GLCallText(const char* name, std::initializer_list<double> args) {
  std::string s = std::string(name) + "(";
  bool first = true;
  for (double a : args) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", a);
    s += (first ? "" : ", ") + std::string(buf);
    first = false;
  }
  return s + ")";
}

GLint GetInteger(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

std::array<GLint, 4> GetInteger4(GLenum name) {
  std::array<GLint, 4> v{};
  glGetIntegerv(name, v.data());
  return v;
}

GLfloat GetFloat(GLenum name) {
  GLfloat v = 0;
  glGetFloatv(name, &v);
  return v;
}

std::array<GLfloat, 4> GetFloat4(GLenum name) {
  std::array<GLfloat, 4> v{};
  glGetFloatv(name, v.data());
  return v;
}

bool GetBoolean(GLenum name) {
  GLboolean v = GL_FALSE;
  glGetBooleanv(name, &v);
  return v == GL_TRUE;
}

std::vector<std::string> StateCacheMismatches() {
  TVERenderState& state = VERenderState();
  std::vector<std::string> mismatches;
  // The log lives only while set() runs. If the cache forwards any call after being handed the
  // driver's own value, its cached value differed, and the name is recorded.
  const auto check = [&](const char* what, auto&& set) {
    TVEGLCallLog log;
    set();
    if (!log.Calls().empty()) mismatches.push_back(what);
  };
  check("matrix mode", [&] { state.SetMatrixMode(static_cast<GLenum>(GetInteger(GL_MATRIX_MODE))); });
  check("framebuffer", [&] { state.BindFramebuffer(static_cast<GLuint>(GetInteger(GL_FRAMEBUFFER_BINDING))); });
  check("colour", [&] {
    const auto c = GetFloat4(GL_CURRENT_COLOR);
    state.SetColor4f(c[0], c[1], c[2], c[3]);
  });
  return mismatches;
}

}  // namespace vesk::test
