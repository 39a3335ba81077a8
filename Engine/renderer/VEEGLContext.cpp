#include "Engine/renderer/VEEGLContext.h"

#include "Engine/renderer/VEPrimitiveRenderer.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEOpenGL.h"

namespace vesk {

class TVEGLShareGroup {
 public:
  explicit TVEGLShareGroup(bool oneContext) : OneContext(oneContext) {}
  // The group of one context's own (unshared) objects.
  const bool OneContext;
  // Names freed while none of the group's contexts was current, deleted at
  // the group's next MakeCurrent.
  std::vector<std::pair<TVEGLObjectKind, GLuint>> Pending;
};

namespace {

void DeleteNow(TVEGLObjectKind kind, GLsizei count, const GLuint* ids) {
  switch (kind) {
    case TVEGLObjectKind::Buffer:
      glDeleteBuffers(count, ids);
      return;
    case TVEGLObjectKind::Texture:
      glDeleteTextures(count, ids);
      return;
    case TVEGLObjectKind::DisplayList:
      for (GLsizei i = 0; i < count; ++i) glDeleteLists(ids[i], 1);
      return;
    case TVEGLObjectKind::HandleObject:
      for (GLsizei i = 0; i < count; ++i) glDeleteObjectARB(ids[i]);
      return;
    case TVEGLObjectKind::Framebuffer: {
      // Deleting the bound framebuffer would bind 0 behind the cache, which
      // would then keep a name a later framebuffer may get again.
      GLint bound = 0;
      glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
      for (GLsizei i = 0; i < count; ++i)
        if (static_cast<GLuint>(bound) == ids[i]) VERenderState().BindFramebuffer(0);
      glDeleteFramebuffersEXT(count, ids);
      return;
    }
    case TVEGLObjectKind::Renderbuffer:
      glDeleteRenderbuffersEXT(count, ids);
      return;
  }
}

// Guards every group's pending names and the map below: a buffer may be freed
// on another thread than the one its context is current on.
std::mutex gShareGroupsLock;
struct TContextGroups {
  std::weak_ptr<TVEGLShareGroup> Shared, Own;
  const std::weak_ptr<TVEGLShareGroup>& For(TVEGLObjectKind kind) const {
    return kind == TVEGLObjectKind::Framebuffer ? Own : Shared;
  }
};
// The groups of each live context made here, by EGL context.
std::unordered_map<const void*, TContextGroups> gShareGroups;

// A weak pointer that never pointed anywhere, as opposed to one whose group ended.
bool NeverSet(const std::weak_ptr<TVEGLShareGroup>& group) {
  const std::weak_ptr<TVEGLShareGroup> none;
  return !group.owner_before(none) && !none.owner_before(group);
}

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

EGLDisplay OpenX11Display() {
  // Mesa opens the display named by DISPLAY for EGL_DEFAULT_DISPLAY, so the
  // engine needs no Xlib of its own.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_KHR_platform_x11") &&
      !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_x11"))
    return EGL_NO_DISPLAY;
  return eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, EGL_DEFAULT_DISPLAY, nullptr);
}

}  // namespace

std::unique_ptr<TVEEGLContext> TVEEGLContext::Create(const TVEEGLPixelFormat& format,
                                                     std::uintptr_t window,
                                                     const TVEEGLContext* share) {
  if (window == 0 && !share) return CreateOffscreen();
  if (share && share->FWindow != (window != 0))
    throw EOGLInitFailed("EGL: a shared context must be of its parent's kind");
  if (window == 0) {
    // Offscreen sharing: same display and config as the parent.
    std::unique_ptr<TVEEGLContext> ctx(new TVEEGLContext);
    ctx->FDisplay = share->FDisplay;
    ctx->FConfig = share->FConfig;
    const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    if (!eglBindAPI(EGL_OPENGL_API)) Fail("eglBindAPI");
    ctx->FContext = eglCreateContext(share->FDisplay, share->FConfig, share->FContext, contextAttribs);
    if (ctx->FContext == EGL_NO_CONTEXT) Fail("eglCreateContext (shared)");
    ctx->JoinShareGroup(share);
    if (share->FSurface) {
      const EGLint surfaceAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
      ctx->FSurface = eglCreatePbufferSurface(share->FDisplay, share->FConfig, surfaceAttribs);
      if (ctx->FSurface == EGL_NO_SURFACE) Fail("eglCreatePbufferSurface");
    }
    return ctx;
  }

  std::unique_ptr<TVEEGLContext> ctx(new TVEEGLContext);
  ctx->FWindow = true;
  EGLDisplay display = share ? share->FDisplay : OpenX11Display();
  if (display == EGL_NO_DISPLAY) Fail("eglGetPlatformDisplay (X11)");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) Fail("eglInitialize (X11)");
  ctx->FDisplay = display;
  if (!eglBindAPI(EGL_OPENGL_API)) Fail("eglBindAPI");

  const int bits = format.ColorBits;
  const EGLint red = bits <= 16 ? 5 : 8, green = bits <= 16 ? 6 : 8, blue = bits <= 16 ? 5 : 8;
  const EGLint alpha = bits >= 32 ? 8 : 0;
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                  EGL_RED_SIZE, red, EGL_GREEN_SIZE, green, EGL_BLUE_SIZE, blue,
                                  EGL_ALPHA_SIZE, alpha, EGL_DEPTH_SIZE, format.DepthBits,
                                  EGL_STENCIL_SIZE, format.StencilBits, EGL_NONE};
  EGLConfig config = share ? share->FConfig : nullptr;
  EGLint count = 0;
  if (!config && (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count == 0))
    Fail("eglChooseConfig (window)");
  ctx->FConfig = config;

  const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  ctx->FContext = eglCreateContext(display, config, share ? share->FContext : EGL_NO_CONTEXT,
                                   contextAttribs);
  if (ctx->FContext == EGL_NO_CONTEXT) Fail("eglCreateContext");
  ctx->JoinShareGroup(share);

  const EGLint surfaceAttribs[] = {EGL_RENDER_BUFFER,
                                   format.DoubleBuffered ? EGL_BACK_BUFFER : EGL_SINGLE_BUFFER, EGL_NONE};
  EGLNativeWindowType native = static_cast<EGLNativeWindowType>(window);
  ctx->FSurface = eglCreateWindowSurface(display, config, native, surfaceAttribs);
  if (ctx->FSurface == EGL_NO_SURFACE) Fail("eglCreateWindowSurface");
  return ctx;
}

