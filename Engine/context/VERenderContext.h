#pragma once
// The OpenGL rendering context of one window: loads OpenGL, picks the pixel
// format, makes and activates the context, sets the engine's default state,
// follows resizes with the projection, drives one frame per Render and swaps.
// It owns the font context and the sound context, which lives as long as the object.
//
// TVEEGLRenderContext binds it to a native X11 window handed over by the
// program (a QWindow's winId() under Qt's xcb platform), or to no window
// (offscreen) for tests and tools. No toolkit is involved: the program only
// hands over the window id and calls Resize, Render and SwapBuffer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <epoxy/gl.h>

#include "Engine/renderer/VEDisplayMode.h"
#include "Engine/renderer/VEEGLContext.h"
#include "Engine/component/VEComponent.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEPerfTimer;
class TVERenderInfo;
class TVESoundContext;
class TVEFontContext;

enum class TVEVSyncMode { vsmSync = 0, vsmNoSync = 1 };

struct TVEPixelFormatOptions {
  bool DoubleBuffered = true;
  bool GDI = false;
  bool Stereo = false;
};

// What CheckExtensions and IsSoftwareRenderer ask of the driver; tests replace
// single answers.
struct TVEGLQueries {
  std::function<std::string(GLenum)> String;
  std::function<GLint(GLenum)> Integer;
  std::function<bool(const char*)> HasExtension;
  std::function<int()> Version;  // 21 for OpenGL 2.1
  static TVEGLQueries Driver();
};

struct TVEScreenPoint {
  std::int32_t X = 0, Y = 0;
};

class TVERenderContext : public TVEComponentObject {
 public:
  using TRenderEvent = std::function<void(TVERenderContext&, TVEPerfTimer*)>;
  // One check: (supported, line).
  using TCheckCallback = std::function<void(bool supported, const std::string& line)>;
  using TCheckExtensionsEvent = std::function<void(const TCheckCallback&)>;

  explicit TVERenderContext(TVEPerfTimer* perfTimer);
  ~TVERenderContext() override;

  virtual void SetDefaultState();
  virtual void CreateRC();
  virtual void ActivateRC(bool readExtensions);
  virtual void CreatePlatformContext() = 0;
  virtual void FreePlatformContext() = 0;
  virtual void SetVSync(TVEVSyncMode mode) { FVSync = mode; }
  virtual bool HasFontContext() const { return true; }
  virtual bool HasSoundContext() const { return true; }
  virtual std::unique_ptr<TVERenderContext> CreateSubContext() = 0;
  virtual void CreateContext();
  virtual void ClearScreen();
  virtual void Render();
  virtual void SwapBuffer() {}
  virtual void Resize(std::uint32_t width, std::uint32_t height);
  virtual bool SetScreenResolution(std::uint32_t width, std::uint32_t height, std::uint32_t bpp,
                                   std::uint32_t refreshRate) = 0;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;

  // Releases the sound context's resources and every GL resource while the
  // context still exists, then deletes the context.
  void FreeContext();
  bool CheckExtensions(std::string& supported, std::string& unsupported, std::string& details);
  bool IsSoftwareRenderer();
  TGLVectorf3 ScreenToScene(TVEScreenPoint mousePos);
  TVEScreenPoint SceneToScreen(const TGLVectorf3& pos);

  bool HasContext() const { return FRC != nullptr; }
  TVEEGLContext* RenderingContext() const { return FRC.get(); }
  TVEVSyncMode GetVSync() const { return FVSync; }
  TVESoundContext* SoundContext() const { return FSoundContext.get(); }
  TVEFontContext* FontContext() const { return FFontContext.get(); }

  // How OpenGL is loaded, once per process; false raises "Could not load OpenGL".
  // Setting a loader forgets an earlier success.
  static void SetOpenGLLoader(std::function<bool()> loader);

