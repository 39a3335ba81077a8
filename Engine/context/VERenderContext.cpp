/*
 * Implements the engine's OpenGL render context on EGL. It loads the driver libraries once per
 * process, creates and activates the context, sets default GL state, resizes the projection,
 * checks required extensions and limits, and converts between scene and screen points.
 * CreateContext loads OpenGL, has the platform create the context, then sets start state and
 * creates the font and sound contexts. FreeContext makes the context current again so those
 * resources are released before it is destroyed. TVEEGLRenderContext supplies swap control and
 * registers its window for main-thread script invocation, and TVEEGLSubRenderContext reuses its
 * parent's window without owning font or sound contexts.
 */
#include "Engine/context/VERenderContext.h"

#include "Engine/renderer/VEPrimitiveRenderer.h"

#include <dlfcn.h>
#include <epoxy/gl.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "Engine/font/VEFont.h"
#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEGLU.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/qel/QelScriptInvokation.h"
#include "Engine/sound/VESoundDriverNull.h"
#include "Engine/foundation/util/VEDebug.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {

// RTLD_GLOBAL makes the loaded symbols visible to the whole process; libOpenGL.so.0 is tried
// first, with libGL.so.1 as fallback, and the load fails if either EGL or GL is missing.
bool LoadDriverLibraries() {
  // libepoxy resolves its entry points from these; without them nothing works.
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
  void* gl = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_GLOBAL);
  if (!gl) gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
  return egl && gl;  // kept loaded for the life of the process
}

// Held in a function-local static so SetOpenGLLoader can swap it; the default is
// LoadDriverLibraries.
std::function<bool()>& Loader() {
  static std::function<bool()> loader = LoadDriverLibraries;
  return loader;
}
bool gOpenGLLoaded = false;  // touched on the UI thread only

// Trims whitespace from both ends, so "  a b " becomes "a b".
std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

