/*
 * Implements a render pass that sends a list of child passes into its own framebuffer and then
 * composites the result. LoadFromNode and SaveToNode read and write the pass's XML settings.
 * Prepare sizes the buffers through CreateBuffers, records the caller's framebuffer and binds its
 * own. Render clears the framebuffer and runs each enabled child between the child's Prepare and
 * EndRender. EndRender then either detaches a camera's target texture or calls DrawResult, which
 * draws the colour texture as a full-screen quad, optionally through the draw shader. Prepare,
 * Render and EndRender must run in that order each frame, because state saved by one is restored
 * by the next.
 */
#include "Engine/view/VEFBOPass.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>
#include <random>

#include "Engine/view/VECamera.h"
#include "Engine/shading/VEFBO.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/renderer/VEPrimitiveRenderer.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/foundation/util/VEDebug.h"
#include "Engine/foundation/util/VELogger.h"

namespace vesk {

namespace {

// Indexed by a child entry's blend-factor byte; SaveToNode clamps the index to 9, so any larger
// byte writes the last name.
const char* const kBlendFactorNames[10] = {
    "Zero",      "One",         "SourceColor", "OneMinusSourceColor", "DestColor",
    "OneMinusDestColor", "SourceAlpha", "OneMinusSourceAlpha", "DestAlpha", "OneMinusDestAlpha"};

// Case-insensitive match against lowercase "pass", so "Pass" and "PASS" also qualify; any other
// length is rejected before comparing.
bool IsPassElement(std::string_view name) {
  return name.size() == 4 && std::equal(name.begin(), name.end(), "pass", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

const char* BoolText(bool b) { return b ? "true" : "false"; }

// Float formats fall back to 8-bit ones when the configuration forbids them.
int AllowedContent(int content) {
  // With float textures allowed, every content passes unchanged; otherwise, for example, 8 becomes
  // 5 and 10 becomes 6, and unlisted values stay as they are.
  if (VEEngineConfig().FloatTextures) return content;
  switch (content) {
    case 7: case 8: case 11: return 5;
    case 9: case 10: case 12: return 6;
    default: return content;
  }
}

}  // namespace

void TVEChildPassList::Delete(int index) {
  // Out-of-range indexes are ignored.
  if (index >= 0 && index < GetCount()) FItems.erase(FItems.begin() + index);
}

TVEChildPassEntry* TVEChildPassList::Items(int index) const {
  // Returns nullptr for any index outside 0..GetCount()-1.
  return index < 0 || index >= GetCount() ? nullptr : FItems[static_cast<std::size_t>(index)].get();
}

TVEFBOPass::TVEFBOPass() : FShaderProps(std::make_unique<TVEShaderProperties>()) {}

TVEFBOPass::~TVEFBOPass() {
  // Goes through SetDrawShader so the usage taken on the shader is released; the textures and
  // framebuffer are freed after it.
  SetDrawShader(nullptr);
  FDepth0.reset();
  FDepth1.reset();
  FChildPasses.Clear();
  FFBO.reset();
  FColor.reset();
}

void TVEFBOPass::AddChildPass(TVERenderPass* pass) {
  TVEChildPassEntry entry;
  entry.Pass = pass;
  FChildPasses.Add(entry);
}

void TVEFBOPass::SetDrawShader(TVEShader* shader) {
  // Setting the same shader again returns early, leaving its usage count untouched.
  if (shader == FDrawShader) return;
  TVEShaderObject::DecUsage(FDrawShader);
  FDrawShader = shader;
  TVEShaderObject::IncUsage(FDrawShader);
}

void TVEFBOPass::LoadFromNode(const TVEXMLElement& element, TVERenderPassLib* library,
                              TVEShaderLib* shaderLib) {
  // The base class reads the shared pass settings first; everything below adds to them.
  TVERenderPass::LoadFromNode(element, library, shaderLib);
  ShaderEnabled = XMLAttrBool(element, "ShaderEnabled", true);
  // Stored inverted: a missing EnableBlendChange attribute reads as true, so NoBlendChange becomes
  // false.
  NoBlendChange = !XMLAttrBool(element, "EnableBlendChange", true);
  // The children are rebuilt from scratch. A node is dropped when its name is not "pass", when it
  // is read without a library, or when its text names no pass in the library.
  FChildPasses.Clear();
  for (auto child : element.child("ChildPasses").children()) {
    if (!IsPassElement(child.name()) || !library) continue;
    TVERenderPass* pass = library->Items(child.text().get());
    if (!pass) continue;
    TVEChildPassEntry entry;
    entry.Pass = pass;
    entry.Enabled = XMLAttrBool(child, "Enabled", true);
    entry.CustomBlend = XMLAttrBool(child, "CustomBlend", false);
    entry.Source = BlendFactorFromName(XMLAttrText(child, "Source"));
    entry.Dest = BlendFactorFromName(XMLAttrText(child, "Dest"));
    FChildPasses.Add(entry);
  }
  // Antialiasing falls back to off when the node is absent, but Scale and MaxScaleSize then keep
  // their previous values.
  Antialiasing = false;
  if (auto aa = element.child("Antialiasing")) {
    Antialiasing = XMLAttrBool(aa, "Enabled", false);
    const TGLVectorf2 scale = XMLReadVec2(aa.child("Scale"), "x", "y");
    const TGLVectorf2 maxTo = XMLReadVec2(aa.child("MaxScaleTo"), "x", "y");
    // NaN (no number) clamps to the lower bound as well.
    auto clamp = [](float v, float lo, float hi) { return std::isnan(v) ? lo : ClampFloat(v, lo, hi); };
    // Each axis is limited to 0.1..1024, so a zero or negative scale cannot produce an empty
    // texture.
    Scale = {clamp(scale.x, 0.1f, 1024), clamp(scale.y, 0.1f, 1024)};
    MaxScaleSize = {clamp(maxTo.x, 512, 4096), clamp(maxTo.y, 512, 4096)};
  }
  // The content read (default 5) goes through AllowedContent, so a float format is replaced when
  // the configuration forbids float textures.
  TextureType = AllowedContent(XMLReadContentFormat(element.child("TexContent"), 5));
  SaveDepth = XMLAttrBool(element, "SaveLastDepth", false);
  Material = nullptr;
  // The material is looked up by name and stays null without the node, a library or a material
  // library.
  if (auto material = element.child("Material"); material && library && library->MaterialLib)
    Material = library->MaterialLib->GetItemN(material.text().get());
  DeferredData = nullptr;
  // The draw shader is resolved only with a shader library; GeometryData names another pass in the
  // render-pass library, whose buffers DrawResult binds for the shader.
  if (auto draw = element.child("DrawShader")) {
    if (shaderLib) SetDrawShader(shaderLib->Items(draw.text().get()));
    const std::string geometry = XMLAttrText(draw, "GeometryData");
    if (library && !geometry.empty()) DeferredData = library->Items(geometry);
  }
  if (auto props = element.child("ShaderProperty")) FShaderProps->LoadFromNode(props);
  if (auto size = element.child("SizeOption")) {
    UseFixedSize = XMLAttrBool(size, "Enabled", false);
    // The clamp is done in 64 bits before narrowing, so a huge value becomes 16384 instead of
    // wrapping, and 0 or a negative value becomes 1.
    FixedWidth = static_cast<std::int32_t>(std::clamp<std::int64_t>(XMLAttrInt(size, "Width", 32), 1, 16384));
    FixedHeight = static_cast<std::int32_t>(std::clamp<std::int64_t>(XMLAttrInt(size, "Height", 32), 1, 16384));
  }
}

void TVEFBOPass::SaveToNode(TVEXMLElement& element) const {
  TVERenderPass::SaveToNode(element);
  XMLSetAttr(element, "ShaderEnabled", BoolText(ShaderEnabled));
  // Written only when false, which matches LoadFromNode's default of true for a missing attribute.
  if (NoBlendChange) XMLSetAttr(element, "EnableBlendChange", "false");
  auto children = element.append_child("ChildPasses");
  for (int i = 0; i < FChildPasses.GetCount(); ++i) {
    const TVEChildPassEntry& e = *FChildPasses.Items(i);
    auto pass = children.append_child("Pass");
    pass.text().set(e.Pass ? e.Pass->Name().c_str() : "");
    XMLSetAttr(pass, "Enabled", BoolText(e.Enabled));
    XMLSetAttr(pass, "CustomBlend", BoolText(e.CustomBlend));
    // min keeps the index inside the ten-entry name table.
    XMLSetAttr(pass, "Source", kBlendFactorNames[std::min<int>(e.Source, 9)]);
    XMLSetAttr(pass, "Dest", kBlendFactorNames[std::min<int>(e.Dest, 9)]);
  }
  auto aa = element.append_child("Antialiasing");
  XMLSetAttr(aa, "Enabled", BoolText(Antialiasing));
  XMLWriteVec2(Scale, aa.append_child("Scale"), "x", "y");
  XMLWriteVec2(MaxScaleSize, aa.append_child("MaxScaleTo"), "x", "y");
  auto content = element.append_child("TexContent");
  XMLWriteContentFormat(content, TextureType);
  if (Material) element.append_child("Material").text().set(Material->Name().c_str());
  if (FDrawShader) {
    auto draw = element.append_child("DrawShader");
    draw.text().set(FDrawShader->Name().c_str());
    if (DeferredData) XMLSetAttr(draw, "GeometryData", DeferredData->Name());
  }
  // Written only when set; a missing attribute loads as false.
  if (SaveDepth) XMLSetAttr(element, "SaveLastDepth", "1");
  auto props = element.append_child("ShaderProperty");
  FShaderProps->SaveToNode(props);
  auto size = element.append_child("SizeOption");
  XMLSetAttr(size, "Enabled", BoolText(UseFixedSize));
  XMLSetAttr(size, "Width", TVEConverter::IntToText(FixedWidth));
  XMLSetAttr(size, "Height", TVEConverter::IntToText(FixedHeight));
}

void TVEFBOPass::FreeBuffers() {
  FFBO.reset();
  FColor.reset();
  FDepth0.reset();
  FDepth1.reset();
}

// Sized from FTexWidth and FTexHeight, so CreateBuffers must store the new size before calling
// this. The texture owns its data, which is named after the pass plus the suffix.
std::unique_ptr<TVETexture> TVEFBOPass::MakeTexture(const std::string& suffix, int content) {
  auto texture = std::make_unique<TVETexture>();
  auto* data = new TVETextureData();
  data->SetName(Name() + suffix);
  texture->TexData = data;
  texture->OwnsTexData = true;
  texture->WrapModeS = texture->WrapModeT = texture->WrapModeR = GL_CLAMP;
  data->CreateTexture(FTexWidth, FTexHeight, content, nullptr);
  data->Bind(GL_TEXTURE_2D);
  // Nearest filtering and edge clamping are set on the GL texture itself, alongside the wrap modes
  // stored on the wrapper.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Only the content FDepth0 is made with gets GL_DEPTH_TEXTURE_MODE set to GL_INTENSITY.
  if (content == 16) glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY);
  data->Unbind(GL_TEXTURE_2D);
  return texture;
}

bool TVEFBOPass::CreateBuffers(std::int32_t width, std::int32_t height) {
  // Texture size comes from one of three sources, each clamped by ClampTextureSize. With
  // Antialiasing it is the logical size times Scale, so 800x600 at Scale (2,2) gives 1600x1200.
  // Otherwise it is the fixed size with UseFixedSize, and the logical size without. Antialiasing
  // is checked first, so it wins when both flags are set.
  std::int32_t texW = width, texH = height;
  if (Antialiasing) {
    texW = ClampTextureSize(std::nearbyint(width * double(Scale.x)));
    texH = ClampTextureSize(std::nearbyint(height * double(Scale.y)));
  } else if (UseFixedSize) {
    texW = ClampTextureSize(FixedWidth);
    texH = ClampTextureSize(FixedHeight);
  } else {
    texW = ClampTextureSize(width);
    texH = ClampTextureSize(height);
  }
  // Nothing is rebuilt while the framebuffer exists and both the logical and the texture sizes are
  // unchanged.
  if (FFBO && FLogicalWidth == width && FLogicalHeight == height && FTexWidth == texW &&
      FTexHeight == texH)
    return true;
  FreeBuffers();
  FTexWidth = texW;
  FTexHeight = texH;
  FLogicalWidth = width;
  FLogicalHeight = height;
  // The target size is what the framebuffer is created with and the viewport Render restores after
  // an antialiased pass. It equals the texture size with UseFixedSize and is the clamped logical
  // size otherwise.
  if (UseFixedSize) {
    FTargetWidth = texW;
    FTargetHeight = texH;
  } else {
    FTargetWidth = ClampTextureSize(width);
    FTargetHeight = ClampTextureSize(height);
  }
  FFBO = std::make_unique<TVEFBO>();
  // With a render target no textures are made: the framebuffer gets depth at the target's size,
  // Prepare attaches the target, and saving depth is switched off.
  if (RenderTarget && RenderTarget->TexData) {
    FFBO->CreateWithDepth(RenderTarget->TexData->Width, RenderTarget->TexData->Height, 0);
    SaveDepth = false;
  } else {
    // FDepth1 exists only when the previous frame's depth is kept; Prepare alternates the depth
    // attachment between the two textures.
    FDepth0 = MakeTexture(":r2t:depth0", 16);
    if (SaveDepth) FDepth1 = MakeTexture(":r2t:depth1", 15);
    FColor = MakeTexture(":r2t:color", TextureType);
    FFBO->CreateWithDepth(FTargetWidth, FTargetHeight, FDepth0->TexData->TexID);
    FFBO->AttachTexture(FColor->TexData->TexID);
    glBindTexture(GL_TEXTURE_2D, 0);
    // On failure the caller's framebuffer is rebound and every buffer is freed. That leaves FFBO
    // null, which makes Prepare, Render and EndRender skip the pass.
    if (!FFBO->IsComplete()) {
      VEEventLog().Error("Framebuffer of render pass " + Name() + " is incomplete: pass skipped");
      VERenderState().BindFramebuffer(FOuterFramebuffer);
      FreeBuffers();
      return false;
    }
  }
  // Rebinds the caller's framebuffer recorded in Prepare.
  VERenderState().BindFramebuffer(FOuterFramebuffer);
  // Resetting the index means the first Prepare flips it to 1 and writes depth into FDepth0.
  if (SaveDepth) FDepthIndex = 0;
  return true;
}

void TVEFBOPass::Prepare(TVERenderInfo& info) {
  // The logical size is the render target's size, else the fixed size, else the viewport.
  // CreateBuffers stores the same value in FLogicalWidth/Height, so the comparison below only
  // rebuilds on a real change.
  std::int32_t w = info.ViewPortX, h = info.ViewPortY;
  if (RenderTarget && RenderTarget->TexData) {
    w = RenderTarget->TexData->Width;
    h = RenderTarget->TexData->Height;
  } else if (UseFixedSize) {
    w = FixedWidth;
    h = FixedHeight;
  }
  // The target the result goes back to: the screen, or an enclosing pass's framebuffer.
  GLint outer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &outer);
  FOuterFramebuffer = static_cast<GLuint>(outer);
  // The result of CreateBuffers is not checked, because on failure FFBO is null and the return
  // below skips the pass.
  if (!FFBO || FLogicalWidth != w || FLogicalHeight != h) CreateBuffers(w, h);
  TVERenderPass::Prepare(info);
  if (!FFBO) return;
  FFBO->Bind(-1);
  // The camera's target is attached again each frame; EndRender detaches it.
  if (RenderTarget && RenderTarget->TexData) FFBO->AttachTexture(RenderTarget->TexData->TexID);
  // Depth alternates between the two textures. When the index becomes 1 this frame's depth goes to
  // FDepth0, and when it becomes 0 it goes to FDepth1, so the other texture still holds the
  // previous frame's depth.
  if (SaveDepth && FDepth0 && FDepth1) {
    FDepthIndex = 1 - FDepthIndex;
    TVETexture* depth = FDepthIndex == 0 ? FDepth1.get() : FDepth0.get();
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                              depth->TexData->TexID, 0);
  }
  const GLenum buffers[1] = {GL_COLOR_ATTACHMENT0_EXT};
  glDrawBuffers(1, buffers);
  TVERenderState& state = VERenderState();
  // Antialiased: the viewport grows to the texture size, for example 1600x1200 for an 800x600 view
  // at scale 2. Render sets it back to the target size.
  if (Antialiasing) {
    state.SetMatrixMode(GL_PROJECTION);
    state.SetViewport(0, 0, FTexWidth, FTexHeight);
    state.SetMatrixMode(GL_MODELVIEW);
  } else if (UseFixedSize) {
    // The caller's viewport is saved and replaced so children see the fixed texture size; Render
    // restores it.
    FSavedWidth = info.ViewPortX;
    FSavedHeight = info.ViewPortY;
    info.ViewPortX = FTexWidth;
    info.ViewPortY = FTexHeight;
    state.SetMatrixMode(GL_PROJECTION);
    state.SetViewport(0, 0, FTexWidth, FTexHeight);
    state.SetMatrixMode(GL_MODELVIEW);
  }
}

