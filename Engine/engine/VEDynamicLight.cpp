/*
 * Shadow-casting dynamic lights are built here. A base class resolves its depth render pass by
 * name and clamps the shadow-map size. A spot light renders scene depth from its own view into a
 * depth texture and projects that texture, plus optional spot textures, while lighting. A point
 * light is made from six spot-light faces with 90-degree fields of view. The spot light creates
 * its shadow map lazily, once a GL context exists. RenderDepthMap refills the map when NeedUpdate
 * is set. BindLight and UnbindLight, or BindLightPass, place the map on texture units starting at
 * info.UsedTexUnits and set the shader uniforms, so each bind must be matched by its unbind for
 * the unit count to return. The point light forwards each call to the face that info.LightPass
 * selects.
 */
#include "Engine/engine/VEDynamicLight.h"

#include <epoxy/egl.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "Engine/engine/VEEngineData.h"
#include "Engine/view/VECamera.h"
#include "Engine/shading/VEFBO.h"
#include "Engine/renderer/VEGL.h"
#include "Engine/engine/VELightVolume.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/renderer/VEPrimitiveRenderer.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/services/VESectorVisibility.h"
#include "Engine/services/VEServiceXML.h"
#include "Engine/foundation/util/VEDebug.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

// A number too large for a double reads as infinity, which is written as
// text that reads back as NaN: it keeps the default, as text that is no number.
double AttrDouble(const TVEXMLElement& e, const char* name, double def) {
  const pugi::xml_attribute a = e.attribute(name);
  // A missing attribute gives def without any parsing.
  const double v = a ? TVEConverter::TextToFloat(a.value(), def) : def;
  return std::isfinite(v) ? v : def;
}

void SetNumber(TVEXMLElement& e, const char* name, double v) { XMLSetAttr(e, name, TVEConverter::FloatToText(v, 8)); }

// Shadow-map creation waits on this, so lights can be built and loaded before any context exists.
bool HasGLContext() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }

// Units with tex-gen and a texture matrix: below both GL_MAX_TEXTURE_COORDS
// and GL_MAX_TEXTURE_UNITS (asked once; every context of ours is Mesa's).
int ProjectiveUnitLimit() {
  // Runs only on the first call, so that call needs a current context. The limit then stays fixed
  // for the life of the process.
  static const int limit = [] {
    GLint coords = 0, units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &coords);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    return static_cast<int>(std::min(coords, units));
  }();
  return limit;
}

// The window's framebuffer is 0; a preview or test target is its own.
GLuint BoundFramebuffer() {
  // Read on entry so that shadow-map work can rebind the caller's framebuffer afterwards.
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  return static_cast<GLuint>(bound);
}

// For example, Numbered("shadowTex", 2) gives "shadowTex2".
std::string Numbered(const char* name, int n) { return name + std::to_string(n); }

TGLMatrixf4 ToTextureSpace(const TGLMatrixf4& m, float sx, float sy, float sz) {
  // Vectors are multiplied on the left, as RenderLightShaft shows, so the scale is applied before
  // the 0.5 offset. With a scale of 0.5, clip coordinates from -1 to 1 land at 0 to 1.
  return TMatrix4::Mul(TMatrix4::Mul(m, TMatrix4::Scale({sx, sy, sz})), TMatrix4::Trans({0.5f, 0.5f, 0.5f}));
}

TGLVectorf3 CameraPosition(const TVERenderInfo& info) {
  // Prefers the engine's current camera and falls back to the position stored in the render info.
  const TVECamera* camera = TVELight::CurrentCamera(info);
  return camera ? camera->Position : info.CameraPosition;
}

const TVEFrustum* CameraFrustum(const TVERenderInfo& info) {
  const TVECamera* camera = TVELight::CurrentCamera(info);
  return camera ? &camera->Frustum() : info.CameraFrustum;
}

TGLVectorf3 Xyz(const TGLVectorf4& v) { return {v.x, v.y, v.z}; }

void BindOnUnit(TVETexture& texture, int unit) {
  VERenderState().SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  texture.Bind(GL_TEXTURE_2D);
}

void UnbindOnUnit(TVETexture& texture, int unit) {
  VERenderState().SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  texture.Unbind(GL_TEXTURE_2D);
}

std::int32_t AttrInt32(const TVEXMLElement& e, const char* name, std::int32_t def) {
  // A value outside the 32-bit range falls back to the default rather than being truncated. For
  // example, 3000000000 gives def.
  const std::int64_t v = XMLAttrInt(e, name, def);
  return v < INT32_MIN || v > INT32_MAX ? def : static_cast<std::int32_t>(v);
}

}  // namespace

// ---- dynamic light

TVEDynamicLight::TVEDynamicLight(std::string_view name) : TVELight(name) { NeedLightPass = true; }

TVEDynamicLight::~TVEDynamicLight() {
  // The depth pass is deleted only when this light owns it. A pass taken from a library is left
  // alone.
  if (OwnsRenderPass) delete DepthPass;
}

void TVEDynamicLight::SetDepthTexSize(std::int32_t value) {
  // The maximum is applied first, so the minimum wins if the two conflict. With Max 1024 and Min
  // 256, 2048 becomes 1024 and 64 becomes 256, and a limit of 0 or less is skipped.
  if (MaxDepthSize > 0 && MaxDepthSize < value) value = MaxDepthSize;
  if (MinDepthSize > 0 && value < MinDepthSize) value = MinDepthSize;
  DepthTexSize = value;
}

