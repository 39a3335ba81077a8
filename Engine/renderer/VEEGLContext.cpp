#include "Engine/renderer/VEEGLContext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>

#include "Engine/renderer/VEOpenGL.h"

namespace vesk {

namespace {

// The context that VERenderState's cache last described.
const void* gCachedContext = nullptr;

[[noreturn]] void Fail(const char* step) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "EGL: %s failed (error 0x%04X)", step,
                static_cast<unsigned>(eglGetError()));
  throw EOGLInitFailed(buf);
}

EGLDisplay OpenHeadlessDisplay() {
  // The surfaceless platform needs neither X11 nor a DRM device; llvmpipe runs there.
  if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                            nullptr);
    if (d != EGL_NO_DISPLAY) return d;
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

std::unique_ptr<TVEEGLContext> TVEEGLContext::CreateOffscreen() {
  std::unique_ptr<TVEEGLContext> ctx(new TVEEGLContext);
  EGLDisplay display = OpenHeadlessDisplay();
  if (display == EGL_NO_DISPLAY) Fail("eglGetDisplay");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) Fail("eglInitialize");
  ctx->FDisplay = display;
  if (!eglBindAPI(EGL_OPENGL_API)) Fail("eglBindAPI");

  const EGLint pbufferConfig[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_BIT,  EGL_RED_SIZE,     8,
                                  EGL_GREEN_SIZE,  8,                EGL_BLUE_SIZE,
                                  8,               EGL_ALPHA_SIZE,   8,
                                  EGL_DEPTH_SIZE,  24,               EGL_NONE};
  const EGLint anyConfig[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  bool pbuffer = eglChooseConfig(display, pbufferConfig, &config, 1, &count) && count > 0;
  if (!pbuffer) {
    if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context"))
      Fail("eglChooseConfig (no pbuffer, no surfaceless context)");
    if (!eglChooseConfig(display, anyConfig, &config, 1, &count) || count == 0)
      Fail("eglChooseConfig");
  }

  const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) Fail("eglCreateContext");
  ctx->FContext = context;

  if (pbuffer) {
    // Rendering goes to framebuffer objects; the pbuffer only gives the context a home.
    const EGLint surfaceAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface == EGL_NO_SURFACE) Fail("eglCreatePbufferSurface");
    ctx->FSurface = surface;
  }
  ctx->MakeCurrent();
  if (epoxy_gl_version() < 21) throw EOGLInitFailed("EGL: OpenGL 2.1 or newer is required");
  if (epoxy_is_desktop_gl() == 0) throw EOGLInitFailed("EGL: no desktop OpenGL context");
  return ctx;
}

TVEEGLContext::~TVEEGLContext() {
  EGLDisplay display = FDisplay;
  if (!display) return;
  if (eglGetCurrentContext() == FContext)
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (gCachedContext == this) gCachedContext = nullptr;
  if (FSurface) eglDestroySurface(display, FSurface);
  if (FContext) eglDestroyContext(display, FContext);
  // The display is shared by every context of the process (EGL hands out one
  // per platform), so it is not terminated here.
}

void TVEEGLContext::MakeCurrent() {
  if (!eglMakeCurrent(FDisplay, FSurface, FSurface, FContext)) Fail("eglMakeCurrent");
  if (gCachedContext != this) {
    VERenderState().Reset();
    gCachedContext = this;
  }
}

void TVEEGLContext::DoneCurrent() {
  eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool TVEEGLContext::IsCurrent() const { return FContext && eglGetCurrentContext() == FContext; }

std::string TVEEGLContext::Version() const {
  const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return v ? v : "";
}

}  // namespace vesk
