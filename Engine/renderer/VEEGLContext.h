#pragma once
// The engine's platform OpenGL context: EGL, with a compatibility profile (the
// engine uses fixed-function state, immediate mode and display lists). The
// offscreen form needs no display server: Mesa's surfaceless platform with a
// small pbuffer, or no surface at all where pbuffers are missing.
#include <cstdint>
#include <memory>
#include <string>

#include "Engine/foundation/util/VEException.h"

namespace vesk {

// No usable OpenGL context could be made.
class EOGLInitFailed : public EVEException {
 public:
  using EVEException::EVEException;
};

// The pixel format a context asks for; EGL picks the closest config that has
// at least these sizes.
// The contexts that share one set of objects (a context and those made with it
// as their share); the group ends with the last of them, and their objects with it.
// Framebuffers are not shared: each context also has a group of its own for them.
class TVEGLShareGroup;

// The kinds of GL object whose deletion may wait for their share group.
enum class TVEGLObjectKind : std::uint8_t {
  Buffer,
  Texture,
  DisplayList,   // one list per name
  HandleObject,  // a shader or program object (glDeleteObjectARB)
  Framebuffer,
  Renderbuffer,
};

struct TVEEGLPixelFormat {
  int ColorBits = 32;  // 32: RGBA8, 24: RGB8, 16: RGB565
  int DepthBits = 24;
  int StencilBits = 0;
  bool DoubleBuffered = true;
};

class TVEEGLContext {
 public:
  // Throws EOGLInitFailed with the failing step in its message.
  static std::unique_ptr<TVEEGLContext> CreateOffscreen();
  // On a native X11 window (the X server named by DISPLAY), or offscreen when
  // window is 0. A share context gives the new one its display lists, textures
  // and buffers; it must be of the same kind (window or offscreen).
  static std::unique_ptr<TVEEGLContext> Create(const TVEEGLPixelFormat& format, std::uintptr_t window,
                                               const TVEEGLContext* share = nullptr);
  ~TVEEGLContext();
  TVEEGLContext(const TVEEGLContext&) = delete;
  TVEEGLContext& operator=(const TVEEGLContext&) = delete;

  // Makes this context current on the calling thread. Switching from another
  // context forgets every cached render state: values cached for one context
  // say nothing about another.
  void MakeCurrent();
  void DoneCurrent();
  bool IsCurrent() const;
  // Whether any GL context is current on the calling thread: without one a GL
  // call aborts the process (libepoxy), so work that may run outside a frame
  // asks first.
  static bool AnyCurrent();
  // The share group of the current context; empty without one, or when the
  // current context was not made here.
  static std::weak_ptr<TVEGLShareGroup> CurrentShareGroup() { return CurrentGroup(TVEGLObjectKind::Buffer); }
  // Where an object of kind made now belongs: the current context's share
  // group, or for a framebuffer the current context alone.
  static std::weak_ptr<TVEGLShareGroup> CurrentGroup(TVEGLObjectKind kind);
  // Deletes objects of one kind made in group (CurrentGroup(kind) when they
  // were made, or CurrentGroup(Framebuffer) for what must go with a
  // framebuffer). They go at once only while a context of that group is
  // current: a name means another object in any other group, or, for a
  // framebuffer, in any other context. Otherwise a group that still lives gets them at the
  // next MakeCurrent of one of its contexts (with none current a GL call would
  // abort), and an ended group took them with it. Names of no known group
  // (made in a context from elsewhere) go in whatever context is current.
  static void DeleteObjects(const std::weak_ptr<TVEGLShareGroup>& group, TVEGLObjectKind kind,
                            std::uint32_t count, const std::uint32_t* ids);
  static void DeleteObject(const std::weak_ptr<TVEGLShareGroup>& group, TVEGLObjectKind kind,
                           std::uint32_t id) {
    if (id != 0) DeleteObjects(group, kind, 1, &id);
  }

  // GL_VERSION of the context.
  std::string Version() const;

  bool HasSurface() const { return FSurface != nullptr; }
  bool IsWindow() const { return FWindow; }
  // Presents the back buffer of a window; false offscreen or on failure.
  bool SwapBuffers();
  // eglSwapInterval on this context's surface (recorded as a driver call).
  bool SetSwapInterval(int interval);

 private:
  TVEEGLContext() = default;
  void JoinShareGroup(const TVEEGLContext* share);
  std::shared_ptr<TVEGLShareGroup> FShareGroup;
  std::shared_ptr<TVEGLShareGroup> FOwnGroup;  // this context's framebuffers
  void* FDisplay = nullptr;
  void* FContext = nullptr;
  void* FSurface = nullptr;
  void* FConfig = nullptr;
  bool FWindow = false;
};

}  // namespace vesk
