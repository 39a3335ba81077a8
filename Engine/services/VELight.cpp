#include "Engine/services/VELight.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "Engine/renderer/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/renderer/VEPrimitiveRenderer.h"
#include "Engine/renderer/VERenderInfo.h"
#include "Engine/renderer/VEShader.h"

namespace vesk {

TVELight::TVELight(std::string_view name) : TVEPointView(name) {}

void TVELight::UpdateShadowMap(TVERenderInfo& info) {
  (void)info;
  FAbsent.Report("TVELight", "UpdateShadowMap", "a shadow map of \"" + Name() + "\"");
}

void TVELight::DrawLightVolume(TVERenderInfo& info) {
  if (TVEShaderAccess* shader = info.ActiveShader) {
    BindUniforms(*shader);
    shader->SetUniform3f("spotDirection", SpotDirection);
    shader->SetUniform1f("spotCutOff", SpotCutOff);
    shader->SetUniform3f("attenuation", Attenuation);
  }
  GetFullScreenQuad().RenderIdentity();
}

void TVELight::CheckVisibility(TVERenderInfo& info, TVEMapSectorVisibility* visibility) {
  (void)info;
  (void)visibility;
  IsVisible = true;
}

void TVELight::BindUniforms(TVEShaderAccess& shader) {
  shader.SetUniform3f("lightPosition", Position);
  shader.SetUniform3f("lightColor", Color);
  shader.SetUniform1f("lightRadius", Radius);
}

void TVELight::UpdateGlow(TVERenderInfo& info, double frameTime) {
  const float step = static_cast<float>(frameTime) * Glow.FadeSpeed;
  Glow.Intensity += GlowVisibilityTest(info) ? step : -step;
  Glow.Intensity = std::clamp(Glow.Intensity, 0.0f, 1.0f);
  GlowVisible = Glow.Intensity > 0;
}

bool TVELight::ScreenPosition(const TVERenderInfo& info, TGLVectorf2& out) const {
  const TGLVectorf4 eye = TMatrix4::Mul(Vec3ToVec4(Position, 1), info.CameraMatrix);
  const TGLVectorf4 clip = TMatrix4::Mul(eye, info.ProjectionMatrix);
  if (clip.w <= 0) return false;
  const float nx = clip.x / clip.w, ny = clip.y / clip.w;
  out.x = (nx * 0.5f + 0.5f) * static_cast<float>(info.ViewPortX);
  out.y = (0.5f - ny * 0.5f) * static_cast<float>(info.ViewPortY);
  return true;
}

void TVELight::DrawGlow(TVERenderInfo& info) {
  if (!GlowVisible || !Glow.GlowMaterial) return;
  TGLVectorf2 at{};
  if (!ScreenPosition(info, at)) return;
  TVERenderState& state = VERenderState();
  const bool depthTest = state.IsEnabled(GL_DEPTH_TEST);
  state.SetEnabled(GL_DEPTH_TEST, false);
  state.SetDepthMask(false);
  state.SetMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, info.ViewPortX, info.ViewPortY, 0, -1, 1);
  state.SetMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  Glow.GlowMaterial->Bind(nullptr, false, info.UsedTexUnits, false);
  const float h = Glow.Size * 0.5f;
  state.SetColor4f(1, 1, 1, Glow.Intensity);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex2f(at.x - h, at.y + h);
  glTexCoord2f(1, 0); glVertex2f(at.x + h, at.y + h);
  glTexCoord2f(1, 1); glVertex2f(at.x + h, at.y - h);
  glTexCoord2f(0, 1); glVertex2f(at.x - h, at.y - h);
  glEnd();
  state.SetColor4f(1, 1, 1, 1);
  Glow.GlowMaterial->Unbind(nullptr, false, info.UsedTexUnits, false);
  glPopMatrix();
  state.SetMatrixMode(GL_PROJECTION);
  glPopMatrix();
  state.SetMatrixMode(GL_MODELVIEW);
  state.SetDepthMask(true);
  state.SetEnabled(GL_DEPTH_TEST, depthTest);
}

int TVELightLib::Add(std::unique_ptr<TVELight> light) {
  if (!light) return -1;
  FItems.push_back(std::move(light));
  return static_cast<int>(FItems.size()) - 1;
}

TVELight* TVELightLib::GetItemI(std::int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

}  // namespace vesk
