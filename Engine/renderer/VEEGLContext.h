#pragma once
// The engine's platform OpenGL context: EGL, with a compatibility profile (the
// engine uses fixed-function state, immediate mode and display lists). The
// offscreen form needs no display server: Mesa's surfaceless platform with a
// small pbuffer, or no surface at all where pbuffers are missing.
#include <memory>
#include <string>

#include "Engine/util/VEException.h"

namespace vesk {

// No usable OpenGL context could be made.
class EOGLInitFailed : public EVEException {
 public:
  using EVEException::EVEException;
};

class TVEEGLContext {
 public:
  // Throws EOGLInitFailed with the failing step in its message.
  static std::unique_ptr<TVEEGLContext> CreateOffscreen();
  ~TVEEGLContext();
  TVEEGLContext(const TVEEGLContext&) = delete;
  TVEEGLContext& operator=(const TVEEGLContext&) = delete;

  // Makes this context current on the calling thread. Switching from another
  // context forgets every cached render state: values cached for one context
  // say nothing about another.
  void MakeCurrent();
  void DoneCurrent();
  bool IsCurrent() const;

  // GL_VERSION of the context.
  std::string Version() const;

 private:
  TVEEGLContext() = default;
  void* FDisplay = nullptr;
  void* FContext = nullptr;
  void* FSurface = nullptr;
};

}  // namespace vesk