void TVEFBOPass::BindChildTarget(TVERenderInfo& info) {
  // Publishing the framebuffer in info tells children which framebuffer is active.
  FFBO->Bind(0);
  info.ActiveFBO = FFBO->Framebuffer();
}

void TVEFBOPass::Render(TVERenderInfo& info) {
  if (!FFBO) return;  // no framebuffer could be made: the pass is skipped
  TVERenderState& state = VERenderState();
  BindChildTarget(info);
  if (UseFixedSize) state.SetViewport(0, 0, FTargetWidth, FTargetHeight);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (Camera) Camera->Apply(false);
  for (int i = 0; i < FChildPasses.GetCount(); ++i) {
    TVEChildPassEntry& e = *FChildPasses.Items(i);
    // Disabled entries, entries without a pass, and passes that need no render this frame are
    // skipped, with neither Prepare nor EndRender called.
    if (!e.Enabled || !e.Pass || !e.Pass->NeedsRender(info)) continue;
    e.Pass->Prepare(info);
    // Blending is set explicitly for each child: on with its own factors when CustomBlend is set,
    // off otherwise, so one child's blend state never carries into the next.
    if (e.CustomBlend) {
      state.SetEnabled(GL_BLEND, true);
      state.SetBlendFunc(BlendFactorToGL(e.Source), BlendFactorToGL(e.Dest));
    } else {
      state.SetEnabled(GL_BLEND, false);
    }
    e.Pass->Render(info);
    if (e.CustomBlend) state.SetEnabled(GL_BLEND, false);
    BindChildTarget(info);  // a child may have bound another framebuffer
    e.Pass->EndRender(info);
  }
  // Undoes Prepare's viewport change: the target size after an antialiased pass, the saved caller
  // viewport after a fixed-size one.
  if (Antialiasing) {
    state.SetViewport(0, 0, FTargetWidth, FTargetHeight);
  } else if (UseFixedSize) {
    info.ViewPortX = FSavedWidth;
    info.ViewPortY = FSavedHeight;
    state.SetViewport(0, 0, FSavedWidth, FSavedHeight);
  }
  // Clears the active framebuffer in info and rebinds the caller's before EndRender composites.
  info.ActiveFBO = 0;
  VERenderState().BindFramebuffer(FOuterFramebuffer);
}