void TVEDynamicLight::Initialize(TVERenderInfo& info) {
  (void)info;
  InitShadowMap();
}

void TVEDynamicLight::SetDepthPassByName(const std::string& name, const TVERenderPassLib* passes) {
  DepthPassName = name;
  // The name is kept even when no pass is found, so SaveToNode can still write it back.
  DepthPass = passes && !name.empty() ? passes->Items(name) : nullptr;
}

void TVEDynamicLight::LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries) {
  if (!element) return;
  TVELight::LoadFromXML(element, libraries);
  const std::string pass = XMLAttrText(element, "RenderPass");
  // Not virtual here: a point light's faces read their own elements.
  TVEDynamicLight::SetDepthPassByName(pass.empty() ? DepthPassName : pass, libraries.RenderPasses);
  // Missing attributes reset these to their defaults rather than keeping the earlier values.
  DepthTexSize = AttrInt32(element, "DepthTexSize", 512);
  ShadowFilter = AttrInt32(element, "ShadowFilter", 1);
  MaxDepthSize = AttrInt32(element, "MaxTexSize", 0);
  MinDepthSize = AttrInt32(element, "MinTexSize", 0);
}

void TVEDynamicLight::SaveToNode(TVEXMLElement element) const {
  TVELight::SaveToNode(element);
  // Prefers the resolved pass's current name over the stored one.
  const std::string& pass = DepthPass ? DepthPass->Name() : DepthPassName;
  if (!pass.empty()) XMLSetAttr(element, "RenderPass", pass);
  XMLSetAttr(element, "DepthTexSize", TVEConverter::IntToText(DepthTexSize));
  XMLSetAttr(element, "ShadowFilter", TVEConverter::IntToText(ShadowFilter));
  // A limit is written only when it is positive, because 0 or less means no limit.
  if (MaxDepthSize > 0) XMLSetAttr(element, "MaxTexSize", TVEConverter::IntToText(MaxDepthSize));
  if (MinDepthSize > 0) XMLSetAttr(element, "MinTexSize", TVEConverter::IntToText(MinDepthSize));
}

// ---- spot light

TVEDynamicSpotLight::TVEDynamicSpotLight(std::string_view name)
    : TVEDynamicLight(name),
      FLightShaft(std::make_unique<TVELightShaft>(this)),
      FSectorVisibility(std::make_unique<TVEMapSectorVisibility>()) {
  LightPasses = 1;
  UseClipPlane = false;
  // Enables five of the clip-plane slots. They only take effect where UseClipPlane calls
  // FClipPlanes.Enable.
  for (int i = 0; i < 5; ++i) FClipPlanes.Enabled[static_cast<std::size_t>(i)] = true;
  auto volume = std::make_unique<TVESpotLightVolume>(this);
  volume->SetUseVBO(true);
  FLightVolume = std::move(volume);
}

TVEDynamicSpotLight::~TVEDynamicSpotLight() = default;

// A single flag shared by all spot lights. When set, MakeShadowMap drops its FBO and uses direct
// mode.
bool& TVEDynamicSpotLight::ForceDirectModeForTests() {
  static bool force = false;
  return force;
}

// Valid because the constructor stores a TVESpotLightVolume in FLightVolume.
TVESpotLightVolume& TVEDynamicSpotLight::Volume() const { return static_cast<TVESpotLightVolume&>(*FLightVolume); }

TGLMatrixf4 TVEDynamicSpotLight::ShadowProjection() const {
  // The far plane sits one unit beyond LinearAttenuation.
  const double far = LightProp().LinearAttenuation + 1.0;
  if (OrthoShadow) {
    // The orthographic box is sized from the light's distance to the origin. A light at (0, 0, 20)
    // gives half-extents of 10.
    const double h = Vec3Length(Position) / 2;
    return OrthoMatrix(-h, h, -h, h, 0.1, far);
  }
  return PerspectiveMatrix(DepthFOV, 1, 0.1, far);
}

TGLMatrixf4 TVEDynamicSpotLight::SpotProjection() const {
  const TGLMatrixf4 q = PerspectiveMatrix(TextureFOV, 1, 0.1, LightProp().LinearAttenuation + 1.0);
  // Returns the plain projection unless VolumeScale differs from (1, 1) and both parts are
  // positive. A scale of (2, 1) then halves x.
  if ((VolumeScale.x == 1 && VolumeScale.y == 1) || VolumeScale.x <= 0 || VolumeScale.y <= 0) return q;
  return TMatrix4::Mul(TMatrix4::Scale({1 / VolumeScale.x, 1 / VolumeScale.y, 1}), q);
}

void TVEDynamicSpotLight::CalcViewMatrix() {
  TVEDynamicLight::CalcViewMatrix();
  // lightMatrix maps shadow clip space into depth-texture coordinates. lightSpotMatrix uses
  // LightScale with y negated, so the spot texture is flipped vertically.
  lightMatrix = ToTextureSpace(TMatrix4::Mul(ViewMatrix, ShadowProjection()), 0.5f, 0.5f, 0.5f);
  const float s = static_cast<float>(LightScale);
  lightSpotMatrix = ToTextureSpace(TMatrix4::Mul(ViewMatrix, SpotProjection()), s, -s, s);
}

