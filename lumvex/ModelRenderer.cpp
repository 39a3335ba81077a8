/*
 * Drives the model preview's GL view. TModelRenderer owns an engine render context, a camera,
 * shaders, a cube map and an optional multisample buffer, and it draws the parts in FRenderObjects
 * with the shader that the current render mode selects. Initialize must run once before anything
 * is drawn. After that, RenderFrame activates the context, runs the three callback passes (clear,
 * model, loading bar) through RenderScene, and swaps. Movement keys start and stop a host draw
 * timer whose ticks move the camera, while mouse moves turn or pan the camera and redraw at once;
 * host callbacks carry messages, mouse capture and the timer out to the window.
 */
#include "ModelRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEVFS.h"
#include "Engine/view/VECamera.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderContext.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/shading/VEShader.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/foundation/util/VETimers.h"
#include "ModelRenderer.Geometry.h"
#include "ModelRenderer.MSAA.h"
#include "ModelRenderer.Textures.h"

namespace lumvex {

// Indexed by TModelRenderMode, so the order must follow that enum; there is one more mode than
// there are shaders.
const std::array<const char*, kRenderModeCount> kRenderModeNames = {
    "Plain",          "Normals",          "Textured",         "Texture Alpha",          "Specular Red",
    "Specular Alpha", "Texture Red",      "Bump Map",         "Bump Map Delta",         "Final Glossiness",
    "Final Metallic", "Preview (no bump maps)", "Preview"};

// Indexed by TShaderIndex; each name is also the base name of the .vert and .frag sources that
// LoadShaderProgram reads.
const std::array<const char*, kShaderCount> kShaderNames = {
    "plain",     "normals",       "texture",          "textureAlpha",   "specularRed",   "specularAlpha",
    "bumpMap",   "bumpMapDelta",  "outputGlossiness", "outputMetallic", "previewNoBump", "preview"};

namespace {

// Must follow kShaderNames. From shOutputGlossiness on, the shaders line up with the modes from
// renderOutputGlossiness on, which DrawPartWithMode relies on.
enum TShaderIndex : int {
  shPlain = 0, shNormals, shTexture, shTextureAlpha, shSpecularRed, shSpecularAlpha,
  shBumpMap, shBumpMapDelta, shOutputGlossiness, shOutputMetallic, shPreviewNoBump, shPreview
};

constexpr const char* kCubeFaces[6] = {"posx.jpg", "negx.jpg", "posy.jpg", "negy.jpg", "posz.jpg", "negz.jpg"};

// Relies on the preview modes being the last ones in TModelRenderMode, from renderOutputGlossiness
// on.
bool IsPreviewMode(TModelRenderMode Mode) { return Mode >= renderOutputGlossiness; }

std::string GLErrorText(GLenum Error) {
  switch (Error) {
    case GL_INVALID_ENUM: return "invalid enumerant";
    case GL_INVALID_VALUE: return "invalid value";
    case GL_INVALID_OPERATION: return "invalid operation";
    case GL_STACK_OVERFLOW: return "stack overflow";
    case GL_STACK_UNDERFLOW: return "stack underflow";
    case GL_OUT_OF_MEMORY: return "out of memory";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "invalid framebuffer operation";
    default: return "unknown error";
  }
}

// The loaded texture behind a part's render texture, or null when it is
// missing or its picture could not be read.
vesk::TVETexture* LoadedTexture(const content::TModelTextureData* Data) {
  TPreviewTexture* texture = PreviewTexture(Data);
  // A texture whose file existed but whose picture failed to load counts as not loaded here.
  return texture && texture->Loaded() ? &texture->Texture : nullptr;
}

// Emits the corners in the order the GL_QUADS batch in DrawLoadingBar takes them; Top and Bottom
// are plain y values.
void Quad(float Left, float Top, float Right, float Bottom) {
  glVertex2f(Left, Top);
  glVertex2f(Left, Bottom);
  glVertex2f(Right, Bottom);
  glVertex2f(Right, Top);
}

}  // namespace

TModelRenderer::TModelRenderer(const std::filesystem::path& ProgramFolder, TModelRendererHost Host)
    : FProgramFolder(ProgramFolder), FHost(std::move(Host)), FAssets(std::make_unique<vesk::TVEVFS>()) {
  // The asset pack is opened before any GL context exists; shaders and cube maps are read from it
  // later.
  FAssets->Open(FProgramFolder / "assets" / "assets.pack");
  ListCubeMaps();
}

TModelRenderer::~TModelRenderer() {
  // FRenderObjects holds raw part pointers and is emptied before the GL objects are freed.
  FRenderObjects.clear();
  if (FRenderContext && FRenderContext->HasContext()) {
    // Every GL object goes while its context is still current.
    FRenderContext->Activate();
    // The multisample buffer, cube map, fallback texture and shaders are freed before the engine
    // data and the context.
    FMSAABuffer.reset();
    FCubeMap.reset();
    FFallbackDiffuse.reset();
    for (auto& shader : FShaders) shader.reset();
    FEngineData.reset();
    FRenderContext->FreeContext();
  }
  // Also covers the path where there was no live context; resetting an empty pointer does nothing.
  FEngineData.reset();
  FRenderContext.reset();
  FTimer.reset();
}

vesk::TVECamera& TModelRenderer::Camera() { return *FEngineData->CurrentCamera(); }

std::int64_t TModelRenderer::Frames() const { return FRenderContext ? FRenderContext->FrameCounter : 0; }

bool TModelRenderer::Initialized() const { return FRenderContext && FRenderContext->HasContext(); }

// The cube maps are the subfolders of "textures" in the pack, sorted by name. The selection is
// reset to "day" whether or not such a folder exists.
void TModelRenderer::ListCubeMaps() {
  FPossibleCubeMaps.clear();
  if (vesk::TVEVFSFolder* textures = FAssets->FindFolder("textures"))
    for (int i = 0; i < textures->GetFolderCount(); ++i) FPossibleCubeMaps.push_back(textures->GetFolderByIndex(i)->Name);
  std::sort(FPossibleCubeMaps.begin(), FPossibleCubeMaps.end());
  FSelectedCubeMap = "day";
}

void TModelRenderer::Initialize(int Width, int Height) {
  // A second call does nothing, even with another size; Resize changes the size afterwards.
  if (FRenderContext) return;
  FTimer = FHost.Clock ? std::make_unique<vesk::TVEWinPerfTimer>(FHost.Clock, 1'000'000'000)
                       : std::make_unique<vesk::TVEWinPerfTimer>();
  FTimer->MaxDelta = 0.5;
  FTimer->Start();
  FEngineData = std::make_unique<vesk::TVEEngineData>(nullptr, false);
  FEngineData->SwitchToDefaultCamera();
  vesk::TVECamera& camera = Camera();
  // The camera is reset and its matrices computed before the context exists, then placed again
  // once the field of view and depth range are set.
  camera.Position = {0, 0, 0};
  camera.Rotation = {0, 0, 0};
  UpdateCamera();
  FEngineData->PerfTimer().MaxDelta = 0.5;
  FRenderWidth = Width;
  FRenderHeight = Height;

  // The context ticks the control's timer (a test may give it a clock).
  FRenderContext = std::make_unique<vesk::TVEEGLRenderContext>(FHost.Window, FTimer.get());
  FEngineData->SetRenderContext(FRenderContext.get());
  FRenderContext->FieldOfView = 40;
  FRenderContext->DepthBufferMin = 0.001;
  FRenderContext->DepthBufferMax = 300;
  FRenderContext->CreateContext();
  FRenderContext->SetVSync(vesk::TVEVSyncMode::vsmSync);
  FRenderContext->OnRender = [this](vesk::TVERenderContext&, vesk::TVEPerfTimer*) { RenderScene(); };
  FRenderContext->Resize(static_cast<std::uint32_t>(FRenderWidth), static_cast<std::uint32_t>(FRenderHeight));

  camera.Position = {0.1f, 0, -0.2f};
  FEngineData->RenderInfo().FieldOfView = 40;
  camera.FieldOfView = 40;
  camera.DepthNear = 0.001f;
  camera.DepthFar = 300;
  UpdateCamera();

  // A shader object is made for every slot before LoadShaders, which needs the context and fills
  // each one by name.
  for (std::size_t i = 0; i < FShaders.size(); ++i) {
    FShaders[i] = std::make_unique<vesk::TVEShader>();
    FShaders[i]->SetName(kShaderNames[i]);
  }
  LoadShaders();
  LoadCubeMap(FSelectedCubeMap);
  CreateRenderPasses();

  // Multisampling is used only when the driver reports samples, capped at 16; without it DrawModel
  // draws straight into TargetFramebuffer.
  GLint samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &samples);
  if (samples > 0) FMSAABuffer = std::make_unique<TMSAAFBO>(std::min(samples, 16));
}

void TModelRenderer::MakeCurrent() {
  if (Initialized()) FRenderContext->Activate();
}

void TModelRenderer::LoadShaders() {
  // Without a context this does nothing; the shader objects only exist after Initialize.
  if (!Initialized()) return;
  FRenderContext->Activate();
  for (std::size_t i = 0; i < FShaders.size(); ++i) LoadShaderProgram(*FShaders[i], kShaderNames[i]);
}

void TModelRenderer::LoadShaderProgram(vesk::TVEShader& Shader, const std::string& Name) {
  std::string sources[2];
  const char* extensions[2] = {".vert", ".frag"};
  for (int i = 0; i < 2; ++i) {
    // FShadersFromFile reads loose files from assets/shaders beside the program instead of the
    // pack; a file that is missing gives an empty source.
    if (FShadersFromFile) {
      std::ifstream in(FProgramFolder / "assets" / "shaders" / (Name + extensions[i]), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      sources[i] = text.str();
    } else if (vesk::TVEVFSFolder* folder = FAssets->FindFolder("shaders");
               folder && folder->GetFileByName(Name + extensions[i])) {
      // A file absent from the pack leaves that stage's source empty, and the failed compile is
      // then reported through ShowMessage.
      sources[i] = folder->ReadFileToMemory(Name + extensions[i])->Bytes();
    }
  }
  Shader.SetSources(sources[0], sources[1]);
  // A failed compile is only reported: the shader stays in its slot and is still bound when parts
  // are drawn.
  if (!Shader.CompileShader(nullptr) && FHost.ShowMessage) FHost.ShowMessage(Shader.GetInfoLog());
}

void TModelRenderer::LoadCubeMap(const std::string& Name) {
  // Counts every load, including reloads of the same name.
  ++FCubeMapLoads;
  vesk::VERenderState().SetEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS, true);
  // The old cube map is freed before the new one is made, with the context already active.
  FCubeMap.reset();
  FCubeMap = std::make_unique<vesk::TVETextureData>();
  std::array<std::unique_ptr<vesk::TMemoryStream>, 6> streams;
  std::array<vesk::TStream*, 6> faces{};
  vesk::TVEVFSFolder* folder = FAssets->FindFolder("textures/" + Name);
  bool complete = folder != nullptr;
  // The loop stops at the first missing face, and faces read before it are dropped along with
  // streams.
  for (int i = 0; i < 6 && complete; ++i) {
    complete = folder->GetFileByName(kCubeFaces[i]) != nullptr;
    if (complete) {
      streams[i] = folder->ReadFileToMemory(kCubeFaces[i]);
      faces[i] = streams[i].get();
    }
  }
  // A cube map with a face missing stays empty: reflections read black.
  if (complete) FCubeMap->LoadCubeMapFromStreams(faces);

  // The fallback diffuse is rebuilt with each cube-map load: a 4x4 black RGBA texture that the
  // preview modes bind when a part has no diffuse texture.
  FFallbackDiffuse = std::make_unique<vesk::TVETexture>();
  FFallbackDiffuse->TexData = new vesk::TVETextureData;
  FFallbackDiffuse->OwnsTexData = true;
  FFallbackDiffuse->TexData->Anisotropic = 8;
  FFallbackDiffuse->WrapModeS = GL_REPEAT;
  FFallbackDiffuse->WrapModeT = GL_REPEAT;
  // 4 x 4 pixels x 4 bytes gives 64 zero bytes.
  const std::array<std::uint8_t, 4 * 4 * 4> black{};
  FFallbackDiffuse->TexData->CreateTexture(4, 4, vesk::ContentFormatFromName("RGBA", 0), black.data());
}

void TModelRenderer::CreateRenderPasses() {
  // Each pass draws through its callback, and passes run in the order they are added.
  const auto add = [this](const char* Name, bool Depth, GLenum Function, std::function<void()> Draw) {
    auto pass = std::make_unique<vesk::TVECallBackPass>();
    pass->SetName(Name);
    pass->Enabled = true;
    pass->ColorMask = {true, true, true, true};
    pass->DepthMask = Depth;
    pass->DepthFunc = Function;
    pass->DepthTest = Depth;
    pass->OnRenderCall = [Draw = std::move(Draw)](vesk::TVERenderPass&, vesk::TVERenderInfo&) {
      if (Draw) Draw();
    };
    FEngineData->RenderPass().Add(std::move(pass));
  };
  // The clear pass draws nothing; DrawModel clears its own target.
  add("Render->Clear", true, GL_LEQUAL, nullptr);
  add("Render->DrawBuffer", true, GL_LEQUAL, [this] { DrawModel(); });
  // With depth testing off, the bar lies over the model.
  add("Render->UI", false, GL_ALWAYS, [this] { DrawLoadingBar(); });
}

void TModelRenderer::Resize(int Width, int Height) {
  // Zero or negative sizes, such as those of a minimised window, are ignored and the last size is
  // kept.
  if (!Initialized() || Width <= 0 || Height <= 0) return;
  FRenderWidth = Width;
  FRenderHeight = Height;
  FRenderContext->Activate();
  FRenderContext->Resize(static_cast<std::uint32_t>(Width), static_cast<std::uint32_t>(Height));
  RenderFrame();
}

void TModelRenderer::SetLoading(bool Value) {
  if (Value == FLoading) return;
  // Progress restarts at zero on every change of state.
  FLoadingProgress = 0;
  FLoading = Value;
  RenderFrame();
}

void TModelRenderer::SetSelectedCubeMap(const std::string& Name) {
  if (Name == FSelectedCubeMap) return;
  FSelectedCubeMap = Name;
  // Before Initialize only the name is stored; Initialize then loads FSelectedCubeMap.
  if (Initialized()) {
    FRenderContext->Activate();
    LoadCubeMap(Name);
  }
  RenderFrame();
}

void TModelRenderer::UpdateCamera() {
  Camera().CalcViewMatrix();
  Camera().CalcInverseViewMatrix();
}

void TModelRenderer::RenderFrame() {
  if (!Initialized() || FRenderWidth <= 0 || FRenderHeight <= 0) return;
  FRenderContext->Activate();
  // Clears any earlier GL error, so the error read after the swap belongs to this frame.
  glGetError();
  FRenderContext->Render();
  FRenderContext->SwapBuffer();
  const GLenum error = glGetError();
  // FText shows the first error of the frame, for example 1282 "invalid operation", and an
  // error-free frame clears it.
  FText = error == GL_NO_ERROR ? std::string() : "GL_ERROR: " + std::to_string(error) + " " + GLErrorText(error);
}

void TModelRenderer::RenderScene() {
  // On the first timer tick after the timer starts, the camera does not move. Later ticks move it
  // by delta * speed, where speed is the ramp (at least 0.005) times 3, or 30 with Shift. After
  // about 0.5 s held, a 0.016 s frame moves 0.5 * 3 * 0.016 = 0.024.
  if (FFirstDrawTimerEvent) {
    FMoveSpeedScale = 0;
  } else if (AnyKeyDown()) {
    FMoveSpeedScale = std::max(FMoveSpeedScale, 0.005f);
    const float speed = FMoveSpeedScale * (FShiftIsDown ? 30.0f : 3.0f);
    const auto d = static_cast<float>(FTimer->GetDeltaTime() * speed);
    if (FKeyStates[ckForward]) Camera().MoveForward(d);
    if (FKeyStates[ckBackward]) Camera().MoveForward(-d);
    if (FKeyStates[ckLeft]) Camera().MoveRight(-d);
    if (FKeyStates[ckRight]) Camera().MoveRight(d);
    if (FKeyStates[ckUp]) Camera().MoveUpRelative(d);
    if (FKeyStates[ckDown]) Camera().MoveUpRelative(-d);
    UpdateCamera();
  }
  if (AnyKeyDown())
    FMoveSpeedScale = std::min(1.0f, FMoveSpeedScale + static_cast<float>(FTimer->GetDeltaTime()));
  else
    FMoveSpeedScale = 0;
  // Runs the clear, model and UI passes.
  FEngineData->RenderPass().RenderFrame(FEngineData->RenderInfo());
}

void TModelRenderer::DrawModel() {
  vesk::TVERenderState& rs = vesk::VERenderState();
  // The multisample buffer is made, or remade, lazily at the render size.
  if (FMSAABuffer) {
    FMSAABuffer->Initialize(FRenderWidth, FRenderHeight);
    FMSAABuffer->BeginRender();
    rs.SetEnabled(GL_MULTISAMPLE, true);
  } else {
    rs.BindFramebuffer(TargetFramebuffer);
  }
  // Both preview modes use a near-black background; every other mode uses white.
  const bool dark = FRenderMode == renderPreviewNoBump || FRenderMode == renderPreview;
  if (dark)
    glClearColor(0.08f, 0.08f, 0.08f, 0);
  else
    glClearColor(1, 1, 1, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  rs.SetMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Camera().Apply(false);

  rs.SetColor4f(1, 1, 1, 1);
  // The rows are written in reverse and the model is mirrored in x, which
  // leaves the outside of the model counter-clockwise: cull the back.
  glFrontFace(GL_CCW);
  rs.SetCullFace(GL_BACK);
  rs.SetEnabled(GL_CULL_FACE, true);

  // Colours are set per highlight state before the sub-passes. In plain mode unhighlighted parts
  // are grey and selected parts red; in other modes they are white, so the textures show as they
  // are. The alpha of unhighlighted parts follows FModelApha.
  for (content::TModelPart* part : FRenderObjects) {
    switch (part->HighlightMode) {
      case hlNone:
        part->RenderColor = FRenderMode == renderPlain ? std::array<float, 4>{0.3f, 0.3f, 0.3f, FModelApha}
                                                       : std::array<float, 4>{1, 1, 1, FModelApha};
        break;
      case hlHighlighted: part->RenderColor = {0, 0.5019608f, 0.7529412f, 0.6f}; break;
      case hlSelected:
        part->RenderColor = FRenderMode == renderPlain ? std::array<float, 4>{1, 0, 0, 0.8f}
                                                       : std::array<float, 4>{1, 1, 1, 1};
        break;
      default: break;
    }
  }
  rs.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  // Unhighlighted, highlighted and selected parts are drawn in that order, so highlight and
  // selection land over the rest. Opaque sub-passes use the depth test without blending;
  // translucent ones blend with no depth test.
  for (int subPass = hlNone; subPass <= hlSelected; ++subPass) {
    if (subPass == hlNone && FOnlyRenderSelected) continue;
    const bool opaque = (subPass == hlNone && FModelApha == 1.0f) ||
                        (subPass == hlSelected && FRenderMode != renderPlain);
    rs.SetEnabled(GL_BLEND, !opaque);
    rs.SetEnabled(GL_DEPTH_TEST, opaque);
    // Parts are drawn in reverse list order.
    for (auto it = FRenderObjects.rbegin(); it != FRenderObjects.rend(); ++it) {
      content::TModelPart& part = **it;
      if (part.HighlightMode != subPass) continue;
      // Nearly invisible parts, with alpha of 0.01 or less, are skipped in blended sub-passes.
      if (!opaque && part.RenderColor[3] <= 0.01f) continue;
      DrawPartWithMode(part);
    }
  }

  rs.SetEnabled(GL_CULL_FACE, false);
  rs.SetEnabled(GL_BLEND, false);
  // EndRender resolves the multisample image into TargetFramebuffer.
  if (FMSAABuffer) {
    rs.SetEnabled(GL_MULTISAMPLE, false);
    FMSAABuffer->EndRender(TargetFramebuffer);
  }
}

void TModelRenderer::DrawPartWithMode(content::TModelPart& Part) {
  vesk::TVERenderState& rs = vesk::VERenderState();
  const TModelRenderMode mode = FRenderMode;
  const bool preview = IsPreviewMode(mode);
  vesk::TVETexture* unit0 = nullptr;
  vesk::TVETexture* specular = nullptr;
  vesk::TVETexture* bump = nullptr;
  int untextured = shPlain;
  int textured = shPlain;
  // Each mode chooses the texture for unit 0 and its shader; the untextured shader is used when
  // unit0 stays null.
  switch (mode) {
    case renderPlain: untextured = shPlain; break;
    case renderNormals: untextured = shNormals; break;
    case renderTextured:
    case renderTextureAlpha:
    case renderBaseRed:
      // A part that names a diffuse texture which did not load is not drawn. A part with no
      // diffuse texture is drawn with the plain shader.
      if (Part.DiffuseRenderTexture && !LoadedTexture(Part.DiffuseRenderTexture)) return;
      unit0 = LoadedTexture(Part.DiffuseRenderTexture);
      textured = mode == renderTextured ? shTexture : mode == renderTextureAlpha ? shTextureAlpha : shSpecularRed;
      break;
    case renderSpecularRed:
    case renderSpecularAlpha:
      if (Part.SpecularRenderTexture && !LoadedTexture(Part.SpecularRenderTexture)) return;
      unit0 = LoadedTexture(Part.SpecularRenderTexture);
      textured = mode == renderSpecularRed ? shSpecularRed : shSpecularAlpha;
      break;
    case renderBumpMap:
    case renderBumpMapDelta:
      unit0 = LoadedTexture(Part.NormalRenderTexture);
      // The bump modes draw only parts that have a loaded normal map.
      if (!unit0) return;
      textured = mode == renderBumpMap ? shBumpMap : shBumpMapDelta;
      break;
    default: {
      // The preview modes draw only parts whose material uses the environment texture, and only
      // when every texture the part names has loaded.
      if (!Part.Material || !Part.Material->UsesP3DEnvironmentTexture()) return;
      if (Part.DiffuseRenderTexture && !LoadedTexture(Part.DiffuseRenderTexture)) return;
      if (Part.SpecularRenderTexture && !LoadedTexture(Part.SpecularRenderTexture)) return;
      if (Part.NormalRenderTexture && !LoadedTexture(Part.NormalRenderTexture)) return;
      unit0 = LoadedTexture(Part.DiffuseRenderTexture);
      if (!unit0) unit0 = FFallbackDiffuse.get();
      specular = LoadedTexture(Part.SpecularRenderTexture);
      bump = LoadedTexture(Part.NormalRenderTexture);
      // The shader follows the mode's offset from renderOutputGlossiness: renderPreview (offset 3)
      // gives shPreview.
      textured = shOutputGlossiness + (mode - renderOutputGlossiness);
      break;
    }
  }

  rs.SetColor4f(Part.RenderColor[0], Part.RenderColor[1], Part.RenderColor[2], Part.RenderColor[3]);
  rs.SetMatrixMode(GL_MODELVIEW);
  Camera().Apply(false);
  // Mirrors x before the part transform, which pairs with the reversed row order.
  glScalef(-1, 1, 1);
  if (!FNoTransforms) glMultMatrixf(Part.Transform.data());

  vesk::TVEShader* shader = FShaders[static_cast<std::size_t>(unit0 ? textured : untextured)].get();
  shader->Bind();
  rs.SetActiveTexture(GL_TEXTURE0);
  if (unit0) {
    unit0->Bind(GL_TEXTURE_2D);
    shader->SetUniform1i("texture", 0);
  }
  rs.SetActiveTexture(GL_TEXTURE1);
  // The cube map is bound to unit 1 in every mode; an incomplete one is empty.
  FCubeMap->Bind(GL_TEXTURE_CUBE_MAP);
  shader->SetUniform1i("cubemap", 1);
  // Any cube map other than "day" sets the interpolant to 1.
  shader->SetUniform1f("dayNightInterpolant", FSelectedCubeMap == "day" ? 0.0f : 1.0f);
  if (preview) {
    if (specular) {
      rs.SetActiveTexture(GL_TEXTURE2);
      specular->Bind(GL_TEXTURE_2D);
      shader->SetUniform1i("specular", 2);
    }
    shader->SetUniform1f("hasSpecular", specular ? 1.0f : 0.0f);
    if (bump) {
      rs.SetActiveTexture(GL_TEXTURE3);
      bump->Bind(GL_TEXTURE_2D);
      shader->SetUniform1i("normalMap", 3);
    }
    shader->SetUniform1f("hasNormalMap", bump ? 1.0f : 0.0f);
    shader->SetUniform1f("reflectionBrighness", FReflectionBrighness);
    shader->SetUniform1f("reflectionGamma", FReflectionGamma);
    // Part.Material is not null here, because the preview case has already returned for a part
    // without one.
    shader->SetUniform1f("reflectivity", Part.Material->EnvironmentAmount());
    shader->SetUniform1f("glossiness", Part.Material->PrecipitationOffset());
    const content::TGLVectorf4 colour = Part.Material->GetSpecularColor();
    shader->SetUniform4f("specularColor", {colour[0], colour[1], colour[2], colour[3]});
    shader->SetUniformMatrix4fv("inverseModelMatrix", Camera().InverseMatrix);
    shader->SetUniform1f("refractOutput", Part.Material->PrecipitationDepended() ? 1.0f : 0.0f);
  }

  DrawModelPart(Part);

  // Units are released in reverse order of binding, leaving unit 0 active for the shader unbind.
  if (preview) {
    rs.SetActiveTexture(GL_TEXTURE3);
    if (bump) bump->Unbind(GL_TEXTURE_2D);
    rs.SetActiveTexture(GL_TEXTURE2);
    if (specular) specular->Unbind(GL_TEXTURE_2D);
  }
  rs.SetActiveTexture(GL_TEXTURE1);
  FCubeMap->Unbind(GL_TEXTURE_CUBE_MAP);
  rs.SetActiveTexture(GL_TEXTURE0);
  shader->Unbind();
  if (unit0) unit0->Unbind(GL_TEXTURE_2D);
}

void TModelRenderer::DrawModelPart(content::TModelPart& Part) {
  vesk::TVEVBO* vbo = PartVBO(Part);
  if (!vbo) return;
  // TriangleType 2 selects a fan and 3 a strip; any other value draws separate triangles.
  const GLenum primitive =
      Part.TriangleType == 2 ? GL_TRIANGLE_FAN : Part.TriangleType == 3 ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
  // The texture sets are placed from the render info's first unused texture unit on.
  const int base = FEngineData->RenderInfo().UsedTexUnits;
  vbo->Bind();
  vbo->ActivateElement(nullptr, vesk::TVEVBOElementKind::Normal, base);
  vbo->ActivateElement(nullptr, vesk::TVEVBOElementKind::TexCoord, base);
  vbo->ActivateElement(nullptr, vesk::TVEVBOElementKind::Vertex, base);
  vbo->Draw(primitive);
  vbo->DeactivateElement(nullptr, vesk::TVEVBOElementKind::Vertex, base);
  vbo->DeactivateElement(nullptr, vesk::TVEVBOElementKind::TexCoord, base);
  vbo->DeactivateElement(nullptr, vesk::TVEVBOElementKind::Normal, base);
  vbo->Unbind();
}

void TModelRenderer::DrawLoadingBar() {
  if (!FLoading) return;
  vesk::TVERenderState& rs = vesk::VERenderState();
  rs.SetActiveTexture(GL_TEXTURE0);
  const auto w = static_cast<float>(FRenderWidth);
  vesk::TVERenderInfo& info = FEngineData->RenderInfo();
  // Switches to a pixel projection of the render size; BeginPerspective at the end restores the
  // view.
  info.BeginOrtho(0, FRenderWidth, 0, FRenderHeight, -2, 2);
  rs.SetMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  rs.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  rs.SetEnabled(GL_BLEND, true);
  rs.SetEnabled(GL_DEPTH_TEST, false);
  // The fill spans the width less 6 px on each side, rounded to whole pixels: at a width of 806
  // and progress 0.5 it is 397 px wide, from x = 6 to 403.
  const float inner = w - 12;
  const float filled = std::round(inner * FLoadingProgress);
  // A dark translucent background first, then four 2-pixel orange border strips and the fill.
  glBegin(GL_QUADS);
  glColor4f(0, 0, 0, 0.4f);
  Quad(3, 3, w - 3, 19);
  glColor4f(1, 0.5f, 0.152f, 1);
  Quad(3, 3, 5, 19);
  Quad(3, 3, w - 3, 5);
  Quad(3, 17, w - 3, 19);
  Quad(w - 5, 3, w - 3, 19);
  Quad(6, 6, 6 + filled, 16);
  glEnd();
  // The cache must not keep a colour the batch changed behind it.
  rs.SetColor4f(1, 0.5f, 0.152f, 1);
  rs.SetEnabled(GL_BLEND, false);
  info.BeginPerspective();
  rs.SetMatrixMode(GL_MODELVIEW);
}

// ------------------------------------------------------------------ input

int TModelRenderer::KeyToState(int Key) {
  // Keys are compared as upper-case characters; any other key gives -1.
  switch (Key) {
    case 'W': return ckForward;
    case 'S': return ckBackward;
    case 'A': return ckLeft;
    case 'D': return ckRight;
    case 'E': return ckUp;
    case 'Q': return ckDown;
    default: return -1;
  }
}

bool TModelRenderer::AnyKeyDown() const {
  return std::any_of(FKeyStates.begin(), FKeyStates.end(), [](bool down) { return down; });
}

// The host draw timer toggles only when the first key goes down or the last key comes up. Each
// toggle resets the speed ramp and marks the next tick as the first.
void TModelRenderer::SetKeyState(int Index, bool Down) {
  FKeyStates[static_cast<std::size_t>(Index)] = Down;
  const bool run = AnyKeyDown();
  if (run == FDrawTimerOn) return;
  FMoveSpeedScale = 0;
  FFirstDrawTimerEvent = true;
  FDrawTimerOn = run;
  if (FHost.SetDrawTimer) FHost.SetDrawTimer(run);
}

void TModelRenderer::KeyDown(int Key, bool Shift) {
  // Shift is taken from every key event, including keys that do not move the camera.
  FShiftIsDown = Shift;
  if (const int index = KeyToState(Key); index >= 0) SetKeyState(index, true);
}

void TModelRenderer::KeyUp(int Key, bool Shift) {
  FShiftIsDown = Shift;
  if (const int index = KeyToState(Key); index >= 0) SetKeyState(index, false);
}

void TModelRenderer::DrawTimerTick() {
  RenderFrame();
  // Cleared after the frame is drawn, so the first tick only draws and later ticks move the
  // camera.
  FFirstDrawTimerEvent = false;
}

void TModelRenderer::MouseDown(int Button, int X, int Y) {
  FOldMouseX = X;
  FOldMouseY = Y;
  // Right and middle drags capture the mouse; the left button does not.
  if ((Button == mbRight || Button == mbMiddle) && FHost.CaptureMouse) FHost.CaptureMouse();
}

void TModelRenderer::MouseUp(int Button) {
  if ((Button == mbRight || Button == mbMiddle) && FHost.ReleaseMouse) FHost.ReleaseMouse();
}

void TModelRenderer::MouseMove(int Buttons, int X, int Y, bool Shift) {
  // The change since the last event, reversed so that moving left gives a positive dx.
  const auto dx = static_cast<float>(FOldMouseX - X);
  const auto dy = static_cast<float>(FOldMouseY - Y);
  if (FEngineData) {
    // Only one button acts, in the order left, right, middle: left turns the camera, right moves
    // it (ten times as far with Shift), and middle orbits it around the origin.
    if (Buttons & mbLeft) {
      Camera().RotateY(dx * 0.1f);
      Camera().RotateX(dy * 0.1f);
      UpdateCamera();
    } else if (Buttons & mbRight) {
      const float k = Shift ? 0.1f : 0.01f;
      Camera().MoveForward(dy * k);
      Camera().MoveRight(dx * k);
      UpdateCamera();
    } else if (Buttons & mbMiddle) {
      Camera().RotateAroundX({0, 0, 0}, dy * 0.1f);
      Camera().RotateAroundY({0, 0, 0}, dx * 0.1f);
      UpdateCamera();
    }
  }
  // The position is stored and a frame is drawn even when no button is down.
  FOldMouseX = X;
  FOldMouseY = Y;
  RenderFrame();
}

}  // namespace lumvex
