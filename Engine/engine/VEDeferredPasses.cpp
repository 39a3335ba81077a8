/*
 * Implements deferred shading as four render passes that share a g-buffer of one depth texture and
 * four colour textures. The geometry pass creates the g-buffer in Prepare whenever the viewport
 * size changes, then draws the scene into all four colour attachments at once. The lighting pass
 * puts the textures of its GeometryPass on units 0 to 4, raises info.UsedTexUnits by five and adds
 * each light's contribution with additive blending. The post-geometry and replace-geometry passes
 * draw into another pass's g-buffer. Both need that pass to have created its framebuffer first, so
 * a geometry pass must be prepared before the passes that name it. Every pass that binds a
 * framebuffer also sets info.ActiveFBO, and resets it to 0 when it unbinds.
 */
#include "Engine/engine/VEDeferredPasses.h"

#include <epoxy/gl.h>

#include "Engine/engine/VEEngineData.h"
#include "Engine/view/VECamera.h"
#include "Engine/shading/VEFBO.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/foundation/util/VELogger.h"

namespace vesk {

namespace {

// Content code used for the g-buffer depth when the loaded format is not one of the depth codes 15
// to 18.
constexpr int kDepthContent32 = 18;
// Content code for the four colour textures of the g-buffer.
constexpr int kRGBAContent = 6;

// Treats the library's Parent as the engine data. A null library gives null, and the callers then
// keep the EngineData they already had.
TVEEngineData* OwnerOf(TVERenderPassLib* library) {
  return library ? static_cast<TVEEngineData*>(library->Parent) : nullptr;
}

// Gives null for a null library, an empty name, or a pass of another kind, because dynamic_cast
// rejects anything that is not a TVEDeferredGeometry.
TVEDeferredGeometry* GeometryPassNamed(TVERenderPassLib* library, const std::string& name) {
  if (!library || name.empty()) return nullptr;
  return dynamic_cast<TVEDeferredGeometry*>(library->Items(name));
}

void SetAttr(TVEXMLElement& element, const char* name, const std::string& value) {
  XMLSetAttr(element, name, value);
}

// Lets one fragment shader write all four colour attachments in a single draw. Both
// geometry-writing passes call it after binding the g-buffer framebuffer.
void BindAllDrawBuffers() {
  static const GLenum buffers[4] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT, GL_COLOR_ATTACHMENT2_EXT,
                                    GL_COLOR_ATTACHMENT3_EXT};
  glDrawBuffers(4, buffers);
}

}  // namespace

const std::array<const char*, TVEDeferredGeometry::kTextureCount> TVEDeferredGeometry::kTextureNames = {
    "depth", "albedo", "normal", "specualar", "ambient"};

// Leaves the current matrices as they are when there is no engine data or no current camera.
void TVEDeferredRenderer::ApplyCurrentCamera() {
  if (EngineData && EngineData->CurrentCamera()) EngineData->CurrentCamera()->Apply(false);
}

TVEDeferredGeometry::TVEDeferredGeometry() { DepthContent = 15; }

// A replace pass empties its borrowed pointers in its own destructor, which runs before this one,
// so this call deletes nothing it does not own.
TVEDeferredGeometry::~TVEDeferredGeometry() { TVEDeferredGeometry::FreeGBuffer(); }

void TVEDeferredGeometry::LoadFromNode(const TVEXMLElement& element, TVERenderPassLib* library,
                                       TVEShaderLib* shaderLib) {
  TVERenderPass::LoadFromNode(element, library, shaderLib);
  if (TVEEngineData* owner = OwnerOf(library)) EngineData = owner;
  // Only depth formats can back the g-buffer's depth; anything else (or no
  // attribute) gives the 32-bit one.
  const int content = XMLReadContentFormat(element.child("GBuffer"), -1);
  // For example, a content of 16 is kept, while a colour code such as 6, or -1 for a missing
  // child, becomes 18.
  DepthContent = content >= 15 && content <= 18 ? content : kDepthContent32;
}

