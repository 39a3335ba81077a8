#pragma once
// The shadow-casting lights that level lights own: a spot light that renders
// the scene's depth from its own position into a depth texture and projects
// it (and optionally a spot texture) onto lit geometry, and a point light made
// of six 90-degree face spot lights.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/renderer/VEFrustum.h"
#include "Engine/services/VELight.h"

namespace vesk {

class TVEFBO;
class TVELightShaft;
class TVEMapSectorVisibility;
class TVEMaterial;
class TVERenderInfo;
class TVERenderPass;
class TVERenderPassLib;
class TVESpotLightVolume;
class TVETexture;

class TVEDynamicLight : public TVELight {
 public:
  explicit TVEDynamicLight(std::string_view name = {});
  ~TVEDynamicLight() override;

  // Kept within MinDepthSize and MaxDepthSize where they are above 0.
  void SetDepthTexSize(std::int32_t value);
  virtual void SetDepthPass(TVERenderPass* pass) { DepthPass = pass; }
  // The pass of that name from passes (none without passes or such a pass).
  // The name stays: saved while DepthPass is nil, and asked for again when a
  // document names no pass (a light saved before any passes were loaded).
  virtual void SetDepthPassByName(const std::string& name, const TVERenderPassLib* passes);
  // Prepares the shadow resources for the render info's context.
  virtual void Initialize(TVERenderInfo& info);
  std::string GetXMLTypeName() const override { return "DynamicLight"; }
  void LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries) override;
  void SaveToNode(TVEXMLElement element) const override;

  TVERenderPass* DepthPass = nullptr;
  std::string DepthPassName;
  bool OwnsRenderPass = false;
  std::int32_t DepthTexSize = 512;
  std::int32_t ShadowFilter = 1;
  std::int32_t MaxDepthSize = 0;
  std::int32_t MinDepthSize = 0;
  // Set when the shadow map must be drawn again (the light's own NeedUpdate
  // asks for the next depth map; this one also for the resources).
  bool ShadowRefresh = false;
};

class TVEDynamicSpotLight : public TVEDynamicLight {
 public:
  explicit TVEDynamicSpotLight(std::string_view name = {});
  ~TVEDynamicSpotLight() override;