void TVEDynamicSpotLight::AssignFrom(const TVEPointView& source) {
  TVEPointView::AssignFrom(source);
  // Another light is copied as it is. Only a plain view has its rotation turned into a direction
  // and an up vector.
  if (dynamic_cast<const TVELight*>(&source)) return;
  const TGLVectorf3 r = source.Rotation;
  LightProp().Direction = Vec3RotateOrdered({0, 0, -1}, {}, {-r.x, -r.y, -r.z}, TVEVectorOrder::orderXYZ);
  CalcViewMatrix();
  MatrixDirty = true;
  UpVector = Vec3RotateOrdered({0, 1, 0}, {}, r, TVEVectorOrder::orderXYZ);
}

void TVEDynamicSpotLight::TranslateVector(const TGLVectorf3& v) {
  TVEDynamicLight::TranslateVector(v);
  CalcViewMatrix();
}

void TVEDynamicSpotLight::UpdateGlowVisibility(TVERenderInfo& info) {
  TVEDynamicLight::UpdateGlowVisibility(info);
  if (!FGlowActive) return;
  // The cosine between the camera-to-light direction and the light's direction. It is -1 when the
  // light points straight at the camera.
  GlowAngle = Vec3Dot(Vec3Normalize(Vec3Sub(Position, CameraPosition(info))), Vec3Normalize(LightProp().Direction));
  // The limit is in degrees by name, but its cosine is taken in radians.
  FGlowActive = GlowAngle < std::cos(Glow().MaxGlowAlpha);
}

void TVEDynamicSpotLight::RenderGlow(TVERenderInfo& info) {
  // For example, a gap of 0.25 gives a factor of 0.5. A gap of zero or less is held at 0.01, which
  // gives 0.1.
  Glow().SizeFactor = std::sqrt(std::clamp(std::cos(Glow().MaxGlowAlpha) - GlowAngle, 0.01f, 1.0f));
  TVEDynamicLight::RenderGlow(info);
}

void TVEDynamicSpotLight::UpdateVolume() { Volume().Rebuild(VolumeScale); }

void TVEDynamicSpotLight::InitShadowMap() {
  // Only marks the map as wanted. EnsureShadowMap builds it now if a context is current, and
  // otherwise on a later bind or depth render.
  FShadowMapPending = true;
  NeedUpdate = true;
  ShadowRefresh = false;
  EnsureShadowMap();
}

void TVEDynamicSpotLight::EnsureShadowMap() {
  if (FShadowMapPending && HasGLContext()) MakeShadowMap();
}

void TVEDynamicSpotLight::MakeShadowMap() {
  // Cleared first, so an attempt that fails is not retried every frame.
  FShadowMapPending = false;
  const GLuint target = BoundFramebuffer();
  FFBO.reset();
  FDepthTexture.reset();
  auto& log = VEEventLog();
  const std::string category = ClassNameOf(typeid(*this));
  log.Debug(category, "Creating shadow map");
  GLint max = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  // Keeps the clamp's upper bound at least its lower bound when the query returns 0.
  max = std::max(max, 1);
  // Level files come from other people: a size GL cannot make is clamped.
  const std::int32_t size = std::clamp<std::int32_t>(DepthTexSize, 1, max);
  // FSizeLogged limits the warning to once per light, even though the map may be rebuilt.
  if (size != DepthTexSize && !FSizeLogged) {
    FSizeLogged = true;
    log.Warning(category, "Light \"" + Name() + "\": DepthTexSize " + std::to_string(DepthTexSize) +
                              " is outside 1.." + std::to_string(max) + "; the shadow map has " +
                              std::to_string(size));
  }
  auto texture = std::make_unique<TVETexture>();
  auto* data = new TVETextureData();
  texture->TexData = data;
  texture->OwnsTexData = true;
  data->SetName(Name() + ":light:shadow");
  texture->TexGenModes.Enabled = false;
  texture->TexGenModes.SetAllEnabled(false);
  texture->TexGenModes.SetAllMode(1);       // eye linear
  texture->TexGenModes.SetAllVecTarget(2);  // eye plane
  // Internal format GL_DEPTH_COMPONENT, content "DepthComponent", unsigned int.
  if (!data->CreateTexture(size, size, 8, 15, 4, nullptr) || !data->TexID) return;
  glBindTexture(GL_TEXTURE_2D, data->TexID);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
  // In compare mode, sampling returns the result of testing the coordinate's r against the stored
  // depth, filtered linearly, rather than the depth itself.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  texture->WrapModeS = GL_CLAMP_TO_BORDER;
  texture->WrapModeT = GL_CLAMP_TO_BORDER;
  // The texture is kept only once GL has made it, so RenderDepthMap can check FDepthTexture to see
  // whether a map exists.
  FDepthTexture = std::move(texture);
  FMapSize = size;
  FFBO = std::make_unique<TVEFBO>();
  FFBO->CreateDepthOnly(size, size, data->TexID);
  // If the depth-only FBO is incomplete, or tests force it, the light falls back to direct mode.
  // Depth is then drawn into the current framebuffer and copied into the texture.
  if (FFBO->IsComplete() && !ForceDirectModeForTests()) {
    log.Debug(category, "FBO created");
  } else {
    log.Warning(category, "FBO is not ok, resuming direct mode");
    FFBO.reset();
  }
  // Creating the FBO may leave it bound, so the framebuffer bound on entry is restored.
  VERenderState().BindFramebuffer(target);
}