void TVEDeferredGeometry::SaveToNode(TVEXMLElement& element) const {
  TVERenderPass::SaveToNode(element);
  TVEXMLElement gbuffer = element.append_child("GBuffer");
  XMLWriteContentFormat(gbuffer, DepthContent);
}

void TVEDeferredGeometry::FreeGBuffer() {
  // Every pointer is set to null after delete. This makes repeated calls harmless and makes
  // Prepare see a missing framebuffer and rebuild it.
  for (int i = kTextureCount - 1; i >= 0; --i) {
    delete FTextures[static_cast<std::size_t>(i)];
    FTextures[static_cast<std::size_t>(i)] = nullptr;
  }
  delete FFramebuffer;
  FFramebuffer = nullptr;
}

void TVEDeferredGeometry::CreateGBuffer(int width, int height) {
  // Drops the previous g-buffer so that a resize replaces the textures rather than leaking them.
  FreeGBuffer();
  for (int i = 0; i < kTextureCount; ++i) {
    auto* texture = new TVETexture();
    texture->TexData = new TVETextureData();
    texture->OwnsTexData = true;
    // For a pass named "Main", the textures are named, for example, "Main:deferred:depth" and
    // "Main:deferred:normal".
    texture->TexData->SetName(Name() + ":deferred:" + kTextureNames[static_cast<std::size_t>(i)]);
    texture->TexData->CreateTexture(width, height, i == 0 ? DepthContent : kRGBAContent, nullptr);
    const GLenum wrap = i == 0 ? GL_CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE;
    texture->WrapModeS = wrap;
    texture->WrapModeT = wrap;
    glBindTexture(GL_TEXTURE_2D, texture->TexData->TexID);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Nearest filtering makes each pixel read back exactly the depth or normal that was written
    // for it, with no blending between neighbours.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    FTextures[static_cast<std::size_t>(i)] = texture;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  FFramebuffer = new TVEFBO();
  // Texture 0 becomes the depth attachment, and textures 1 to 4 are attached as colour attachments
  // in index order.
  FFramebuffer->CreateWithDepth(width, height, FTextures[0]->TexData->TexID);
  for (int i = 1; i < kTextureCount; ++i) FFramebuffer->AttachTexture(FTextures[static_cast<std::size_t>(i)]->TexData->TexID);
  // An incomplete framebuffer is only logged. The pass keeps it and goes on drawing into it.
  if (!FFramebuffer->IsComplete()) VEEventLog().Error("Deferred Renderer", "The g-buffer format is not supported!");
  FFramebuffer->Unbind();
  ++FCreations;
}

void TVEDeferredGeometry::Prepare(TVERenderInfo& info) {
  // Creates the g-buffer on first use and again whenever the viewport size changes, for example
  // from 800×600 to 1024×768.
  if (!FFramebuffer || FFramebuffer->Width() != info.ViewPortX || FFramebuffer->Height() != info.ViewPortY)
    CreateGBuffer(info.ViewPortX, info.ViewPortY);
  if (FFramebuffer) {
    FFramebuffer->Bind(-1);
    // Records the g-buffer as the active target so that code run during the pass draws into it.
    info.ActiveFBO = FFramebuffer->Framebuffer();
    BindAllDrawBuffers();
  }
  TVERenderPass::Prepare(info);
}

void TVEDeferredGeometry::Render(TVERenderInfo& info) {
  // The replace pass sets SkipClear so that it can clear only the parts it chose.
  if (!SkipClear) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ApplyCurrentCamera();
  DrawSceneWithOwnSettings();
  if (FFramebuffer) FFramebuffer->Unbind();
  // Resets the target to the default framebuffer for the passes that follow.
  info.ActiveFBO = 0;
}

void TVEDeferredGeometry::BindGBufferTextures(TVEShaderAccess* shader, int firstUnit) {
  BindGBufferTexturesNamed(shader, firstUnit, firstUnit, "texture");
}

// Texture i goes to unit firstUnit + i, and the sampler named prefix + (firstIndex + i) is set to
// that unit. For example, firstIndex 0, firstUnit 6 and "texture" set texture0 to texture4 to
// units 6 to 10.
void TVEDeferredGeometry::BindGBufferTexturesNamed(TVEShaderAccess* shader, int firstIndex, int firstUnit,
                                                   const std::string& prefix) {
  if (!shader) return;
  TVERenderState& state = VERenderState();
  for (int i = 0; i < kTextureCount; ++i) {
    state.SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(firstUnit + i));
    state.SetEnabled(GL_TEXTURE_2D, true);
    if (TVETexture* t = FTextures[static_cast<std::size_t>(i)]) t->Bind(GL_TEXTURE_2D);
    shader->SetUniform1i(prefix + std::to_string(firstIndex + i), firstUnit + i);
  }
}