  TVEPerfTimer* PerfTimer;
  // Stands in for the engine data's render info: Resize writes the viewport and projection values into it.
  TVERenderInfo* RenderInfo = nullptr;
  std::int64_t FrameCounter = 0;
  double DepthBufferMin = 0.07;
  double DepthBufferMax = 128.0;
  double FieldOfView = 45.0;
  std::int32_t ColorBits = 32, ZBits = 24, StencilBits = 0, AccumBits = 0, AuxBuffers = 0, Layer = 0;
  TVEPixelFormatOptions PixelFormatOptions;
  bool OculusRiftEnabled = false;
  TRenderEvent OnRender;
  TCheckExtensionsEvent OnCheckExtensions;
  TVEGLQueries Queries = TVEGLQueries::Driver();

 protected:
  // Where the context goes: a native window (0 offscreen) and a context to share with.
  virtual std::uintptr_t NativeWindow() const = 0;
  virtual const TVEEGLContext* ShareContext() const { return nullptr; }
  // Called by the sub-context's constructor, which owns no sound context.
  void DropOwnedContexts();
  TVEEGLPixelFormat PixelFormat() const;

  std::unique_ptr<TVEEGLContext> FRC;
  TVEVSyncMode FVSync = TVEVSyncMode::vsmSync;

 private:
  void LoadOpenGL();
  void CheckLine(bool supported, const std::string& line, bool& all, std::string& sup, std::string& unsup);
  std::unique_ptr<TVESoundContext> FSoundContext;
  std::unique_ptr<TVEFontContext> FFontContext;
};

class TVEEGLSubRenderContext;

class TVEEGLRenderContext : public TVERenderContext {
 public:
  // window: an X11 window id; 0 for an offscreen context.
  TVEEGLRenderContext(std::uintptr_t window, TVEPerfTimer* perfTimer);
  ~TVEEGLRenderContext() override;

  void CreatePlatformContext() override;
  void FreePlatformContext() override {}
  // EGL cannot read the interval back, so the one set last is remembered,
  // starting at EGL's default of 1.
  void SetVSync(TVEVSyncMode mode) override;
  std::unique_ptr<TVERenderContext> CreateSubContext() override;
  void SwapBuffer() override;
  // The display mode of the output that shows this context's window. An
  // offscreen context shows nothing: it never changes a monitor's mode, even
  // when a display server is named.
  bool SetScreenResolution(std::uint32_t width, std::uint32_t height, std::uint32_t bpp,
                           std::uint32_t refreshRate) override {
    return FWindow != 0 && ChangeScreenResolution(FWindow, width, height, bpp, refreshRate);
  }
  // The class operation, which needs no context: sets the first mode RandR
  // lists for the output showing window (window 0: the primary output) that
  // fits the request (ChooseDisplayMode); width or height 0 restores the mode
  // from before the first change. False without an X server (headless).
  static bool ChangeScreenResolution(std::uintptr_t window, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t bpp, std::uint32_t refreshRate);
  using TDisplayModeChanger = std::function<bool(std::uintptr_t window, const TVEDisplayModeRequest&)>;
  // Replaces the RandR change (tests); an empty changer puts it back.
  static void SetDisplayModeChanger(TDisplayModeChanger changer);
  void Activate() override;
  void Deactivate() override;

  std::uintptr_t WindowHandle() const { return FWindow; }
  int SwapInterval() const { return FSwapInterval; }

 protected:
  std::uintptr_t NativeWindow() const override { return FWindow; }

 private:
  std::uintptr_t FWindow;
  int FSwapInterval = 1;
};

// A second context sharing display lists, textures and buffers with its parent.
class TVEEGLSubRenderContext : public TVEEGLRenderContext {
 public:
  explicit TVEEGLSubRenderContext(TVEEGLRenderContext& parent);
  bool HasFontContext() const override { return false; }
  bool HasSoundContext() const override { return false; }
  // Made without activation and without a default state of its own.
  void CreateRC() override;
  void CreateContext() override { CreatePlatformContext(); }
  std::unique_ptr<TVERenderContext> CreateSubContext() override { return FParent.CreateSubContext(); }
  TVEEGLRenderContext& Parent() const { return FParent; }

 protected:
  const TVEEGLContext* ShareContext() const override { return FParent.RenderingContext(); }

 private:
  TVEEGLRenderContext& FParent;
};

}  // namespace vesk