void TVEDynamicSpotLight::RenderDepthMap(TVERenderInfo& info) {
  TVEDynamicLight::RenderDepthMap(info);
  // Runs only when the map has been marked stale, by InitShadowMap or by a point light forcing a
  // face.
  if (!NeedUpdate) return;
  EnsureShadowMap();
  if (!FDepthTexture) return;  // no context yet, or GL refused the texture
  if (MatrixDirty) CalcViewMatrix();
  TVERenderState& state = VERenderState();
  const GLuint target = BoundFramebuffer();
  if (FFBO) FFBO->Bind(0);
  const TGLMatrixf4 projection = ShadowProjection();
  TVERenderPass* pass = DepthPass;
  // These settings of the shared depth pass and of info are saved here and put back by restore,
  // since other lights and the camera use the same pass.
  const bool passOffset = pass && pass->PolygonOffset;
  const TGLVectorf2 passOffsetValues = pass ? pass->OffsetValues : TGLVectorf2{};
  void* const passVisibility = pass ? pass->VisibilityState : nullptr;
  const TVEFrustum* const infoFrustum = info.CameraFrustum;
  const TGLVectorf3 infoPosition = info.CameraPosition;
  bool pushed = false;
  // Whatever happens, nothing is left pointing at this light, the projection
  // is popped and the window's viewport and framebuffer are back.
  auto restore = [&] {
    if (pass) {
      pass->VisibilityState = passVisibility;
      pass->PolygonOffset = passOffset;
      pass->OffsetValues = passOffsetValues;
    }
    info.CameraFrustum = infoFrustum;
    info.CameraPosition = infoPosition;
    if (pushed) {
      state.SetMatrixMode(GL_PROJECTION);
      glPopMatrix();
      state.SetMatrixMode(GL_MODELVIEW);
    }
    state.SetViewport(0, 0, info.ViewPortX, info.ViewPortY);
    if (FFBO) state.BindFramebuffer(target);
  };
  try {
    // The depth map is drawn at map resolution. restore puts the window-sized viewport back
    // afterwards.
    state.SetViewport(0, 0, FMapSize, FMapSize);
    state.SetMatrixMode(GL_PROJECTION);
    glPushMatrix();
    pushed = true;
    glLoadMatrixf(projection.data());
    state.SetDepthMask(true);
    glClear(GL_DEPTH_BUFFER_BIT);
    state.SetMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(ViewMatrix.data());
    // Either polygon offset on the pass or front-face culling keeps surfaces from shadowing
    // themselves.
    if (DepthUsePoly) {
      if (pass) {
        pass->OffsetValues = DepthPolyOff;
        pass->PolygonOffset = true;
      }
    } else {
      // Only back faces reach the map: lit surfaces do not shadow themselves.
      state.SetEnabled(GL_CULL_FACE, true);
      state.SetCullFace(GL_FRONT);
    }
    if (pass) {
      if (UseClipPlane) FClipPlanes.CalcFrustumPlanesFromMatrices(projection, ViewMatrix);
      FFrustum.CalcFrustumFromMatrices(projection, ViewMatrix);
      // The light's frustum and position stand in for the camera's, so the pass culls and chooses
      // sectors as seen from the light.
      info.CameraFrustum = &FFrustum;
      info.CameraPosition = Position;
      pass->VisibilityState = FSectorVisibility.get();
      pass->Prepare(info);
      pass->Render(info);
      pass->VisibilityState = passVisibility;
      if (!FFBO) {
        // Direct mode: the depth went to the current framebuffer.
        FDepthTexture->TexData->Bind(GL_TEXTURE_2D);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, FMapSize, FMapSize);
        FDepthTexture->TexData->Unbind(GL_TEXTURE_2D);
      }
      // Copying in direct mode happens before EndRender, while the depth just drawn is still in
      // the framebuffer.
      pass->EndRender(info);
    }
    if (!DepthUsePoly) state.SetCullFace(GL_BACK);
    // Clip planes are recomputed from a ClipFOV-wide perspective. Point-light faces set 90, and
    // the projection loaded here is popped again by restore.
    if (ClipFOV > -1) {
      const TGLMatrixf4 clip = PerspectiveMatrix(ClipFOV, 1, 0.1, LightProp().LinearAttenuation + 1.0);
      state.SetMatrixMode(GL_PROJECTION);
      glLoadMatrixf(clip.data());
      state.SetMatrixMode(GL_MODELVIEW);
      FClipPlanes.CalcFrustumPlanesFromMatrices(clip, ViewMatrix);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // Cleared only after a full render. An exception leaves it set, so the next frame tries again.
  NeedUpdate = false;
}

void TVEDynamicSpotLight::BindProjective(TVETexture& texture, int unit, bool depth) {
  TVERenderState& state = VERenderState();
  state.SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  // Units below the limit use fixed-function eye-linear texgen and the texture matrix. Above it,
  // the texture is only bound, and the shader's light matrices have to do the projection.
  const bool projective = unit < ProjectiveUnitLimit();
  if (projective) {
    state.SetEnabled(GL_TEXTURE_2D, true);
    if (!depth) {
      texture.TexGenModes.SetAllEnabled(true);
      texture.TexGenModes.SetAllMode(1);
      texture.TexGenModes.SetAllVecTarget(2);
    }
    // Identity eye planes under the camera's view give world coordinates.
    for (int c = 0; c < 4; ++c) {
      TGLVectorf4 plane{};
      (&plane.x)[c] = 1;
      texture.TexGenModes.Coords[static_cast<std::size_t>(c)].Plane = plane;
      const GLenum coord = GL_S + static_cast<GLenum>(c);
      glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
      glTexGenfv(coord, GL_EYE_PLANE, &plane.x);
      gl::Enable(GL_TEXTURE_GEN_S + static_cast<GLenum>(c));
    }
  } else if (!FUnitLimitLogged) {
    FUnitLimitLogged = true;
    VEEventLog().Warning(ClassNameOf(typeid(*this)),
                         "Light \"" + Name() + "\": texture unit " + std::to_string(unit) +
                             " has no texture coordinates of its own; the shader's light matrices carry the projection");
  }
  texture.Bind(GL_TEXTURE_2D);
  if (!projective) return;
  state.SetMatrixMode(GL_TEXTURE);
  glPushMatrix();
  // Pushes the texture matrix, which UnbindProjective pops for the same unit. The shadow map gets
  // lightMatrix and spot textures get lightSpotMatrix.
  glLoadMatrixf(depth ? lightMatrix.data() : lightSpotMatrix.data());
  state.SetMatrixMode(GL_MODELVIEW);
}

void TVEDynamicSpotLight::UnbindProjective(TVETexture& texture, int unit) {
  TVERenderState& state = VERenderState();
  state.SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  const bool projective = unit < ProjectiveUnitLimit();
  if (projective) {
    state.SetMatrixMode(GL_TEXTURE);
    glPopMatrix();
    state.SetMatrixMode(GL_MODELVIEW);
  }
  texture.Unbind(GL_TEXTURE_2D);
  if (projective)
    for (int c = 0; c < 4; ++c) gl::Disable(GL_TEXTURE_GEN_S + static_cast<GLenum>(c));
}

void TVEDynamicSpotLight::BindLight(TVERenderInfo& info) {
  // Captured before binding. n is this light's index in the shader's numbered uniforms, and t is
  // the first free unit, which receives the shadow map.
  const std::int32_t n = info.ActiveLights, t = info.UsedTexUnits;
  EnsureShadowMap();
  if (MatrixDirty) CalcViewMatrix();
  // Unless the shadow is orthographic, the cone cutoff follows the depth field of view. Point
  // faces use a divisor of 1, so their cutoff is 90.
  if (!OrthoShadow) LightProp().SpotCutoff = static_cast<float>(DepthFOV / CutoffDivisor);
  TVEDynamicLight::BindLight(info);
  if (UseClipPlane) FClipPlanes.Enable();
  if (TVEShaderAccess* shader = info.ActiveShader) {
    const TVECamera* camera = CurrentCamera(info);
    shader->SetUniform1i(Numbered("shadowTex", n), t);
    shader->SetUniform1i(Numbered("texture", t + 1), t + 1);
    // The filter step in texture units, scaled by the field of view. For example, 512 and 90
    // degrees give 1/512 × 0.5 = 1/1024.
    const double pixel = 1.0 / std::max(DepthTexSize, 1) * (45.0 / DepthFOV);
    shader->SetUniform4f(Numbered("lightSetup", n), {ColorIntensity, 2, 3, static_cast<float>(pixel)});
    shader->SetUniform1i(Numbered("lightShadowFilter", n), ShadowFilter);
    shader->SetUniform3f(Numbered("lightPosWorld", n), Position);
    const TGLMatrixf4 scaleTransform = camera ? camera->ScaleTransformMatrix() : TMatrix4::Identity();
    // A w of 0 makes an orthographic light directional, and a w of 1 makes the position a point.
    shader->SetUniform4f(Numbered("lightPos", n), Vec3ToVec4(TMatrix4::Mul(scaleTransform, Position), OrthoShadow ? 0 : 1));
    const TGLMatrixf4 scale = camera ? camera->ScaleMatrix() : TMatrix4::Identity();
    const TGLMatrixf4 rotation = camera ? camera->RotationMatrix() : TMatrix4::Identity();
    const TGLVectorf3 direction = Vec3Normalize(TMatrix4::Mul(scale, LightProp().Direction));
    shader->SetUniform3f(Numbered("lightDirection", n), TMatrix4::Mul(rotation, direction));
  }
  info.ActiveLights = n + 1;
  if (FDepthTexture) BindProjective(*FDepthTexture, t, true);
  // The count rises even when there is no depth texture, matching the unconditional decrease in
  // UnbindLight. With t = 3 and two spot textures, the map is on unit 3, the spots on units 4 and
  // 5, and the count ends at 6.
  info.UsedTexUnits = t + 1;
  if (SpotTexture) {
    SpotTexture->Bind(nullptr, false, t + 1, false);
    for (int i = 0; i < SpotTexture->Count(); ++i)
      if (TVETexture* texture = SpotTexture->Texture(i)) BindProjective(*texture, t + 1 + i, false);
    info.UsedTexUnits += SpotTexture->Count();
  }
}

void TVEDynamicSpotLight::UnbindLight(TVERenderInfo& info) {
  TVEDynamicLight::UnbindLight(info);
  if (UseClipPlane) FClipPlanes.Disable();
  --info.ActiveLights;
  if (SpotTexture) {
    // Undoes BindLight in reverse order. The spot textures come off first at t + 1 onward, then
    // the shadow map at t.
    info.UsedTexUnits -= SpotTexture->Count();
    SpotTexture->Unbind(nullptr, false, info.UsedTexUnits, false);
    for (int i = SpotTexture->Count() - 1; i >= 0; --i)
      if (TVETexture* texture = SpotTexture->Texture(i)) UnbindProjective(*texture, info.UsedTexUnits + i);
  }
  --info.UsedTexUnits;
  if (FDepthTexture) UnbindProjective(*FDepthTexture, info.UsedTexUnits);
}

TVETexture* TVEDynamicSpotLight::BindPassTextures(int t) {
  if (FDepthTexture) BindOnUnit(*FDepthTexture, t);
  // Only the first spot texture is used in a light pass. It is returned so the unbind matches even
  // if SpotTexture changes in between.
  TVETexture* spot = SpotTexture && SpotTexture->Count() > 0 ? SpotTexture->Texture(0) : nullptr;
  if (spot) BindOnUnit(*spot, t + 1);
  return spot;
}

void TVEDynamicSpotLight::UnbindPassTextures(int t, TVETexture* spot) {
  if (spot) UnbindOnUnit(*spot, t + 1);
  if (FDepthTexture) UnbindOnUnit(*FDepthTexture, t);
}

void TVEDynamicSpotLight::SetPassUniforms(TVEShaderAccess& shader, const TVERenderInfo& info, int t) const {
  const TVECamera* camera = CurrentCamera(info);
  shader.SetUniform1i(Numbered("texture", t), t);
  shader.SetUniform1i(Numbered("texture", t + 1), t + 1);
  shader.SetUniformMatrix4fv("inverseModelMatrix",
                             camera ? camera->GetInvertedMatrix() : Matrix4InverseOrIdentity(info.CameraMatrix));
  shader.SetUniformMatrix4fv("lightMatrix", lightMatrix);
  shader.SetUniformMatrix4fv("lightSpotMatrix", lightSpotMatrix);
  shader.SetUniform1f("lightShadowPixelSize", 1.0f / static_cast<float>(std::max(DepthTexSize, 1)));
}

void TVEDynamicSpotLight::BindLightPass(TVERenderInfo& info) {
  const std::int32_t t = info.UsedTexUnits;
  EnsureShadowMap();
  if (MatrixDirty) CalcViewMatrix();
  if (!OrthoShadow) LightProp().SpotCutoff = static_cast<float>(DepthFOV / CutoffDivisor);
  TVETexture* spot = BindPassTextures(t);
  if (TVEShaderAccess* shader = Shader()) {
    SetPassUniforms(*shader, info, t);
    // Set only when the shader declares the uniform.
    if (shader->GetUniformLocation("lightInOpenVRMode") >= 0)
      shader->SetUniform1i("lightInOpenVRMode", info.VRRenderer().Context() ? 1 : 0);
  }
  TVEDynamicLight::BindLightPass(info);
  if (OrthoShadow) {
    // An orthographic light covers the whole eye viewport with a quad. Otherwise only the pixels
    // inside the light volume are shaded.
    info.SetEyeViewport(static_cast<int>(info.Eye));
    GetFullScreenQuad().RenderIdentity();
  } else {
    RenderVolume(info);
  }
  UnbindPassTextures(t, spot);
}

TVEShaderAccess* TVEDynamicSpotLight::GetLightShaftShader() {
  return FLightShaft->Enabled ? FLightShaft->Shader() : nullptr;
}

void TVEDynamicSpotLight::RenderLightShaft(TVERenderInfo& info) {
  TVELightShaft& shaft = *FLightShaft;
  TVEShaderAccess* shader = shaft.Shader();
  if (!VEEngineConfig().LightShafts || !shaft.Enabled || !shader || shaft.NumRenderingParts <= 0) return;
  const TVEFrustum* frustum = CameraFrustum(info);
  // The shaft is skipped when its length plus a 0.5 margin lies wholly outside the camera frustum.
  if (frustum && !frustum->IsSphereWithin(Position, shaft.Length + 0.5f)) return;
  EnsureShadowMap();
  if (MatrixDirty) CalcViewMatrix();
  const std::int32_t t = info.UsedTexUnits;
  TVETexture* spot = BindPassTextures(t);
  SetPassUniforms(*shader, info, t);
  if (shaft.NoiseTexture) {
    BindOnUnit(*shaft.NoiseTexture, t + 2);
    shader->SetUniform1i(Numbered("texture", t + 2), t + 2);
  }
  const TVECamera* camera = CurrentCamera(info);
  const TVELightProperties& p = LightProp();
  p.ApplyToGLLight(GL_LIGHT0, {0, 0, 0, 0}, camera);
  if (TVEShaderAccess* active = info.ActiveShader) {
    const TGLMatrixf4 view = camera ? camera->GetViewMatrix() : info.CameraMatrix;
    active->SetUniform3f("lightPosition", Xyz(TMatrix4::Mul(Vec3ToVec4(Position, 1), view)));
    const TGLMatrixf4 rotation = camera ? camera->RotationMatrix() : TMatrix4::Identity();
    active->SetUniform3f("lightDirection", Xyz(TMatrix4::Mul(Vec3ToVec4(p.Direction, 1), rotation)));
    active->SetUniform3f("lightOriginalDirection", p.Direction);
    active->SetUniform3f("lightDiffuse", Xyz(p.Diffuse));
    active->SetUniform3f("lightSpecular", Xyz(p.Specular));
    active->SetUniform1f("lightIntensity", ColorIntensity);
    if (info.EngineData) active->SetUniform1f("totalTime", static_cast<float>(info.EngineData->PerfTimer().TotalTime()));
  }
  shaft.SetUniforms();
  const TVESpotLightVolume& own = Volume();
  // The far distance of the shaft volume is passed in only while the camera is outside it, and 0
  // is passed otherwise.
  shaft.Render(info, own.CameraOutside ? own.FarthestOutside : 0.0f);
  if (shaft.NoiseTexture) UnbindOnUnit(*shaft.NoiseTexture, t + 2);
  UnbindPassTextures(t, spot);
}

void TVEDynamicSpotLight::UpdateSectorVisibility(const std::vector<TVEMapSector*>& sectors) {
  if (MatrixDirty) CalcViewMatrix();
  // Sector visibility uses half of DepthFOV, for example 45 for a 90-degree light. This overwrites
  // FFrustum, which RenderDepthMap rebuilds later.
  const TGLMatrixf4 projection = PerspectiveMatrix(DepthFOV / 2, 1, 0.1, LightProp().LinearAttenuation + 1.0);
  FFrustum.CalcFrustumFromMatrices(projection, ViewMatrix);
  FSectorVisibility->Clear();
  TVEMapSector::CheckVisibility(Position, FFrustum, *FSectorVisibility, sectors);
}

void TVEDynamicSpotLight::UpdateVisibility(TVERenderInfo& info, TVEMapSectorVisibility* sectorVisibility) {
  IsVisible = false;
  const TVEFrustum* frustum = CameraFrustum(info);
  if (frustum && !frustum->IsSphereWithin(Position, LightProp().LinearAttenuation)) return;
  // An empty sector list counts as visible. Otherwise some recorded sector must overlap the given
  // state, and a null state makes the light invisible.
  IsVisible = FSectorVisibility->Count() == 0 ||
              (sectorVisibility && FSectorVisibility->VisibleNodesOverlappingWithState(*sectorVisibility));
}

void TVEDynamicSpotLight::LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries) {
  if (!element) return;
  TVEDynamicLight::LoadFromXML(element, libraries);
  if (const TVEXMLElement texture = element.child("Texture")) {
    // Fields are overwritten only when a Texture child exists. Each missing attribute falls back
    // to its default.
    DepthFOV = AttrDouble(texture, "DepthFOV", 45);
    TextureFOV = AttrDouble(texture, "TextureFOV", 45);
    LightScale = AttrDouble(texture, "TexScale", 0.5);
    const std::string spot = XMLAttrText(texture, "SpotTexture");
    SpotTexture = libraries.Materials && !spot.empty() ? libraries.Materials->GetItemN(spot) : nullptr;
  }
  if (const TVEXMLElement shaft = element.child("LightShaft")) FLightShaft->LoadFromXML(shaft, libraries);
  if (const TVEXMLElement scale = element.child("Scale")) VolumeScale = XMLReadVec2(scale, "x", "y");
  // Makes the next depth render or bind rebuild the matrices from the loaded values.
  MatrixDirty = true;
}