// Works in reverse order, so unit firstUnit is the active unit when the method returns.
void TVEDeferredGeometry::UnbindGBufferTextures(TVEShaderAccess* shader, int firstUnit) {
  if (!shader) return;
  TVERenderState& state = VERenderState();
  for (int i = kTextureCount - 1; i >= 0; --i) {
    state.SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(firstUnit + i));
    if (TVETexture* t = FTextures[static_cast<std::size_t>(i)]) t->Unbind(GL_TEXTURE_2D);
    state.SetEnabled(GL_TEXTURE_2D, false);
  }
}

// Moving each slot to null releases the usage count this pass holds on its shaders.
TVEDeferredLighting::~TVEDeferredLighting() {
  Move(FAmbient, nullptr);
  Move(FAmbientIlluminated, nullptr);
  Move(FIllumination, nullptr);
}

void TVEDeferredLighting::Move(TVEShader*& slot, TVEShader* shader) {
  // Assigning the shader already held leaves its usage count untouched.
  if (slot == shader) return;
  TVEShaderObject::DecUsage(slot);
  slot = shader;
  TVEShaderObject::IncUsage(slot);
}

void TVEDeferredLighting::SetAmbientShader(TVEShader* shader) { Move(FAmbient, shader); }
void TVEDeferredLighting::SetAmbientIlluminatedShader(TVEShader* shader) { Move(FAmbientIlluminated, shader); }
void TVEDeferredLighting::SetIlluminationShader(TVEShader* shader) { Move(FIllumination, shader); }

void TVEDeferredLighting::LoadFromNode(const TVEXMLElement& element, TVERenderPassLib* library,
                                       TVEShaderLib* shaderLib) {
  TVERenderPass::LoadFromNode(element, library, shaderLib);
  if (TVEEngineData* owner = OwnerOf(library)) EngineData = owner;
  Perspective = XMLAttrBool(element, "Perspective", false);
  const TVEXMLElement node = element.child("DeferredLighting");
  // Without a DeferredLighting child, the shaders and GeometryPass keep their previous values.
  // Only Perspective is read.
  if (!node) return;
  auto shader = [&](const char* attr) -> TVEShader* {
    const std::string name = XMLAttrText(node, attr);
    // An empty attribute or a missing shader library gives no shader. The slot is then cleared
    // through Move.
    return shaderLib && !name.empty() ? shaderLib->Items(name) : nullptr;
  };
  SetAmbientShader(shader("AmbientShader"));
  SetAmbientIlluminatedShader(shader("AmbientShaderIlluminated"));
  SetIlluminationShader(shader("IlluminationShader"));
  // Must name a deferred-geometry pass. Otherwise the field is null and every stage of this pass
  // does nothing.
  GeometryPass = GeometryPassNamed(library, XMLAttrText(node, "GeometryPass"));
}

void TVEDeferredLighting::SaveToNode(TVEXMLElement& element) const {
  TVERenderPass::SaveToNode(element);
  SetAttr(element, "Perspective", Perspective ? "true" : "false");
  TVEXMLElement node = element.append_child("DeferredLighting");
  if (FAmbient) SetAttr(node, "AmbientShader", FAmbient->Name());
  if (FAmbientIlluminated) SetAttr(node, "AmbientShaderIlluminated", FAmbientIlluminated->Name());
  if (FIllumination) SetAttr(node, "IlluminationShader", FIllumination->Name());
  if (GeometryPass) SetAttr(node, "GeometryPass", GeometryPass->Name());
}

