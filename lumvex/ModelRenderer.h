#pragma once
// The model preview: an OpenGL render context of the engine on a native
// window (or offscreen), twelve shader programs and cube maps from the asset
// pack, three callback passes, and the model parts the main window hands
// over. It renders a frame whenever asked (Invalidate/Paint); there is no
// render loop. The window that hosts it forwards input and runs the draw
// timer; nothing here knows the toolkit.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/model/model_data.h"

namespace vesk {
class TVECamera;
class TVEEGLRenderContext;
class TVEEngineData;
class TVEPerfTimer;
class TVERenderInfo;
class TVERenderPass;
class TVERenderPassLib;
class TVEShader;
class TVETexture;
class TVETextureData;
class TVEVFS;
}  // namespace vesk

namespace lumvex {

class TMSAAFBO;

enum TModelRenderMode : int {
  renderPlain = 0,
  renderNormals,
  renderTextured,
  renderTextureAlpha,
  renderSpecularRed,
  renderSpecularAlpha,
  renderBaseRed,
  renderBumpMap,
  renderBumpMapDelta,
  renderOutputGlossiness,
  renderOutputMetallic,
  renderPreviewNoBump,
  renderPreview,
};
inline constexpr int kRenderModeCount = 13;
// The items of the render mode list, in mode order.
extern const std::array<const char*, kRenderModeCount> kRenderModeNames;
// The program names, one per shader field.
inline constexpr int kShaderCount = 12;
extern const std::array<const char*, kShaderCount> kShaderNames;

// Highlight modes a part can have (written by the material panel).
enum THighlightMode : int { hlNone = 0, hlHighlighted = 1, hlSelected = 2 };

// Keys of the camera, in state order.
enum TCameraKey : int { ckForward = 0, ckBackward, ckLeft, ckRight, ckUp, ckDown };
enum TMouseButton : int { mbLeft = 1, mbRight = 2, mbMiddle = 4 };

// What the hosting window does for the preview.
struct TModelRendererHost {
  // The X11 window to draw on; 0 draws offscreen.
  std::uintptr_t Window = 0;
  // A plain message box (shader compile errors).
  std::function<void(const std::string& Text)> ShowMessage;
  // Switches the 1 ms draw timer on or off.
  std::function<void(bool On)> SetDrawTimer;
  std::function<void()> CaptureMouse;
  std::function<void()> ReleaseMouse;
  // Nanoseconds of the frame timer; the monotonic clock when empty.
  std::function<std::int64_t()> Clock;
};

class TModelRenderer {
 public:
  // Opens the asset pack beside the program and lists its cube maps; no GL work.
  TModelRenderer(const std::filesystem::path& ProgramFolder, TModelRendererHost Host);
  ~TModelRenderer();
  TModelRenderer(const TModelRenderer&) = delete;
  TModelRenderer& operator=(const TModelRenderer&) = delete;

  // Context, shaders, cube map, passes and the multisample buffer; once, with
  // the control's size.
  void Initialize(int Width, int Height);
  bool Initialized() const;
  // The window to draw on, set before Initialize (the hosting window knows it
  // only once it has been made).
  void SetNativeWindow(std::uintptr_t Window) { FHost.Window = Window; }
  void LoadShaders();
  // Both render a frame now.
  void Invalidate() { RenderFrame(); }
  void Paint() { RenderFrame(); }
  void Resize(int Width, int Height);
  // Makes the preview's context current (for uploads outside a frame).
  void MakeCurrent();

  // The parts to draw, not owned; the main window fills it.
  std::vector<content::TModelPart*>& RenderObjects() { return FRenderObjects; }
  void ClearRenderObjects() { FRenderObjects.clear(); }

  float ModelAlpha() const { return FModelApha; }
  void SetModelAlpha(float Value) { FModelApha = Value; }
  TModelRenderMode RenderMode() const { return FRenderMode; }
  void SetRenderMode(TModelRenderMode Mode) { FRenderMode = Mode; }
  float ReflectionBrighness() const { return FReflectionBrighness; }
  void SetReflectionBrighness(float Value) { FReflectionBrighness = Value; }
  float ReflectionGamma() const { return FReflectionGamma; }
  void SetReflectionGamma(float Value) { FReflectionGamma = Value; }
  bool NoTransforms() const { return FNoTransforms; }
  void SetNoTransforms(bool Value) { FNoTransforms = Value; }
  // Draws only the highlighted parts (the material panel's choice).
  bool OnlyRenderSelected() const { return FOnlyRenderSelected; }
  void SetOnlyRenderSelected(bool Value) { FOnlyRenderSelected = Value; }
  bool ShadersFromFile() const { return FShadersFromFile; }
  void SetShadersFromFile(bool Value) { FShadersFromFile = Value; }