void TVEDynamicSpotLight::SaveToNode(TVEXMLElement element) const {
  TVEDynamicLight::SaveToNode(element);
  TVEXMLElement texture = element.append_child("Texture");
  SetNumber(texture, "DepthFOV", DepthFOV);
  SetNumber(texture, "TextureFOV", TextureFOV);
  SetNumber(texture, "TexScale", LightScale);
  if (SpotTexture) XMLSetAttr(texture, "SpotTexture", SpotTexture->Name());
  FLightShaft->SaveToXML(element.append_child("LightShaft"));
  // The Scale child is written only when it differs from (1, 1), which the loader reads back as it
  // is.
  if (VolumeScale.x != 1 || VolumeScale.y != 1) XMLWriteVec2(VolumeScale, element.append_child("Scale"), "x", "y");
}

// ---- point light

TVEDynamicPointLight::TVEDynamicPointLight(std::string_view name) : TVEDynamicLight(name) {
  // Each face is a spot light with a 90-degree field of view, so together they cover the full
  // sphere. LightPasses of 6 gives each face its own pass.
  for (auto& face : FFaces) {
    face = std::make_unique<TVEDynamicSpotLight>();
    face->DepthFOV = 90;
    face->TextureFOV = 90;
    face->LightScale = 0.01;
    face->ShadowFilter = 1;
  }
  LightPasses = kFaceCount;
}

