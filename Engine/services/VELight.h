#pragma once
// Lights as the render passes and the map renderer see them: a point view with
// on/in-view flags, colours, a radius, light passes, an optional light shader
// and a glow sprite. The lighting subsystem derives its light kinds from this
// class; the base behaviour is what a plain point light does.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/renderer/VEPointView.h"
#include "Engine/services/VEServiceLog.h"

namespace vesk {

class TVEFrustum;
class TVEMapSectorVisibility;
class TVEMaterial;
class TVERenderInfo;
class TVEShaderAccess;

struct TVELightGlow {
  bool Enabled = false;
  float Intensity = 0;  // 0..1
  float FadeSpeed = 1;  // intensity per second
  TVEMaterial* GlowMaterial = nullptr;  // not owned
  float Size = 32;      // sprite edge in pixels
};

class TVELight : public TVEPointView {
 public:
  explicit TVELight(std::string_view name = {});
  ~TVELight() override = default;

  virtual void Prepare(TVERenderInfo& info) { (void)info; }
  virtual void RequestShadowUpdate() { UpdatePending = true; }
  // Draws the light's shadow map; the plain light has none.
  virtual void UpdateShadowMap(TVERenderInfo& info);
  // Sets the spot and attenuation uniforms on the bound light shader (the
  // render info's active shader) and draws the screen-covering volume.
  virtual void DrawLightVolume(TVERenderInfo& info);
  virtual void DrawLightShafts(TVERenderInfo& info) { (void)info; }
  virtual void CheckVisibility(TVERenderInfo& info, TVEMapSectorVisibility* visibility);
  virtual TVEShaderAccess* LightShaftShader() { return nullptr; }
  virtual bool GetRenderPassVisible(int index) { (void)index; return IsVisible; }
  // The light's values for forward shaders: "lightPosition", "lightColor",
  // "lightRadius".
  virtual void BindUniforms(TVEShaderAccess& shader);
  // The glow's own visibility test; the plain light uses its in-view flag.
  virtual bool GlowVisibilityTest(TVERenderInfo& info) { (void)info; return IsVisible; }
  // Fades the glow in or out by frameTime × FadeSpeed; GlowVisible follows.
  void UpdateGlow(TVERenderInfo& info, double frameTime);
  // The glow sprite at the light's screen position, without depth test or
  // depth writes, in pixel coordinates of the render info's viewport.
  virtual void DrawGlow(TVERenderInfo& info);
  // Where the glow goes on screen, pixels from the top left; false when the
  // light is behind the viewer.
  bool ScreenPosition(const TVERenderInfo& info, TGLVectorf2& out) const;

  bool Enabled = true;
  bool IsVisible = false;
  bool IsGlobal = false;  // always in view
  TGLVectorf3 AmbientColor{};
  TGLVectorf3 Color{1, 1, 1};
  float Radius = 10;
  std::int32_t RenderPassCount = 1;
  TVEShaderAccess* LightShader = nullptr;  // not owned
  TGLVectorf3 SpotDirection{0, 0, -1};
  float SpotCutOff = 180;  // degrees; 180 is a point light
  TGLVectorf3 Attenuation{1, 0, 0};  // constant, linear, quadratic
  bool ShadowFollowsView = false;  // refreshes its view matrix instead of a shadow map
  bool HasShadows = false;
  // The shadow map needs an update (the light's NeedUpdate).
  bool UpdatePending = false;
  // Set when the light is enabled or moved, cleared when it recomputes its view.
  bool ViewChanged = false;
  // The frustums its shadow map sees; the plain light casts no shadow.
  virtual int GetShadowFrustumCount() const { return 0; }
  virtual const TVEFrustum* GetShadowFrustum(int index) const {
    (void)index;
    return nullptr;
  }
  // The light's reach.
  float LinearAttenuation() const { return Attenuation.y; }
  // The light draws a light pass (and so may need its shadow map updated).
  bool NeedLightPass = true;
  // A light whose single pass, once made (LightPassDone), is never redone.
  bool OnlyOneLightPass = false;
  bool LightPassDone = false;
  // An orthographic shadow reaches every object its frustums see.
  bool OrthoShadow = false;
  bool GlowVisible = false;
  TVELightGlow Glow;

 protected:
  TVEAbsentService FAbsent;
};

class TVELightLib {
 public:
  TVELightLib() = default;
  ~TVELightLib() { Clear(); }
  TVELightLib(const TVELightLib&) = delete;
  TVELightLib& operator=(const TVELightLib&) = delete;

  void Clear() { FItems.clear(); }
  int Add(std::unique_ptr<TVELight> light);
  std::int32_t GetCount() const { return static_cast<std::int32_t>(FItems.size()); }
  // Nil out of range.
  TVELight* GetItemI(std::int32_t index) const;

 private:
  std::vector<std::unique_ptr<TVELight>> FItems;
};

}  // namespace vesk