void TVEFBOPass::EndRender(TVERenderInfo& info) {
  // With a render target the children's output is already in the camera texture, so the texture is
  // detached and nothing is composited.
  if (FFBO && RenderTarget && RenderTarget->TexData) {
    FFBO->Bind(0);
    FFBO->DetachTexture();
    VERenderState().BindFramebuffer(FOuterFramebuffer);
  } else if (FFBO) {
    DrawResult(info);
    // DrawResult leaves an orthographic projection active; this restores perspective.
    info.BeginPerspective();
  }
  TVERenderPass::EndRender(info);
}

void TVEFBOPass::DrawResult(TVERenderInfo& info) {
  TVERenderState& state = VERenderState();
  glPushMatrix();
  // A full-screen orthographic projection inside a pushed matrix, which is popped at the end.
  info.BeginOrtho(-1, 1, 1, -1, 1, -1);
  glLoadIdentity();
  state.SetColor4f(1, 1, 1, 1);
  state.SetEnabled(GL_DEPTH_TEST, false);
  // The blend factors are additive (ONE, ONE), but blending is enabled only when NoBlendChange is
  // set; otherwise the quad overwrites the target.
  state.SetBlendFunc(GL_ONE, GL_ONE);
  state.SetActiveTexture(GL_TEXTURE0);
  state.SetEnabled(GL_TEXTURE_2D, true);
  FColor->Bind(GL_TEXTURE_2D);
  state.SetEnabled(GL_BLEND, NoBlendChange);
  const bool withShader = FDrawShader && ShaderEnabled;
  // Both units are reset, so DepthTexUnit reports -1 when no shader runs, and -1 for index 1 when
  // only one depth texture exists.
  FDepthUnits[0] = FDepthUnits[1] = -1;
  // Texture units are laid out as 0 for colour, 1 for FDepth0 and 2 for FDepth1, then material
  // textures from kMaterialFirstUnit, then geometry buffers.
  if (withShader) {
    state.SetActiveTexture(GL_TEXTURE1);
    state.SetEnabled(GL_TEXTURE_2D, true);
    FDepth0->Bind(GL_TEXTURE_2D);
    if (SaveDepth && FDepth1) {
      state.SetActiveTexture(GL_TEXTURE2);
      state.SetEnabled(GL_TEXTURE_2D, true);
      FDepth1->Bind(GL_TEXTURE_2D);
    }
    state.SetActiveTexture(GL_TEXTURE0);
    FDrawShader->Bind();
    FDrawShader->SetUniform1i("texture0", 0);
    if (!SaveDepth || !FDepth1) {
      FDepthUnits[0] = 1;
    } else {
      // This frame's depth went to depth texture 1 (unit 2) when the index is 0.
      FDepthUnits[0] = FDepthIndex == 0 ? 2 : 1;
      // With index 1 this frame's depth is FDepth0 on unit 1, so depthTex0 is 1 and depthTex1 (the
      // previous frame) is 2; index 0 swaps them.
      FDepthUnits[1] = FDepthIndex == 0 ? 1 : 2;
      FDrawShader->SetUniform1i("depthTex1", FDepthUnits[1]);
    }
    FDrawShader->SetUniform1i("depthTex0", FDepthUnits[0]);
    if (Material) {
      // Textures only: the composite keeps its own blending.
      Material->Bind(nullptr, false, kMaterialFirstUnit, true);
      // Each material texture is exposed as "texture<unit>"; with two textures these are
      // "texture3" and "texture4".
      for (int i = 0; i < Material->Count(); ++i)
        FDrawShader->SetUniform1i("texture" + std::to_string(kMaterialFirstUnit + i), kMaterialFirstUnit + i);
      state.SetActiveTexture(GL_TEXTURE0);
    }
    if (DeferredData) {
      // Geometry buffers start after the material's last unit, so the two sets never overlap.
      DeferredData->BindGeometryBuffers(FDrawShader, GeometryDataFirstUnit());
      state.SetActiveTexture(GL_TEXTURE0);
    }
    // One fixed-seed generator is shared by every instance. Each draw takes the next value in
    // [0,1), and the sequence repeats identically on every run.
    static std::mt19937 random(12345);
    FDrawShader->SetUniform1f("randomValue", std::uniform_real_distribution<float>(0, 1)(random));
    FDrawShader->SetUniform1f("totalTime", static_cast<float>(TotalTime));
    FDrawShader->SetUniform1f("deltaTime", static_cast<float>(DeltaTime));
    // Using at least 2 keeps the clamp range 1..w-1 non-empty and the divisor non-zero.
    const float w = static_cast<float>(std::max(info.ViewPortX, 2));
    const float h = static_cast<float>(std::max(info.ViewPortY, 2));
    // The mouse position is normalised to 0..1, with y flipped to count from the bottom and kept
    // one pixel from the edges. In 800x600, a mouse at (0,0) gives (1/800, 599/600).
    FDrawShader->SetUniform3f(
        "focusCoord", {ClampFloat(float(info.MousePosX), 1, w - 1) / w,
                       ClampFloat(h - float(info.MousePosY), 1, h - 1) / h, 0});
    FDrawShader->SetUniform1f("sampleDist", 1.0f / float(FTargetWidth));
    FDrawShader->SetUniform2f("bufferSize", {float(FTargetWidth), float(FTargetHeight)});
    FDrawShader->SetUniform2f("cameraRange", {float(10 * info.MinZValue), float(info.MaxZValue)});
    info.BindDeferredCameraData(*FDrawShader, false);
    // 0.5 when the pass is stereo and the camera renders two sides, else 1.
    FDrawShader->SetUniform1f("bufferSizeFactorX",
                              Stereo && info.CameraTwoSideRendering ? 0.5f : 1.0f);
    FShaderProps->Bind(FDrawShader);
  }
  if (!DepthTest) state.SetEnabled(GL_DEPTH_TEST, false);
  info.Statistics().AddImmediateBatch();
  GetFullScreenQuad().Render();
  // Unbinding runs in reverse order of binding and ends on unit 0, where the colour texture is
  // unbound last.
  if (withShader) {
    if (DeferredData) DeferredData->UnbindGeometryBuffers(FDrawShader, GeometryDataFirstUnit());
    if (Material) Material->Unbind(nullptr, false, kMaterialFirstUnit, true);
    FDrawShader->Unbind();
    if (SaveDepth && FDepth1) {
      state.SetActiveTexture(GL_TEXTURE2);
      FDepth1->Unbind(GL_TEXTURE_2D);
    }
    state.SetActiveTexture(GL_TEXTURE1);
    FDepth0->Unbind(GL_TEXTURE_2D);
    state.SetActiveTexture(GL_TEXTURE0);
  }
  FColor->Unbind(GL_TEXTURE_2D);
  glPopMatrix();
}

// The driver limit is queried once and cached in a static. While the query yields 0 the limit
// falls back to 4096 and the query is retried on the next call. NaN gives 1, 0.4 clamps to 1, and
// 5000.7 becomes 4096 when that is the limit.
std::int32_t ClampTextureSize(double size) {
  static GLint maxSize = 0;
  if (maxSize <= 0) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const double limit = maxSize > 0 ? maxSize : 4096;
  return std::isnan(size) ? 1 : static_cast<std::int32_t>(std::clamp(size, 1.0, limit));
}

int TVEFBOPass::GeometryDataFirstUnit() const {
  // A material with two textures puts the geometry buffers from unit 5; without a material they
  // start at 3.
  return kMaterialFirstUnit + (Material ? Material->Count() : 0);
}

void RegisterFBOPass() {
  // Registered under the same name GetTypeName returns, so a saved pass loads back as this class.
  TVERenderPassList::RegisterRenderPass("RenderToTexture", [] { return std::make_unique<TVEFBOPass>(); });
}

}  // namespace vesk