const TVEFrustum* TVEDynamicPointLight::GetFrustum(int index) const {
  return index >= 0 && index < kFaceCount ? FFaces[static_cast<std::size_t>(index)]->GetFrustum(0) : nullptr;
}

TVEFrustum* TVEDynamicPointLight::Frustum(int index) {
  return index >= 0 && index < kFaceCount ? FFaces[static_cast<std::size_t>(index)]->Frustum() : nullptr;
}

bool TVEDynamicPointLight::GetRenderPassVisible(int index) {
  return index >= 0 && index < kFaceCount && FFaces[static_cast<std::size_t>(index)]->IsVisible;
}

TVEDynamicSpotLight* TVEDynamicPointLight::PassFace(const TVERenderInfo& info) const {
  const std::int32_t i = info.LightPass;
  return i >= 0 && i < kFaceCount ? FFaces[static_cast<std::size_t>(i)].get() : nullptr;
}

void TVEDynamicPointLight::UpdateFaces() {
  static const TGLVectorf3 kDirections[kFaceCount] = {{-1, 0, 0}, {1, 0, 0},  {0, 0, -1},
                                                      {0, 0, 1},  {0, -1, 0}, {0, 1, 0}};
  // The faces looking along -y and +y take -z as up, because a y up vector would be parallel to
  // their direction.
  static const TGLVectorf3 kUps[kFaceCount] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, -1}};
  for (int i = 0; i < kFaceCount; ++i) {
    TVEDynamicSpotLight& face = *FFaces[static_cast<std::size_t>(i)];
    face.Position = Position;
    face.LightProp().Direction = Vec3RotateOrdered(kDirections[i], {}, Rotation, TVEVectorOrder::orderZYX);
    face.UpVector = Vec3RotateOrdered(kUps[i], {}, Rotation, TVEVectorOrder::orderZYX);
    face.MatrixDirty = true;
    // Faces follow the light's position and its Rotation in ZYX order, and are recomputed on every
    // depth render and visibility update.
    face.CalcViewMatrix();
  }
}

