#pragma once
// The process-wide filter in front of OpenGL's fixed state. Each setter
// compares with the value it last passed on and drops an equal request, so the
// passes, materials and shaders that set the same state every frame cost no
// driver calls. It only holds while all state changes go through it.
//
// Every value starts unknown, and Reset (done whenever another context becomes
// current) makes it unknown again: the first request of any kind reaches
// OpenGL, and one context's values are never taken for another's.
#include <epoxy/gl.h>

#include <cstdint>
#include <optional>

#include "Engine/renderer/VEOpenGLStateMap.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVERenderState {
 public:
  TVERenderState() = default;
  TVERenderState(const TVERenderState&) = delete;
  TVERenderState& operator=(const TVERenderState&) = delete;

  // Forgets every cached value.
  void Reset();

  void SetActiveTexture(GLenum unit);
  // The cached flag; false when never set.
  bool IsEnabled(GLenum capability) const;
  // Disabling GL_TEXTURE_1D/2D/3D does nothing: a texture target once enabled
  // on a unit stays enabled (the texture binders rely on it).
  void SetEnabled(GLenum capability, bool value);
  void SetBlendFunc(GLenum source, GLenum destination);
  void SetMatrixMode(GLenum mode);
  void SetDepthFunc(GLenum function);
  void SetDepthMask(bool flag);
  void SetColorMask(bool r, bool g, bool b, bool a);
  void SetColor3f(float r, float g, float b) { SetColor3fv({r, g, b}); }
  void SetColor3fv(const TGLVectorf3& rgb);
  void SetColor4f(float r, float g, float b, float a) { SetColor4fv({r, g, b, a}); }
  void SetColor4fv(const TGLVectorf4& rgba);

  void SetMaterialAmbient(const TGLVectorf4& v) { SetMaterial(GL_AMBIENT, v); }
  void SetMaterialDiffuse(const TGLVectorf4& v) { SetMaterial(GL_DIFFUSE, v); }
  void SetMaterialSpecular(const TGLVectorf4& v) { SetMaterial(GL_SPECULAR, v); }
  void SetMaterialEmission(const TGLVectorf4& v) { SetMaterial(GL_EMISSION, v); }
  // Outside 0..128: dropped.
  void SetMaterialShininess(std::int32_t n);

  void SetLightAmbient(GLenum light, const TGLVectorf4& v) { SetLightV(light, GL_AMBIENT, v); }
  void SetLightDiffuse(GLenum light, const TGLVectorf4& v) { SetLightV(light, GL_DIFFUSE, v); }
  void SetLightSpecular(GLenum light, const TGLVectorf4& v) { SetLightV(light, GL_SPECULAR, v); }
  void SetLightPosition(GLenum light, const TGLVectorf4& v) { SetLightV(light, GL_POSITION, v); }
  void SetLightSpotDirection(GLenum light, const TGLVectorf4& v) {
    SetLightV(light, GL_SPOT_DIRECTION, v);
  }
  // Outside 0..128: dropped.
  void SetLightSpotExponent(GLenum light, float x);
  // Outside 0..90 and not exactly 180: dropped.
  void SetLightSpotCutoff(GLenum light, float x);
  // Negative: dropped.
  void SetLightConstantAttenuation(GLenum light, float x);
  void SetLightLinearAttenuation(GLenum light, float x);
  void SetLightQuadraticAttenuation(GLenum light, float x);

  void SetPolygonOffset(float factor, float units);
  void SetCullFace(GLenum face);
  void SetLineWidth(float width);
  // GL_FRONT, GL_BACK or GL_FRONT_AND_BACK; other faces are ignored.
  void SetPolygonMode(GLenum face, GLenum mode);
  void UseProgram(GLhandleARB program);
  void BindFramebuffer(GLuint framebuffer);
  // Always passed on; the rectangle is recorded for GetViewport.
  void SetViewport(GLint x, GLint y, GLsizei width, GLsizei height);
  void SetViewportSize(GLsizei width, GLsizei height) { SetViewport(0, 0, width, height); }
  TGLVectori4 GetViewport() const { return FViewport; }

  // Read access for the owners of this state (and for tests).
  const TVEBoolStateMap& EnableMap() const { return FEnableMap; }
  const TVEParamStateMap& MaterialMap() const { return FMaterialMap; }
  const TVEParamStateMap& LightMap() const { return FLightMap; }

 private:
  void SetMaterial(GLenum name, const TGLVectorf4& v);
  void SetLightV(GLenum light, GLenum name, const TGLVectorf4& v);
  void SetLightScalar(GLenum light, GLenum name, float x);
  static std::int32_t LightKey(GLenum light, GLenum name);

  TVEBoolStateMap FEnableMap;
  TVEParamStateMap FMaterialMap;
  TVEParamStateMap FLightMap;
  std::optional<GLenum> FPolygonModeFront;
  std::optional<GLenum> FPolygonModeBack;
  std::optional<GLhandleARB> FProgram;
  std::optional<GLuint> FFramebuffer;
  TGLVectori4 FViewport{};
  std::optional<float> FLineWidth;
  std::optional<GLenum> FActiveTexture;
  std::optional<GLenum> FDepthFunc;
  std::optional<GLenum> FMatrixMode;
  std::optional<GLenum> FBlendSource;
  std::optional<GLenum> FBlendDestination;
  std::optional<GLenum> FCullFace;
  std::optional<bool> FDepthMask;
  std::optional<TGLVectorf4> FColor;
  std::optional<TGLVectorb4> FColorMask;
  std::optional<TGLVectorf2> FPolygonOffset;
};

// The one render-state cache of the process, made on first use.
TVERenderState& VERenderState();

// The state a render context sets on the current context when it is made,
// through the cache: depth test on with GL_LEQUAL, clear to transparent
// black and depth 1, blending off with (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
// nicest hints, smooth shading and back faces culled. The GL tests start
// from it too, so that they see what programs see.
void VESetContextStartState();

}  // namespace vesk