void TVEDeferredLighting::Prepare(TVERenderInfo& info) {
  // With no geometry pass, Prepare, Render and EndRender all return early, including the
  // base-class calls. This keeps them paired.
  if (!GeometryPass) return;
  TVERenderPass::Prepare(info);
  TVERenderState& state = VERenderState();
  // The g-buffer always goes on units 0 to 4, whatever UsedTexUnits was. Raising the count
  // afterwards moves later bindings, such as a light's shadow map, above them.
  for (int i = 0; i < TVEDeferredGeometry::kTextureCount; ++i) {
    state.SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    state.SetEnabled(GL_TEXTURE_2D, true);
    if (TVETexture* t = GeometryPass->GBufferTexture(i)) t->Bind(GL_TEXTURE_2D);
  }
  info.UsedTexUnits += TVEDeferredGeometry::kTextureCount;
  state.SetEnabled(GL_BLEND, true);
  // One-to-one additive blending sums the output of each light drawn over the scene.
  state.SetBlendFunc(GL_ONE, GL_ONE);
  if (Perspective) {
    info.ApplyProjection();
    ApplyCurrentCamera();
    // With Perspective set, the light volumes are drawn in 3D with the camera. Attaching the
    // g-buffer depth to the bound framebuffer makes them depth-tested against the scene.
    if (TVETexture* depth = GeometryPass->GBufferTexture(0))
      glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depth->TexData->TexID, 0);
  }
}

void TVEDeferredLighting::Render(TVERenderInfo&) {
  if (!GeometryPass) return;
  DrawSceneWithOwnSettings();
}

void TVEDeferredLighting::EndRender(TVERenderInfo& info) {
  if (!GeometryPass) return;
  TVERenderState& state = VERenderState();
  for (int i = TVEDeferredGeometry::kTextureCount - 1; i >= 0; --i) {
    state.SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    if (TVETexture* t = GeometryPass->GBufferTexture(i)) t->Unbind(GL_TEXTURE_2D);
    state.SetEnabled(GL_TEXTURE_2D, false);
  }
  // Undoes the increase made in Prepare, so the unit count is back to its value before the pass.
  info.UsedTexUnits -= TVEDeferredGeometry::kTextureCount;
  TVERenderPass::EndRender(info);
  // Restores the perspective projection for the passes that follow.
  info.BeginPerspective();
}

void TVEDeferredPostGeometry::LoadFromNode(const TVEXMLElement& element, TVERenderPassLib* library,
                                           TVEShaderLib* shaderLib) {
  TVERenderPass::LoadFromNode(element, library, shaderLib);
  if (TVEEngineData* owner = OwnerOf(library)) EngineData = owner;
  // Reads the geometry pass from a DeferredLighting child, the same element name and attribute the
  // lighting pass uses.
  GeometryPass = GeometryPassNamed(library, XMLAttrText(element.child("DeferredLighting"), "GeometryPass"));
}

void TVEDeferredPostGeometry::SaveToNode(TVEXMLElement& element) const {
  TVERenderPass::SaveToNode(element);
  if (GeometryPass) {
    TVEXMLElement node = element.append_child("DeferredLighting");
    SetAttr(node, "GeometryPass", GeometryPass->Name());
  }
}

void TVEDeferredPostGeometry::Prepare(TVERenderInfo& info) {
  // Skips the pass when the geometry pass has not yet created its framebuffer, which happens in
  // that pass's Prepare.
  if (!GeometryPass || !GeometryPass->Framebuffer()) return;
  GeometryPass->Framebuffer()->Bind(-1);
  info.ActiveFBO = GeometryPass->Framebuffer()->Framebuffer();
  BindAllDrawBuffers();
  TVERenderPass::Prepare(info);
}