  bool Loading() const { return FLoading; }
  void SetLoading(bool Value);
  float LoadingProgress() const { return FLoadingProgress; }
  void SetLoadingProgress(float Value) { FLoadingProgress = Value; }

  const std::string& SelectedCubeMap() const { return FSelectedCubeMap; }
  void SetSelectedCubeMap(const std::string& Name);
  const std::vector<std::string>& PossibleCubMaps() const { return FPossibleCubeMaps; }
  // How often a cube map was read from the pack.
  int CubeMapLoads() const { return FCubeMapLoads; }

  // "GL_ERROR: <code> <text>" after a frame that raised one, else empty.
  const std::string& Text() const { return FText; }
  // Frames go here: the window's frame buffer (0) or a test's.
  unsigned TargetFramebuffer = 0;
  int RenderWidth() const { return FRenderWidth; }
  int RenderHeight() const { return FRenderHeight; }
  bool HasMultisampling() const { return FMSAABuffer != nullptr; }
  // Frames rendered so far.
  std::int64_t Frames() const;

  // Input from the hosting window.
  void KeyDown(int Key, bool Shift);
  void KeyUp(int Key, bool Shift);
  void MouseDown(int Button, int X, int Y);
  void MouseUp(int Button);
  // Buttons: the TMouseButton bits held.
  void MouseMove(int Buttons, int X, int Y, bool Shift);
  void DrawTimerTick();
  bool DrawTimerOn() const { return FDrawTimerOn; }
  float MoveSpeedScale() const { return FMoveSpeedScale; }

  // The engine data's camera; valid after Initialize.
  vesk::TVECamera& Camera();
  vesk::TVEEngineData* EngineData() const { return FEngineData.get(); }
  vesk::TVEPerfTimer& Timer() { return *FTimer; }
  vesk::TVEShader* Shader(int Index) const { return FShaders[static_cast<std::size_t>(Index)].get(); }

  // Key codes the camera answers to (upper-case letters, as the toolkits send them).
  static int KeyToState(int Key);

 private:
  void RenderFrame();
  void RenderScene();
  void CreateRenderPasses();
  void ListCubeMaps();
  void LoadCubeMap(const std::string& Name);
  void LoadShaderProgram(vesk::TVEShader& Shader, const std::string& Name);
  void DrawModel();
  void DrawModelPart(content::TModelPart& Part);
  void DrawPartWithMode(content::TModelPart& Part);
  void DrawLoadingBar();
  void SetKeyState(int Index, bool Down);
  bool AnyKeyDown() const;
  void UpdateCamera();

  std::filesystem::path FProgramFolder;
  TModelRendererHost FHost;
  std::unique_ptr<vesk::TVEPerfTimer> FTimer;
  std::unique_ptr<vesk::TVEEngineData> FEngineData;
  std::unique_ptr<vesk::TVEEGLRenderContext> FRenderContext;
  std::array<std::unique_ptr<vesk::TVEShader>, kShaderCount> FShaders;
  std::vector<content::TModelPart*> FRenderObjects;
  float FModelApha = 0.5f;
  TModelRenderMode FRenderMode = renderPlain;
  std::unique_ptr<vesk::TVETextureData> FCubeMap;
  std::unique_ptr<vesk::TVETexture> FFallbackDiffuse;
  std::unique_ptr<vesk::TVEVFS> FAssets;
  std::string FSelectedCubeMap = "day";
  std::vector<std::string> FPossibleCubeMaps;
  bool FShadersFromFile = false;
  float FReflectionBrighness = 1.0f;
  float FReflectionGamma = 1.0f;
  bool FNoTransforms = false;
  bool FLoading = false;
  float FLoadingProgress = 0;
  std::unique_ptr<TMSAAFBO> FMSAABuffer;
  bool FShiftIsDown = false;
  float FMoveSpeedScale = 0;
  bool FFirstDrawTimerEvent = false;
  bool FDrawTimerOn = false;
  int FRenderWidth = 0, FRenderHeight = 0;
  std::array<bool, 6> FKeyStates{};
  int FOldMouseX = 0, FOldMouseY = 0;
  bool FOnlyRenderSelected = false;
  int FCubeMapLoads = 0;
  std::string FText;
};

}  // namespace lumvex
