#pragma once
// A headless GL context for benchmarks, drawing into a colour renderbuffer of
// size x size pixels with a matching viewport. No display server is used.
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>

#include "Engine/renderer/VEEGLContext.h"

namespace vesk::bench {

class TOffscreenGL {
 public:
  explicit TOffscreenGL(int size) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    FContext = vesk::TVEEGLContext::CreateOffscreen();
    FContext->MakeCurrent();
    glGenFramebuffers(1, &FFramebuffer);
    glGenRenderbuffers(1, &FColor);
    glBindRenderbuffer(GL_RENDERBUFFER, FColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
    glBindFramebuffer(GL_FRAMEBUFFER, FFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FColor);
    glViewport(0, 0, size, size);
  }

 private:
  std::unique_ptr<vesk::TVEEGLContext> FContext;
  GLuint FFramebuffer = 0;
  GLuint FColor = 0;
};

}  // namespace vesk::bench
