/*
 * Holds the process-wide render-state cache and its setters, plus the start state a new context
 * gets. Each setter compares the request with an optional cached value and calls OpenGL only when
 * the value is unknown or different, then records it. Enable flags, material values and light
 * values live in keyed state maps, and everything else in one optional per value. Reset empties
 * all of these, so the next request of each kind reaches OpenGL again. Texture-target enables are
 * kept per texture unit, so SetActiveTexture must go through the cache before they can be cached
 * at all.
 */
#include "Engine/renderer/VEOpenGL.h"

#include "Engine/renderer/VEGL.h"

namespace vesk {

// The function-local static is built on the first call and lives until exit.
TVERenderState& VERenderState() {
  static TVERenderState state;
  return state;
}

// Depth test, depth func, blend func, blending and culling go through the cache, so it records
// them. The clear values, hints and shade model go straight to OpenGL and are not cached.
void VESetContextStartState() {
  TVERenderState& rs = VERenderState();
  rs.SetEnabled(GL_DEPTH_TEST, true);
  rs.SetDepthFunc(GL_LEQUAL);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  rs.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  rs.SetEnabled(GL_BLEND, false);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
  glShadeModel(GL_SMOOTH);
  rs.SetEnabled(GL_CULL_FACE, true);
}

// FViewport goes back to zeros rather than to unknown; SetViewport never compares against it, so
// zeros do not suppress a call.
void TVERenderState::Reset() {
  FEnableMap.Clear();
  FMaterialMap.Clear();
  FLightMap.Clear();
  FPolygonModeFront.reset();
  FPolygonModeBack.reset();
  FProgram.reset();
  FFramebuffer.reset();
  FViewport = {};
  FLineWidth.reset();
  FActiveTexture.reset();
  FDepthFunc.reset();
  FMatrixMode.reset();
  FBlendSource.reset();
  FBlendDestination.reset();
  FCullFace.reset();
  FDepthMask.reset();
  FColor.reset();
  FColorMask.reset();
  FPolygonOffset.reset();
}

namespace {

template <class T>
bool Differs(const std::optional<T>& cached, const T& value) {
  // True when nothing is cached or the value differs. Only operator== is needed, so NaN never
  // equals and is always passed on.
  return !cached || !(*cached == value);
}

// Only these three targets are keyed per unit; every other capability uses its plain enum as the
// key.
bool IsTextureTarget(GLenum capability) {
  return capability == GL_TEXTURE_1D || capability == GL_TEXTURE_2D ||
         capability == GL_TEXTURE_3D;
}

// Capabilities are below 0x10000; a texture target's key carries unit + 1 above
// that, so it never meets a plain capability's key.
std::int32_t TextureKey(GLenum target, GLenum unit) {
  // Example: GL_TEXTURE_2D (0x0DE1) on GL_TEXTURE0 + 1 gives unit + 1 = 2, so the key is 0x20DE1.
  // Unit 0 still adds 1 << 16, so it stays apart from the plain key.
  return static_cast<std::int32_t>(target | ((unit - GL_TEXTURE0 + 1u) << 16));
}

}  // namespace

void TVERenderState::SetActiveTexture(GLenum unit) {
  // FActiveTexture starts empty, so the first call after construction or Reset always reaches
  // OpenGL.
  if (!Differs(FActiveTexture, unit)) return;
  FActiveTexture = unit;
  gl::ActiveTexture(unit);
}

bool TVERenderState::IsEnabled(GLenum capability) const {
  if (IsTextureTarget(capability)) {
    // With no unit known, a texture target reads as disabled, whatever OpenGL itself has.
    if (!FActiveTexture) return false;
    return FEnableMap.GetEnabled(TextureKey(capability, *FActiveTexture));
  }
  return FEnableMap.GetEnabled(static_cast<std::int32_t>(capability));
}

void TVERenderState::SetEnabled(GLenum capability, bool value) {
  if (IsTextureTarget(capability)) {
    if (!value) return;
    // The unit is unknown until it is set through the cache: pass the request
    // on without remembering it under a guessed unit.
    if (!FActiveTexture) {
      gl::Enable(capability);
      return;
    }
    const std::int32_t key = TextureKey(capability, *FActiveTexture);
    // The key includes the unit, so enabling GL_TEXTURE_2D on unit 0 says nothing about unit 1.
    if (!FEnableMap.Differs(key, true)) return;
    FEnableMap.SetEnabled(key, true);
    gl::Enable(capability);
    return;
  }
  const auto key = static_cast<std::int32_t>(capability);
  // Plain capabilities cache both enable and disable.
  if (!FEnableMap.Differs(key, value)) return;
  FEnableMap.SetEnabled(key, value);
  if (value)
    gl::Enable(capability);
  else
    gl::Disable(capability);
}

void TVERenderState::SetBlendFunc(GLenum source, GLenum destination) {
  // The call is dropped only when both factors match. If either one differs, both are sent and
  // both are cached.
  if (!Differs(FBlendSource, source) && !Differs(FBlendDestination, destination)) return;
  FBlendSource = source;
  FBlendDestination = destination;
  gl::BlendFunc(source, destination);
}

void TVERenderState::SetMatrixMode(GLenum mode) {
  if (!Differs(FMatrixMode, mode)) return;
  FMatrixMode = mode;
  gl::MatrixMode(mode);
}

void TVERenderState::SetDepthFunc(GLenum function) {
  if (!Differs(FDepthFunc, function)) return;
  FDepthFunc = function;
  gl::DepthFunc(function);
}

void TVERenderState::SetDepthMask(bool flag) {
  if (!Differs(FDepthMask, flag)) return;
  FDepthMask = flag;
  gl::DepthMask(flag ? GL_TRUE : GL_FALSE);
}

void TVERenderState::SetColorMask(bool r, bool g, bool b, bool a) {
  const TGLVectorb4 mask{r, g, b, a};
  // Both a missing cache and a differing mask pass the request on.
  if (FColorMask && detail::Equal(*FColorMask, mask)) return;
  FColorMask = mask;
  gl::ColorMask(r, g, b, a);
}

void TVERenderState::SetColor3fv(const TGLVectorf3& rgb) {
  if (FColor && FColor->x == rgb.x && FColor->y == rgb.y && FColor->z == rgb.z) return;
  gl::Color3fv(&rgb.x);
  // glColor3 sets the current alpha to 1.
  FColor = TGLVectorf4{rgb.x, rgb.y, rgb.z, 1.0f};
}

void TVERenderState::SetColor4fv(const TGLVectorf4& rgba) {
  if (FColor && detail::Equal(*FColor, rgba)) return;
  gl::Color4fv(&rgba.x);
  FColor = rgba;
}

void TVERenderState::SetMaterial(GLenum name, const TGLVectorf4& v) {
  const auto key = static_cast<std::int32_t>(name);
  // Every material call uses GL_FRONT_AND_BACK, so one entry per parameter name covers both faces.
  if (!FMaterialMap.DiffersF(key, v)) return;
  gl::Materialfv(GL_FRONT_AND_BACK, name, &v.x);
  FMaterialMap.SetParamF(key, v);
}

void TVERenderState::SetMaterialShininess(std::int32_t n) {
  // 0..128 is the fixed-function shininess range; outside it OpenGL would reject the value.
  if (n < 0 || n > 128) return;
  const TGLVectori4 v{n, 0, 0, 0};
  // Shininess is kept in the integer half of its entry under GL_SHININESS; the float material
  // parameters use ValueF under their own names.
  if (!FMaterialMap.DiffersI(GL_SHININESS, v)) return;
  gl::Materiali(GL_FRONT_AND_BACK, GL_SHININESS, n);
  FMaterialMap.SetParamI(GL_SHININESS, v);
}

std::int32_t TVERenderState::LightKey(GLenum light, GLenum name) {
  // Example: GL_LIGHT1 with GL_DIFFUSE (0x1201 = 4609) gives 1 * 100 + 4609 = 4709. The light
  // parameter names span 4608..4617, so lights 100 apart never share a key.
  return static_cast<std::int32_t>((light - GL_LIGHT0) * 100 + name);
}

void TVERenderState::SetLightV(GLenum light, GLenum name, const TGLVectorf4& v) {
  const std::int32_t key = LightKey(light, name);
  if (!FLightMap.DiffersF(key, v)) return;
  gl::Lightfv(light, name, &v.x);
  FLightMap.SetParamF(key, v);
}

void TVERenderState::SetLightScalar(GLenum light, GLenum name, float x) {
  const std::int32_t key = LightKey(light, name);
  // The scalar is padded with zeros so that it shares the four-component compare and store with
  // the vector parameters.
  const TGLVectorf4 v{x, 0, 0, 0};
  if (!FLightMap.DiffersF(key, v)) return;
  gl::Lightf(light, name, x);
  FLightMap.SetParamF(key, v);
}

// The range tests are written so that NaN fails them and is dropped too.
void TVERenderState::SetLightSpotExponent(GLenum light, float x) {
  if (!(x >= 0 && x <= 128)) return;
  SetLightScalar(light, GL_SPOT_EXPONENT, x);
}

void TVERenderState::SetLightSpotCutoff(GLenum light, float x) {
  // 180 is the fixed-function value for a light that is not a spotlight.
  if (!((x >= 0 && x <= 90) || x == 180)) return;
  SetLightScalar(light, GL_SPOT_CUTOFF, x);
}

void TVERenderState::SetLightConstantAttenuation(GLenum light, float x) {
  if (!(x >= 0)) return;
  SetLightScalar(light, GL_CONSTANT_ATTENUATION, x);
}

void TVERenderState::SetLightLinearAttenuation(GLenum light, float x) {
  if (!(x >= 0)) return;
  SetLightScalar(light, GL_LINEAR_ATTENUATION, x);
}

void TVERenderState::SetLightQuadraticAttenuation(GLenum light, float x) {
  if (!(x >= 0)) return;
  SetLightScalar(light, GL_QUADRATIC_ATTENUATION, x);
}

void TVERenderState::SetPolygonOffset(float factor, float units) {
  // Both numbers compare exactly; a change in either one resends the pair.
  if (FPolygonOffset && FPolygonOffset->x == factor && FPolygonOffset->y == units) return;
  FPolygonOffset = TGLVectorf2{factor, units};
  gl::PolygonOffset(factor, units);
}

void TVERenderState::SetCullFace(GLenum face) {
  if (!Differs(FCullFace, face)) return;
  FCullFace = face;
  gl::CullFace(face);
}

void TVERenderState::SetLineWidth(float width) {
  if (!Differs(FLineWidth, width)) return;
  FLineWidth = width;
  gl::LineWidth(width);
}

void TVERenderState::SetPolygonMode(GLenum face, GLenum mode) {
  switch (face) {
    case GL_FRONT:
      // Each single face compares only its own cached mode.
      if (!Differs(FPolygonModeFront, mode)) return;
      FPolygonModeFront = mode;
      break;
    case GL_BACK:
      if (!Differs(FPolygonModeBack, mode)) return;
      FPolygonModeBack = mode;
      break;
    case GL_FRONT_AND_BACK:
      // The call is dropped only when both faces already hold the mode; otherwise both are
      // recorded.
      if (!Differs(FPolygonModeFront, mode) && !Differs(FPolygonModeBack, mode)) return;
      FPolygonModeFront = mode;
      FPolygonModeBack = mode;
      break;
    default:
      // Unknown faces leave both the cache and OpenGL untouched.
      return;
  }
  gl::PolygonMode(face, mode);
}

void TVERenderState::UseProgram(GLhandleARB program) {
  // Handle 0 is cached like any other, so repeated unbinds are dropped as well.
  if (!Differs(FProgram, program)) return;
  FProgram = program;
  gl::UseProgramObjectARB(program);
}

void TVERenderState::BindFramebuffer(GLuint framebuffer) {
  if (!Differs(FFramebuffer, framebuffer)) return;
  FFramebuffer = framebuffer;
  // GL_FRAMEBUFFER_EXT binds the framebuffer for both reading and drawing.
  gl::BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
}

void TVERenderState::SetViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  // There is no comparison here: each call reaches OpenGL and overwrites the record.
  FViewport = {x, y, width, height};
  gl::Viewport(x, y, width, height);
}

}  // namespace vesk
