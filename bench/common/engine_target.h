#pragma once
// The preview's set-up for engine benchmarks: a headless render context with
// its engine data, drawing into a small framebuffer object of its own.
#include <cstdlib>
#include <memory>

#include "Engine/engine/VEEngineData.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/renderer/VERenderContext.h"
#include "Engine/util/VETimers.h"

namespace vesk::bench {

struct TEngineTarget {
  explicit TEngineTarget(int size) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    Engine = std::make_unique<TVEEngineData>(&Context, true);
    Context.CreateContext();
    Context.Resize(size, size);
    glGenFramebuffers(1, &Framebuffer);
    glGenRenderbuffers(1, &Color);
    glBindRenderbuffer(GL_RENDERBUFFER, Color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
    glGenRenderbuffers(1, &Depth);
    glBindRenderbuffer(GL_RENDERBUFFER, Depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size, size);
    VERenderState().BindFramebuffer(Framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, Color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, Depth);
  }
  ~TEngineTarget() {
    Engine.reset();
    VERenderState().BindFramebuffer(0);
    glDeleteRenderbuffers(1, &Depth);
    glDeleteRenderbuffers(1, &Color);
    glDeleteFramebuffers(1, &Framebuffer);
    Context.FreeContext();
  }
  TEngineTarget(const TEngineTarget&) = delete;
  TEngineTarget& operator=(const TEngineTarget&) = delete;

  std::unique_ptr<TVEPerfTimer> Timer = CreateEngineTimer();
  TVEEGLRenderContext Context{0, Timer.get()};
  std::unique_ptr<TVEEngineData> Engine;
  GLuint Framebuffer = 0, Color = 0, Depth = 0;
};

}  // namespace vesk::bench
