/*
 * Implements several post-processing passes. The simple post pass copies the current framebuffer
 * into a viewport-sized texture and draws it back through an optional shader. The brightness pass
 * draws a TVEFBOPass's colour texture into a small square framebuffer, reads the pixels back as
 * floats and reduces them to one value. The adapter pass draws the scene with per-object callbacks
 * that bind another TVEFBOPass's colour texture and geometry buffers to each object's shader and
 * release them afterwards. The texture-output pass only sets its render state here.
 */
#include "Engine/view/VEPostPasses.h"

#include <algorithm>

#include "Engine/shading/VEFBO.h"
#include "Engine/view/VEFBOPass.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/renderer/VEPrimitiveRenderer.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"

namespace vesk {

namespace {

// Read so a pass can rebind the caller's framebuffer after using its own.
GLuint CurrentFramebuffer() {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  return static_cast<GLuint>(bound);
}

// The viewport is set while the projection matrix mode is current, and modelview mode is restored
// for the drawing that follows.
void SetViewport(int w, int h) {
  TVERenderState& state = VERenderState();
  state.SetMatrixMode(GL_PROJECTION);
  state.SetViewport(0, 0, w, h);
  state.SetMatrixMode(GL_MODELVIEW);
}

}  // namespace

// --- Simple post pass ------------------------------------------------------

TVESimplePostRenderPass::TVESimplePostRenderPass()
    : FTexture(std::make_unique<TVETextureData>()), FShaderProps(std::make_unique<TVEShaderProperties>()) {
  ColorMask = {true, true, true, true};
  DepthMask = false;
  DepthFunc = GL_LEQUAL;
  DepthTest = false;
  PolygonOffset = false;
  FrustumUpdate = false;
  UseGlobalAmbient = true;
  RenderShadowItems = false;
  RenderNoShadowItems = false;
  Stereo = false;
  StereoPerspective = false;
}

TVESimplePostRenderPass::~TVESimplePostRenderPass() = default;

void TVESimplePostRenderPass::Render(TVERenderInfo& info) {
  const std::int32_t w = info.ViewPortX, h = info.ViewPortY;
  if (w <= 0 || h <= 0) return;  // nothing to copy
  TVERenderState& state = VERenderState();
  state.SetActiveTexture(GL_TEXTURE0);
  // Recreated only when the texture is missing or the viewport size changed; if creation fails,
  // nothing is drawn.
  if (!FTexture->TexID || FTexture->Width != w || FTexture->Height != h) {
    FTexture->FreeTexture();
    // Internal format 3, content "RGBA", unsigned bytes, no pixels.
    if (!FTexture->CreateTexture(ClampTextureSize(w), ClampTextureSize(h), 3, 6, 0, nullptr)) return;
    FTexture->Unbind(GL_TEXTURE_2D);
  }
  // The copy uses the texture's own size, which ClampTextureSize may have made smaller than the
  // viewport, so it stays within the texture.
  const std::int32_t cw = FTexture->Width, ch = FTexture->Height;
  SetViewport(w, h);
  state.SetEnabled(GL_TEXTURE_2D, true);
  FTexture->Bind(GL_TEXTURE_2D);
  // Copies the lower-left cw x ch pixels of the current read framebuffer to the texture's origin.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, cw, ch);
  FTexture->Unbind(GL_TEXTURE_2D);

  // Draws the copy back as a full-screen quad; without a Shader the texture is drawn unchanged.
  info.BeginOrtho(-1, 1, 1, -1, 1, -1);
  glLoadIdentity();
  FTexture->Bind(GL_TEXTURE_2D);
  if (Shader) {
    Shader->Bind();
    Shader->SetUniform1i("texture0", 0);
    FShaderProps->Bind(Shader);
  }
  GetFullScreenQuad().Render();
  if (Shader) Shader->Unbind();
  FTexture->Unbind(GL_TEXTURE_2D);
}

// --- Screen brightness -----------------------------------------------------

TVEScreenBrightness::TVEScreenBrightness() = default;
TVEScreenBrightness::~TVEScreenBrightness() = default;

void TVEScreenBrightness::LoadFromNode(const TVEXMLElement& element, TVERenderPassLib* library,
                                       TVEShaderLib* shaderLib) {
  TVERenderPass::LoadFromNode(element, library, shaderLib);
  // The clamp is done in 64 bits, so 0 or a negative value becomes 1 and a huge one becomes
  // kMaxBrightSize.
  BrightSize = static_cast<std::int32_t>(std::clamp<std::int64_t>(XMLAttrInt(element, "BrightSize", 32), 1,
                                                                  kMaxBrightSize));
  DrawTexture = nullptr;
  const std::string source = XMLChildText(element, "DrawTexture");
  // Only a TVEFBOPass can be the source; any other pass type gives nullptr from dynamic_cast.
  if (library && !source.empty()) DrawTexture = dynamic_cast<TVEFBOPass*>(library->Items(source));
}

void TVEScreenBrightness::SaveToNode(TVEXMLElement& element) const {
  TVERenderPass::SaveToNode(element);
  XMLSetAttr(element, "BrightSize", TVEConverter::IntToText(BrightSize));
  if (DrawTexture) element.append_child("DrawTexture").text().set(DrawTexture->Name().c_str());
}

void TVEScreenBrightness::CreateBuffers() {
  // Recorded before the framebuffer is created and rebound at the end, so the caller's target is
  // bound again afterwards.
  const GLuint outer = CurrentFramebuffer();
  FTexture.reset();
  FFBO.reset();
  FBufferSize = ClampTextureSize(std::clamp(BrightSize, 1, kMaxBrightSize));
  FTexture = std::make_unique<TVETexture>();
  auto* data = new TVETextureData();
  data->SetName(Name() + ":brightness");
  FTexture->TexData = data;
  FTexture->OwnsTexData = true;
  FTexture->WrapModeS = FTexture->WrapModeT = GL_CLAMP_TO_EDGE;
  data->CreateTexture(FBufferSize, FBufferSize, 5, nullptr);
  data->Bind(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  data->Unbind(GL_TEXTURE_2D);
  FFBO = std::make_unique<TVEFBO>();
  FFBO->CreateWithDepth(FBufferSize, FBufferSize, 0);
  FFBO->AttachTexture(data->TexID);
  VERenderState().BindFramebuffer(outer);
  // Three floats per texel, so BrightSize 32 gives 32*32*3 = 3072 floats, the size of the GL_RGB
  // float read in Measure.
  FPixels.assign(static_cast<std::size_t>(FBufferSize) * FBufferSize * 3, 0.0f);
}

void TVEScreenBrightness::Prepare(TVERenderInfo& info) {
  TVERenderPass::Prepare(info);
  // Buffers are made only once, so a later BrightSize change does not rebuild them here.
  if (!FFBO) CreateBuffers();
}

void TVEScreenBrightness::Render(TVERenderInfo& info) {
  if (!FFBO) return;
  TVERenderState& state = VERenderState();
  // The framebuffer to return to is read at render time, not taken from CreateBuffers.
  FOuterFramebuffer = CurrentFramebuffer();
  FFBO->Bind(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  info.BeginOrtho(-1, 1, 1, -1, 1, -1);
  SetViewport(FBufferSize, FBufferSize);
  glLoadIdentity();
  // Without a draw texture the cleared target is what is measured: a quad in
  // the current colour would make a black screen look lit.
  if (TVETexture* source = DrawTexture ? DrawTexture->Texture() : nullptr) {
    state.SetActiveTexture(GL_TEXTURE0);
    state.SetEnabled(GL_TEXTURE_2D, true);
    state.SetColor4f(1, 1, 1, 1);
    source->Bind(GL_TEXTURE_2D);
    info.Statistics().AddImmediateBatch();
    GetFullScreenQuad().Render();
    source->Unbind(GL_TEXTURE_2D);
  }
  // Restores perspective, the caller's viewport and the caller's framebuffer before Measure reads
  // the texture back.
  info.BeginPerspective();
  SetViewport(info.ViewPortX, info.ViewPortY);
  state.BindFramebuffer(FOuterFramebuffer);
  Measure();
}

void TVEScreenBrightness::Measure() {
  TVETextureData* data = FTexture->TexData;
  VERenderState().SetActiveTexture(GL_TEXTURE0);
  data->Bind(GL_TEXTURE_2D);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);  // floats: rows are always 4-byte aligned
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, FPixels.data());
  data->Unbind(GL_TEXTURE_2D);
  // The pixels read back are reduced by MeasureBrightness, and the result is kept in FBrightness.
  FBrightness = MeasureBrightness(FPixels, FBufferSize);
}

// --- FBO adapter -----------------------------------------------------------

TVEFBOAdapterPass::TVEFBOAdapterPass() {
  RenderElements = kColorPassElements;
  VBOBinds = kAllVBOBinds;
  ColorMask = {true, true, true, true};
  DepthMask = true;
  DepthFunc = GL_LEQUAL;
}

// Ignores info and draws the scene with this pass's own settings through the base class.
void TVEFBOAdapterPass::Render(TVERenderInfo&) { DrawSceneWithOwnSettings(); }

void TVEFBOAdapterPass::DrawScene(TVERenderSettings& settings) {
  settings.Stereo = Stereo;
  settings.StereoPerspective = StereoPerspective;
  settings.StereoExtra = StereoExtra;
  // Both callbacks capture this, so the pass must outlive any use of these settings.
  settings.BeforeObject = [this](void*, TVEShaderAccess* shader, TVERenderInfo& info, TVEMaterial* material) {
    BeforeObject(shader, info, material);
  };
  settings.AfterObject = [this](void*, TVEShaderAccess* shader, TVERenderInfo& info, TVEMaterial* material) {
    AfterObject(shader, info, material);
  };
  // Without an OnDrawScene handler this method draws nothing.
  if (OnDrawScene) OnDrawScene(*this, settings);
}

void TVEFBOAdapterPass::BeforeObject(TVEShaderAccess* shader, TVERenderInfo& info, TVEMaterial* material) {
  FColorUnit = -1;
  // Any missing piece leaves FColorUnit at -1, which makes AfterObject return without unbinding.
  if (!Source || !shader || !material || !Source->Texture()) return;
  // A deferred-geometry source binds its buffers from the first free unit; the
  // colour texture goes after all of them, never onto the last one.
  FGeometryUnit = info.UsedTexUnits;
  const int buffers = Source->DeferredData ? Source->DeferredData->BindGeometryBuffers(shader, FGeometryUnit) : 0;
  // Suppose UsedTexUnits is 2 and BindGeometryBuffers reports 3 buffers. The buffers take units
  // 2..4, the colour texture takes unit 5, and UsedTexUnits becomes 6.
  const int unit = FGeometryUnit + buffers;
  TVERenderState& state = VERenderState();
  state.SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  state.SetEnabled(GL_TEXTURE_2D, true);
  Source->Texture()->Bind(GL_TEXTURE_2D);
  shader->SetUniform1i("texture" + std::to_string(unit), unit);
  info.UsedTexUnits = unit + 1;
  FColorUnit = unit;
  info.BindDeferredCameraData(*shader, false);
  // Uses the same uniform names as DrawResult, filled from the source pass's target size and time
  // values.
  shader->SetUniform2f("bufferSize", {float(Source->TargetWidth()), float(Source->TargetHeight())});
  shader->SetUniform2f("cameraRange", {float(10 * info.MinZValue), float(info.MaxZValue)});
  shader->SetUniform1f("totalTime", static_cast<float>(Source->TotalTime));
  shader->SetUniform1f("deltaTime", static_cast<float>(Source->DeltaTime));
  shader->SetUniform1f("bufferSizeFactorX", Stereo && info.CameraTwoSideRendering ? 0.5f : 1.0f);
}

void TVEFBOAdapterPass::AfterObject(TVEShaderAccess* shader, TVERenderInfo& info, TVEMaterial* material) {
  if (!Source || !shader || !material || FColorUnit < 0) return;
  VERenderState().SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(FColorUnit));
  Source->Texture()->Unbind(GL_TEXTURE_2D);
  VERenderState().SetEnabled(GL_TEXTURE_2D, false);
  if (Source->DeferredData) Source->DeferredData->UnbindGeometryBuffers(shader, FGeometryUnit);
  VERenderState().SetActiveTexture(GL_TEXTURE0);
  FColorUnit = -1;
  // Resets the used-unit count to 0, not to the value it had before BeforeObject.
  info.UsedTexUnits = 0;
}

// --- Texture combiner ------------------------------------------------------

TVEFBOTextureOutputRenderPass::TVEFBOTextureOutputRenderPass() {
  ColorMask = {true, true, true, true};
  DepthMask = false;
  // Depth testing always passes; stereo starts on for this pass.
  DepthFunc = GL_ALWAYS;
  UseGlobalAmbient = false;
  Stereo = true;
  StereoPerspective = false;
}

}  // namespace vesk