// Case-insensitive equality with lengths required to match, so "gdi generic" equals "GDI Generic".
bool SameText(const std::string& a, const char* b) {
  std::size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// "1.10 Mesa" -> 1.1; anything that is no number -> 0.
double GLSLVersionNumber(const std::string& text) {
  std::string t = Trim(text);
  // Keeps only the text before the first space, so "1.10 Mesa" becomes "1.10".
  t = t.substr(0, t.find(' '));
  if (t.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // The whole token must parse, so "1.1a" gives 0, as does an empty string.
  return end && *end == '\0' ? v : 0;
}

std::string FormatNumber(double v) {
  char buf[32];
  // %g drops trailing zeros, so a parsed "1.10" is reported as "1.1".
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

TVEGLQueries TVEGLQueries::Driver() {
  TVEGLQueries q;
  // A null result from glGetString becomes an empty string.
  q.String = [](GLenum name) {
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return std::string(s ? s : "");
  };
  q.Integer = [](GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
  };
  q.HasExtension = [](const char* name) { return epoxy_has_gl_extension(name); };
  // libepoxy reports versions as ten times major plus minor, so 2.1 is 21.
  q.Version = [] { return epoxy_gl_version(); };
  return q;
}

void TVERenderContext::SetOpenGLLoader(std::function<bool()> loader) {
  // An empty function restores the default loader, and clearing the flag makes the next LoadOpenGL
  // run the new loader.
  Loader() = loader ? std::move(loader) : LoadDriverLibraries;
  gOpenGLLoaded = false;
}

TVERenderContext::TVERenderContext(TVEPerfTimer* perfTimer) : PerfTimer(perfTimer) {
  FFontContext = std::make_unique<TVEFontContext>();
  // The null sound driver is registered before the sound context is created.
  RegisterNullSoundDriver();
  FSoundContext = TVESoundContext::CreateContext();
  NameThreadForDebugger("Vesk::Main");
}

TVERenderContext::~TVERenderContext() {
  VEForgetHostObject(this);
  // The GL context is freed only if one exists; the sound and font contexts are then released
  // either way.
  if (FRC) {
    try {
      FreeContext();
    } catch (...) {
      // A destructor must not throw; the context is gone either way.
    }
  }
  FSoundContext.reset();
  FFontContext.reset();
}

// Lets a sub-context own no font or sound context, so CreateContext and FreeContext skip both for
// it.
void TVERenderContext::DropOwnedContexts() {
  FSoundContext.reset();
  FFontContext.reset();
}

TVEEGLPixelFormat TVERenderContext::PixelFormat() const {
  TVEEGLPixelFormat f;
  f.ColorBits = ColorBits;
  f.DepthBits = ZBits;
  f.StencilBits = StencilBits;
  f.DoubleBuffered = PixelFormatOptions.DoubleBuffered;
  return f;
}

void TVERenderContext::LoadOpenGL() {
  if (gOpenGLLoaded) return;
  // On failure the flag stays false, so a later call tries the loader again.
  if (!Loader()()) throw EOGLInitFailed("Could not load OpenGL");
  gOpenGLLoaded = true;
}

void TVERenderContext::CreateContext() {
  auto& log = VEEventLog();
  log.Info("System", "Creating OpenGL Render Context");
  // Each failure is logged as fatal and rethrown unchanged, so the caller still receives the
  // original exception.
  try {
    LoadOpenGL();
  } catch (const std::exception& e) {
    log.Fatal("System", std::string("OpenGL inititialization failed: ") + e.what());
    throw;
  }
  try {
    CreatePlatformContext();
  } catch (const std::exception& e) {
    log.Fatal("System", std::string("Creation of render context failed: ") + e.what());
    throw;
  }
  VESetContextStartState();
  if (FFontContext) {
    log.Info("System", "Creating Font Context");
    FFontContext->CreateContext();
  }
  if (FSoundContext) {
    log.Info("System", "Creating Sound Context");
    // A sound failure is only logged, and context creation still succeeds.
    if (!FSoundContext->Initialize()) log.Error("System", "Failed to initialize the sound context");
  }
}

void TVERenderContext::CreateRC() {
  auto& log = VEEventLog();
  try {
    FRC = TVEEGLContext::Create(PixelFormat(), NativeWindow(), ShareContext());
  } catch (const std::exception& e) {
    log.Fatal("System.RenderContext", std::string("OpenGL rendering context creation failed: ") + e.what());
    throw;
  }
  try {
    ActivateRC(true);
  } catch (const std::exception& e) {
    log.Fatal("System.RenderContext", std::string("OpenGL rendering context activation failed: ") + e.what());
    // Dropping FRC leaves the object without a context, so destructors skip FreeContext.
    FRC.reset();
    throw;
  }
  // Runs only after activation succeeds, since it issues GL calls into the current context.
  SetDefaultState();
}

void TVERenderContext::ActivateRC(bool readExtensions) {
  auto& log = VEEventLog();
  if (!FRC) throw EOGLInitFailed("RC must not be 0");
  try {
    FRC->MakeCurrent();
  } catch (const std::exception& e) {
    // Drawing into whatever context happens to be current would be worse than stopping.
    log.Fatal("System.RenderContext.Activate", std::string("Activating current current context failed: ") + e.what());
    throw;
  }
  // Entry points and the extension list are resolved by libepoxy on first use;
  // what must hold is a desktop context new enough for the engine.
  if (epoxy_is_desktop_gl() == 0 || epoxy_gl_version() < 21) {
    const char* what = "no desktop OpenGL 2.1 context";
    log.Fatal("System.RenderContext.Activate", std::string("OpenGL reading implementation properties failed: ") + what);
    throw EOGLInitFailed(what);
  }
  (void)readExtensions;
}

void TVERenderContext::SetDefaultState() {
  TVERenderState& rs = VERenderState();
  rs.SetEnabled(GL_DEPTH_TEST, true);
  rs.SetDepthFunc(GL_LEQUAL);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  // SRC_ALPHA with ONE gives additive blending.
  rs.SetBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void TVERenderContext::FreeContext() {
  if (FRC) {
    // Resources go while their context still exists and is current.
    try {
      FRC->MakeCurrent();
    } catch (const std::exception&) {
    }
  }
  // Release order is fonts, sound, the full-screen quad, then releasing current, destroying the
  // context and freeing the platform context.
  if (FFontContext) FFontContext->CloseContext();
  if (FSoundContext) FSoundContext->Finalize();
  if (FRC) GetFullScreenQuad().FreeContext();
  if (FRC) FRC->DoneCurrent();
  FRC.reset();
  // Runs even when no GL context exists.
  FreePlatformContext();
}

void TVERenderContext::Render() {
  if (!FRC) return;
  if (PerfTimer) PerfTimer->Tick();
  if (OnRender) OnRender(*this, PerfTimer);
  // Counts only frames actually rendered, since Render returns early without a context.
  ++FrameCounter;
}

void TVERenderContext::ClearScreen() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

void TVERenderContext::Resize(std::uint32_t width, std::uint32_t height) {
  if (!FRC) return;
  VERenderState().SetMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  VERenderState().SetViewportSize(GLsizei(width), GLsizei(height));
  // A zero height gives aspect 1 to avoid dividing by zero; 1920 by 1080 gives about 1.78.
  const double aspect = height == 0 ? 1.0 : double(width) / double(height);
  if (RenderInfo) {
    RenderInfo->ViewPortX = std::int32_t(width);
    RenderInfo->ViewPortY = std::int32_t(height);
    RenderInfo->FieldOfView = FieldOfView;
    RenderInfo->MinZValue = DepthBufferMin;
    RenderInfo->MaxZValue = DepthBufferMax;
  }
  glu::Perspective(FieldOfView, aspect, DepthBufferMin, DepthBufferMax);
  // Switching back to modelview makes later transform calls affect the model matrix, not the
  // projection.
  VERenderState().SetMatrixMode(GL_MODELVIEW);
}

void TVERenderContext::CheckLine(bool supported, const std::string& line, bool& all, std::string& sup,
                                 std::string& unsup) {
  if (supported) {
    VEEventLog().Info("[Supported Extension]", Trim(line));
    // Lines are logged trimmed but appended as given, so the collected strings keep their tabs and
    // CRLF endings.
    sup += line;
  } else {
    VEEventLog().Error("[Unsupported Extension]", Trim(line));
    unsup += line;
    all = false;
  }
}

bool TVERenderContext::CheckExtensions(std::string& supported, std::string& unsupported, std::string& details) {
  // Starts true and is cleared by any failing check; when set, OnCheckExtensions replaces the
  // whole default list.
  bool all = true;
  supported.clear();
  unsupported.clear();
  details.clear();
  VEEventLog().Info("Extensions", "Checking extensions");
  const TCheckCallback check = [&](bool ok, const std::string& line) {
    CheckLine(ok, line, all, supported, unsupported);
  };
  if (OnCheckExtensions) {
    OnCheckExtensions(check);
  } else {
    const TVEGLQueries& q = Queries;
    check(q.Version() >= 21, "\tOpenGL 2.1\r\n");
    check(q.HasExtension("GL_ARB_shading_language_100"), "\tGL_ShadingLanguage_100\r\n");
    check(q.HasExtension("GL_ARB_vertex_buffer_object"), "\tGL_VertexBufferObject\r\n");
    // Either the EXT or the ARB framebuffer extension satisfies this check.
    check(q.HasExtension("GL_EXT_framebuffer_object") || q.HasExtension("GL_ARB_framebuffer_object"),
          "\tGL_FrameBufferObject\r\n");
    check(q.HasExtension("GL_ARB_texture_float"), "\tGL_ARB_texture_float\r\n");
    check(q.HasExtension("GL_ARB_texture_border_clamp"), "\tGL_ARB_texture_border_clamp\r\n");
    check(q.HasExtension("GL_ARB_multitexture"), "\tGL_ARB_multitexture\r\n");
    check(q.HasExtension("GL_ARB_depth_texture"), "\tGL_ARB_depth_texture\r\n");
    check(q.HasExtension("GL_ARB_shadow"), "\tGL_ARB_Shadow\r\n");
    check(q.HasExtension("GL_ARB_texture_non_power_of_two"), "\tGL_ARB_texture_none_power_of_two\r\n");
    check(q.HasExtension("GL_ARB_occlusion_query"), "\tGL_ARB_occlusion_query\r\n");
    const struct {
      GLenum Name;
      GLint Minimum;
      const char* Text;
    } limits[] = {
        {GL_MAX_VARYING_FLOATS, 32, " of at least 32 varying floats available"},
        {GL_MAX_TEXTURE_UNITS, 4, " of at least 4 multi texture units available"},
        {GL_MAX_TEXTURE_IMAGE_UNITS, 4, " of at least 4 image units available"},
        {GL_MAX_TEXTURE_SIZE, 2048, " of at least 2048 pixel width per texture available"},
    };
    for (const auto& l : limits) {
      const GLint n = q.Integer(l.Name);
      // The line carries the driver's actual value; for example, 16 texture units gives "16 of at
      // least 4 ..." and passes.
      check(n >= l.Minimum, "\t" + std::to_string(n) + l.Text + "\r\n");
    }
    const double v = GLSLVersionNumber(q.String(GL_SHADING_LANGUAGE_VERSION));
    // The tolerance lets a parsed 1.1 pass despite rounding; a reported "1.00" gives 1 and fails.
    check(v >= 1.1 - 1e-9, "\tGLSL Version supported: " + FormatNumber(v) + " Minimum version: 1.1\r\n");
  }
  details = "\tVendor: " + Queries.String(GL_VENDOR) + "\r\n" + "\tRenderer: " + Queries.String(GL_RENDERER) +
            "\r\n" + "\tVersion: " + Queries.String(GL_VERSION);
  return all;
}

bool TVERenderContext::IsSoftwareRenderer() {
  // All three must hold, and a version below 12 means a version below 1.2.
  return SameText(Trim(Queries.String(GL_VENDOR)), "Microsoft Corporation") &&
         SameText(Trim(Queries.String(GL_RENDERER)), "GDI Generic") && Queries.Version() < 12;
}

namespace {
// Reads the current GL state, so results depend on whichever matrices and viewport are set at call
// time.
void CurrentTransform(glu::TMatrixd& model, glu::TMatrixd& proj, std::array<int, 4>& viewport) {
  glGetDoublev(GL_MODELVIEW_MATRIX, model.data());
  glGetDoublev(GL_PROJECTION_MATRIX, proj.data());
  glGetIntegerv(GL_VIEWPORT, viewport.data());
}
}  // namespace

TVEScreenPoint TVERenderContext::SceneToScreen(const TGLVectorf3& pos) {
  glu::TMatrixd model{}, proj{};
  std::array<int, 4> vp{};
  CurrentTransform(model, proj, vp);
  double x = 0, y = 0, z = 0;
  glu::Project(pos.x, pos.y, pos.z, model, proj, vp, x, y, z);
  // GL window y grows upward, so vp[3] - y flips it; with a viewport 600 high, y = 100 becomes
  // 500.
  return {std::int32_t(std::lround(x)), std::int32_t(std::lround(vp[3] - y))};
}

TGLVectorf3 TVERenderContext::ScreenToScene(TVEScreenPoint mousePos) {
  glu::TMatrixd model{}, proj{};
  std::array<int, 4> vp{};
  CurrentTransform(model, proj, vp);
  double x = 0, y = 0, z = 0;
  // Window depth 0.0 unprojects onto the near plane.
  glu::UnProject(mousePos.X, double(vp[3] - mousePos.Y), 0.0, model, proj, vp, x, y, z);
  return {float(x), float(y), float(z)};
}

// --- EGL ------------------------------------------------------------------------

TVEEGLRenderContext::TVEEGLRenderContext(std::uintptr_t window, TVEPerfTimer* perfTimer)
    : TVERenderContext(perfTimer), FWindow(window) {}

TVEEGLRenderContext::~TVEEGLRenderContext() {
  if (FRC) {
    try {
      // Freeing here resets FRC, so the base destructor finds no context and skips FreeContext.
      FreeContext();
    } catch (...) {
    }
  }
}

void TVEEGLRenderContext::CreatePlatformContext() {
  // A zero window handle is not registered.
  if (FWindow != 0) TQelScriptInvokation::SetMainThreadWindow(FWindow);
  CreateRC();
}

void TVEEGLRenderContext::SetVSync(TVEVSyncMode mode) {
  TVERenderContext::SetVSync(mode);
  if (!FRC || !FRC->HasSurface()) return;  // no swap control without a surface
  // Any mode other than vsmNoSync requests interval 1.
  const int wanted = mode == TVEVSyncMode::vsmNoSync ? 0 : 1;
  // FSwapInterval changes only when SetSwapInterval succeeds, so unchanged requests skip EGL and a
  // failed one is retried next time.
  if (FSwapInterval == wanted) return;
  if (!FRC->IsCurrent()) FRC->MakeCurrent();
  if (FRC->SetSwapInterval(wanted)) FSwapInterval = wanted;
}

std::unique_ptr<TVERenderContext> TVEEGLRenderContext::CreateSubContext() {
  auto sub = std::make_unique<TVEEGLSubRenderContext>(*this);
  // Created immediately; its LoadOpenGL does nothing after the first successful load.
  sub->CreateContext();
  return sub;
}

namespace {
TVEEGLRenderContext::TDisplayModeChanger& DisplayModeChanger() {
  static TVEEGLRenderContext::TDisplayModeChanger changer = SetX11DisplayMode;
  return changer;
}
}  // namespace

bool TVEEGLRenderContext::ChangeScreenResolution(std::uintptr_t window, std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t bpp, std::uint32_t refreshRate) {
  return DisplayModeChanger()(window, TVEDisplayModeRequest{width, height, bpp, refreshRate});
}

void TVEEGLRenderContext::SetDisplayModeChanger(TDisplayModeChanger changer) {
  // An empty changer restores SetX11DisplayMode.
  DisplayModeChanger() = changer ? std::move(changer) : SetX11DisplayMode;
}

void TVEEGLRenderContext::SwapBuffer() {
  if (FRC) FRC->SwapBuffers();
}

void TVEEGLRenderContext::Activate() {
  if (FRC) FRC->MakeCurrent();
}

void TVEEGLRenderContext::Deactivate() {
  if (FRC) FRC->DoneCurrent();
}

TVEEGLSubRenderContext::TVEEGLSubRenderContext(TVEEGLRenderContext& parent)
    : TVEEGLRenderContext(parent.WindowHandle(), parent.PerfTimer), FParent(parent) {
  DropOwnedContexts();
}

// Unlike TVERenderContext::CreateRC, this neither activates the new context nor sets default
// state.
void TVEEGLSubRenderContext::CreateRC() {
  try {
    FRC = TVEEGLContext::Create(PixelFormat(), NativeWindow(), ShareContext());
  } catch (const std::exception& e) {
    VEEventLog().Fatal("System.RenderContext",
                       std::string("OpenGL rendering context creation failed: ") + e.what());
    throw;
  }
}

}  // namespace vesk