void TVEDynamicPointLight::InitShadowMap() {
  for (auto& face : FFaces) {
    face->InitShadowMap();
    face->UseClipPlane = true;
    face->ClipFOV = 90;
    face->NeedUpdate = true;
    face->NeedLightPass = true;
    face->SetEnabled(true);
    // Each face gets clip planes with a 90-degree field of view and a cutoff divisor of 1, so its
    // cone cutoff equals its 90-degree field of view.
    face->CutoffDivisor = 1;
  }
  NeedUpdate = true;
}

void TVEDynamicPointLight::RenderDepthMap(TVERenderInfo& info) {
  TVEDynamicLight::RenderDepthMap(info);
  UpdateFaces();
  for (auto& face : FFaces) {
    if (!face->NeedUpdate && !NeedUpdate) continue;
    // The face's own RenderDepthMap returns early unless its NeedUpdate is set, so the flag is
    // forced on when the point light itself is stale.
    face->NeedUpdate = true;
    face->RenderDepthMap(info);
    face->NeedUpdate = false;
  }
  NeedUpdate = false;
}

void TVEDynamicPointLight::BindLight(TVERenderInfo& info) {
  TVEDynamicLight::BindLight(info);
  TVEDynamicSpotLight* face = PassFace(info);
  if (!face) return;
  // Only the face for the current pass is bound, with the point light's intensity and filter
  // copied in first.
  face->CutoffDivisor = 1;
  face->ColorIntensity = ColorIntensity;
  face->ShadowFilter = ShadowFilter;
  face->BindLight(info);
}