// Draws over the existing g-buffer contents without clearing them.
void TVEDeferredPostGeometry::Render(TVERenderInfo& info) {
  if (!GeometryPass || !GeometryPass->Framebuffer()) return;
  ApplyCurrentCamera();
  DrawSceneWithOwnSettings();
  GeometryPass->Framebuffer()->Unbind();
  info.ActiveFBO = 0;
}

TVEDeferredReplaceGeometry::~TVEDeferredReplaceGeometry() {
  // The references belong to the source: drop them before the base frees.
  FFramebuffer = nullptr;
  FTextures.fill(nullptr);
}

void TVEDeferredReplaceGeometry::LoadFromNode(const TVEXMLElement& element, TVERenderPassLib* library,
                                              TVEShaderLib* shaderLib) {
  TVEDeferredGeometry::LoadFromNode(element, library, shaderLib);
  // Resolves the source after the base load. The DepthContent read by the base goes unused here,
  // because CreateGBuffer does nothing for this class.
  SetSource(GeometryPassNamed(library, XMLAttrText(element.child("DeferredLighting"), "GeometryPass")));
  const TVEXMLElement clear = element.child("ClearElements");
  ClearDepth = XMLAttrBool(clear, "Depth", false);
  ClearColor = XMLAttrBool(clear, "Color", false);
}

void TVEDeferredReplaceGeometry::SaveToNode(TVEXMLElement& element) const {
  TVEDeferredGeometry::SaveToNode(element);
  if (FSource) {
    TVEXMLElement node = element.append_child("DeferredLighting");
    SetAttr(node, "GeometryPass", FSource->Name());
  }
  TVEXMLElement clear = element.append_child("ClearElements");
  SetAttr(clear, "Depth", ClearDepth ? "true" : "false");
  SetAttr(clear, "Color", ClearColor ? "true" : "false");
}

// Copies the source's framebuffer and texture pointers into the inherited fields. The base
// Prepare, Render and bind methods then act on the source's g-buffer.
void TVEDeferredReplaceGeometry::SetSource(TVEDeferredGeometry* pass) {
  FSource = pass;
  FFramebuffer = pass ? pass->Framebuffer() : nullptr;
  for (int i = 0; i < kTextureCount; ++i)
    FTextures[static_cast<std::size_t>(i)] = pass ? pass->GBufferTexture(i) : nullptr;
}

void TVEDeferredReplaceGeometry::Prepare(TVERenderInfo& info) {
  if (!FSource) return;
  // Refreshed on every Prepare because the source rebuilds its g-buffer on resize, which would
  // leave the copied pointers stale.
  SetSource(FSource);
  if (!FFramebuffer) return;
  FFramebuffer->Bind(-1);
  info.ActiveFBO = FFramebuffer->Framebuffer();
  BindAllDrawBuffers();
  TVERenderPass::Prepare(info);
}

void TVEDeferredReplaceGeometry::Render(TVERenderInfo& info) {
  if (!FSource || !FFramebuffer) return;
  // Stops the base Render from clearing everything. The mask below clears only what was asked for,
  // for example just the depth bit when only ClearDepth is set.
  SkipClear = true;
  GLbitfield mask = 0;
  if (ClearDepth) mask |= GL_DEPTH_BUFFER_BIT;
  if (ClearColor) mask |= GL_COLOR_BUFFER_BIT;
  if (mask) glClear(mask);
  TVEDeferredGeometry::Render(info);
}

// Each entry pairs a type name, matching GetTypeName, with a factory that makes a fresh pass of
// that kind.
std::vector<std::pair<std::string, TVERenderPassFactory>> DeferredRenderPassKinds() {
  return {{"DeferredGeometry", [] { return std::make_unique<TVEDeferredGeometry>(); }},
          {"DeferredLighting", [] { return std::make_unique<TVEDeferredLighting>(); }},
          {"DeferredPostGeometry", [] { return std::make_unique<TVEDeferredPostGeometry>(); }},
          {"DeferredReplaceGeometry", [] { return std::make_unique<TVEDeferredReplaceGeometry>(); }}};
}

}  // namespace vesk