  std::string GetXMLTypeName() const override { return "SpotLight"; }
  void LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries) override;
  void SaveToNode(TVEXMLElement element) const override;
  const TVEFrustum* GetFrustum(int index) const override { return index == 0 ? &FFrustum : nullptr; }
  TVEFrustum* Frustum() { return &FFrustum; }
  TGLVectorf3 GetDirection() const override { return LightProp().Direction; }
  // The light's view, then lightMatrix and lightSpotMatrix.
  void CalcViewMatrix() override;
  void AssignFrom(const TVEPointView& source) override;
  void TranslateVector(const TGLVectorf3& v) override;
  void UpdateGlowVisibility(TVERenderInfo& info) override;
  void RenderGlow(TVERenderInfo& info) override;
  void UpdateVolume() override;
  // Without a current GL context the map is made when the light is next
  // rendered or bound.
  void InitShadowMap() override;
  void RenderDepthMap(TVERenderInfo& info) override;
  void BindLight(TVERenderInfo& info) override;
  void UnbindLight(TVERenderInfo& info) override;
  void BindLightPass(TVERenderInfo& info) override;
  void RenderLightShaft(TVERenderInfo& info) override;
  void UpdateSectorVisibility(const std::vector<TVEMapSector*>& sectors) override;
  void UpdateVisibility(TVERenderInfo& info, TVEMapSectorVisibility* sectorVisibility) override;
  TVEShaderAccess* GetLightShaftShader() override;

  // The shadow projection P: perspective with DepthFOV, or the orthographic box.
  TGLMatrixf4 ShadowProjection() const;
  // Perspective with TextureFOV (and the volume scale) for the spot texture.
  TGLMatrixf4 SpotProjection() const;
  TVETexture* DepthTexture() const { return FDepthTexture.get(); }
  TVEFBO* FrameBuffer() const { return FFBO.get(); }
  TVELightShaft& LightShaft() const { return *FLightShaft; }
  TVESpotLightVolume& Volume() const;
  TVEMapSectorVisibility& SectorVisibility() const { return *FSectorVisibility; }
  TVEClipPlane& ClipPlanes() { return FClipPlanes; }
  // Tests: make the next InitShadowMap find its framebuffer incomplete.
  static bool& ForceDirectModeForTests();

  TVEMaterial* SpotTexture = nullptr;  // not owned
  double DepthFOV = 45;
  double TextureFOV = 45;
  double LightScale = 0.5;
  TGLVectorf2 VolumeScale{1, 1};
  double ClipFOV = -1;
  double CutoffDivisor = 2;
  float GlowAngle = 0;
  TGLMatrixf4 lightMatrix = TMatrix4::Identity();
  TGLMatrixf4 lightSpotMatrix = TMatrix4::Identity();

 private:
  void MakeShadowMap();
  void EnsureShadowMap();
  // Projective binding on a unit; false past the units with tex-gen.
  void BindProjective(TVETexture& texture, int unit, bool depth);
  void UnbindProjective(TVETexture& texture, int unit);
  // A light pass and the shaft read the depth texture at unit t and the spot
  // material's first texture at t + 1; answers that texture.
  TVETexture* BindPassTextures(int t);
  void UnbindPassTextures(int t, TVETexture* spot);
  void SetPassUniforms(TVEShaderAccess& shader, const TVERenderInfo& info, int t) const;

  TVEFrustum FFrustum;
  TVEClipPlane FClipPlanes;
  std::unique_ptr<TVEFBO> FFBO;
  std::unique_ptr<TVETexture> FDepthTexture;
  std::unique_ptr<TVELightShaft> FLightShaft;
  std::unique_ptr<TVEMapSectorVisibility> FSectorVisibility;
  std::int32_t FMapSize = 0;
  bool FShadowMapPending = false;
  bool FUnitLimitLogged = false;
  bool FSizeLogged = false;
};

class TVEDynamicPointLight : public TVEDynamicLight {
 public:
  explicit TVEDynamicPointLight(std::string_view name = {});

  std::string GetXMLTypeName() const override { return "PointLight"; }
  void LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries) override;
  void SaveToNode(TVEXMLElement element) const override;
  const TVEFrustum* GetFrustum(int index) const override;
  TVEFrustum* Frustum(int index);
  bool GetRenderPassVisible(int index) override;
  void InitShadowMap() override;
  void RenderDepthMap(TVERenderInfo& info) override;
  void BindLight(TVERenderInfo& info) override;
  void UnbindLight(TVERenderInfo& info) override;
  void BindLightPass(TVERenderInfo& info) override;
  void UpdateVisibility(TVERenderInfo& info, TVEMapSectorVisibility* sectorVisibility) override;
  void SetDepthPass(TVERenderPass* pass) override;
  void SetDepthPassByName(const std::string& name, const TVERenderPassLib* passes) override;
  // Places the faces at the light, looking along -X, +X, -Z, +Z, -Y, +Y
  // turned by Rotation.
  void UpdateFaces();
  // The point light's and every face's.
  void SetSpotTexture(TVEMaterial* material);
  TVEMaterial* SpotTexture() const { return FSpotTexture; }
  TVEDynamicSpotLight& SpotLights(int index) const { return *FFaces.at(static_cast<std::size_t>(index)); }
  static constexpr int kFaceCount = 6;
  bool SixFacesActive = true;

 private:
  // The face of the render info's light pass; nil outside 0..5.
  TVEDynamicSpotLight* PassFace(const TVERenderInfo& info) const;
  TVEMaterial* FSpotTexture = nullptr;  // not owned
  std::array<std::unique_ptr<TVEDynamicSpotLight>, kFaceCount> FFaces;
};

}  // namespace vesk