void TVEDynamicPointLight::UnbindLight(TVERenderInfo& info) {
  TVEDynamicLight::UnbindLight(info);
  if (TVEDynamicSpotLight* face = PassFace(info)) face->UnbindLight(info);
}

void TVEDynamicPointLight::BindLightPass(TVERenderInfo& info) {
  TVEDynamicSpotLight* face = PassFace(info);
  // Does nothing without a shader, with SixFacesActive off, or when LightPass is outside 0 to 5.
  if (!Shader() || !SixFacesActive || !face) return;
  face->ColorIntensity = ColorIntensity;
  face->CalcViewMatrix();
  face->SetShader(Shader());
  face->LightProp().SpotCutoff = LightProp().SpotCutoff;
  face->LightProp().SpotExponent = LightProp().SpotExponent;
  face->BindLightPass(info);
}

void TVEDynamicPointLight::UpdateVisibility(TVERenderInfo& info, TVEMapSectorVisibility* sectorVisibility) {
  IsVisible = false;
  UpdateFaces();
  for (auto& face : FFaces) {
    // The point light is visible when any face is, and each face applies the sector test from its
    // own frustum.
    face->UpdateVisibility(info, sectorVisibility);
    if (face->IsVisible) IsVisible = true;
  }
}

void TVEDynamicPointLight::SetDepthPass(TVERenderPass* pass) {
  TVEDynamicLight::SetDepthPass(pass);
  for (auto& face : FFaces) face->SetDepthPass(pass);
}

void TVEDynamicPointLight::SetDepthPassByName(const std::string& name, const TVERenderPassLib* passes) {
  TVEDynamicLight::SetDepthPassByName(name, passes);
  for (auto& face : FFaces) face->SetDepthPassByName(name, passes);
}

void TVEDynamicPointLight::SetSpotTexture(TVEMaterial* material) {
  FSpotTexture = material;
  for (auto& face : FFaces) face->SpotTexture = material;
}

void TVEDynamicPointLight::LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries) {
  if (!element) return;
  TVEDynamicLight::LoadFromXML(element, libraries);
  // Faces by position; extra children are ignored and a face without a child
  // keeps its settings.
  int i = 0;
  for (TVEXMLElement child = element.child("Lights").first_child(); child && i < kFaceCount;
       child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    TVEDynamicSpotLight& face = *FFaces[static_cast<std::size_t>(i++)];
    face.LoadFromXML(child, libraries);
    // Forced back to 90 after loading, so a face element cannot change how much of the sphere the
    // face covers.
    face.DepthFOV = 90;
  }
}

void TVEDynamicPointLight::SaveToNode(TVEXMLElement element) const {
  TVEDynamicLight::SaveToNode(element);
  TVEXMLElement lights = element.append_child("Lights");
  // Children are named Light0 to Light5. The loader matches them by position, not by name.
  for (int i = 0; i < kFaceCount; ++i)
    FFaces[static_cast<std::size_t>(i)]->SaveToNode(lights.append_child(("Light" + std::to_string(i)).c_str()));
}

}  // namespace vesk