bool TVEEGLContext::SwapBuffers() {
  if (!FWindow || !FSurface) return false;
  return eglSwapBuffers(FDisplay, FSurface) == EGL_TRUE;
}

bool TVEEGLContext::SetSwapInterval(int interval) {
  VEGLRecordCall("eglSwapInterval", {double(interval)});
  return eglSwapInterval(FDisplay, interval) == EGL_TRUE;
}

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
  ctx->FConfig = config;
  ctx->JoinShareGroup(nullptr);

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
  if (FContext) {
    {
      const std::lock_guard lock(gShareGroupsLock);
      gShareGroups.erase(FContext);
    }
    GetFullScreenQuad().ForgetContext(FContext);
    eglDestroyContext(display, FContext);
  }
  // The display is shared by every context of the process (EGL hands out one
  // per platform), so it is not terminated here.
}

void TVEEGLContext::JoinShareGroup(const TVEEGLContext* share) {
  FShareGroup = share && share->FShareGroup ? share->FShareGroup : std::make_shared<TVEGLShareGroup>(false);
  FOwnGroup = std::make_shared<TVEGLShareGroup>(true);
  const std::lock_guard lock(gShareGroupsLock);
  gShareGroups[FContext] = {FShareGroup, FOwnGroup};
}

void TVEEGLContext::MakeCurrent() {
  if (!eglMakeCurrent(FDisplay, FSurface, FSurface, FContext)) Fail("eglMakeCurrent");
  // Before the pending names go: a framebuffer's deletion unbinds it through the cache.
  if (gCachedContext != this) {
    VERenderState().Reset();
    gCachedContext = this;
  }
  std::vector<std::pair<TVEGLObjectKind, GLuint>> pending;
  {
    const std::lock_guard lock(gShareGroupsLock);
    for (TVEGLShareGroup* group : {FShareGroup.get(), FOwnGroup.get()}) {
      if (!group) continue;
      pending.insert(pending.end(), group->Pending.begin(), group->Pending.end());
      group->Pending.clear();
    }
  }
  for (const auto& [kind, id] : pending) DeleteNow(kind, 1, &id);
}

void TVEEGLContext::DoneCurrent() {
  eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool TVEEGLContext::IsCurrent() const { return FContext && eglGetCurrentContext() == FContext; }

bool TVEEGLContext::AnyCurrent() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }

std::weak_ptr<TVEGLShareGroup> TVEEGLContext::CurrentGroup(TVEGLObjectKind kind) {
  const EGLContext current = eglGetCurrentContext();
  if (current == EGL_NO_CONTEXT) return {};
  const std::lock_guard lock(gShareGroupsLock);
  const auto it = gShareGroups.find(current);
  return it == gShareGroups.end() ? std::weak_ptr<TVEGLShareGroup>() : it->second.For(kind);
}

void TVEEGLContext::DeleteObjects(const std::weak_ptr<TVEGLShareGroup>& group, TVEGLObjectKind kind,
                                  std::uint32_t count, const std::uint32_t* ids) {
  if (count == 0) return;
  if (NeverSet(group)) {
    if (AnyCurrent()) DeleteNow(kind, static_cast<GLsizei>(count), ids);
    return;
  }
  // A group whose contexts ended took its names with it.
  const std::shared_ptr<TVEGLShareGroup> owner = group.lock();
  if (!owner) return;
  // A framebuffer recorded with a share group cannot tell which context it
  // belongs to; its name stays until that context ends.
  if (kind == TVEGLObjectKind::Framebuffer && !owner->OneContext) return;
  {
    const std::lock_guard lock(gShareGroupsLock);
    const auto it = gShareGroups.find(eglGetCurrentContext());
    // Groups are never shared between kinds: a name's group is the current
    // context's own or shared one exactly when it belongs here.
    const bool own = it != gShareGroups.end() &&
                     (it->second.Shared.lock() == owner || it->second.Own.lock() == owner);
    if (!own) {
      for (std::uint32_t i = 0; i < count; ++i) owner->Pending.emplace_back(kind, ids[i]);
      return;
    }
  }
  DeleteNow(kind, static_cast<GLsizei>(count), ids);
}

std::string TVEEGLContext::Version() const {
  const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return v ? v : "";
}

}  // namespace vesk
