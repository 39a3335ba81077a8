#pragma once
// The shadow-casting lights that level lights own: a spot light with a depth
// pass, a frustum and a projected spot texture, and a point light made of six
// face spot lights. This body keeps their settings and their XML; the shadow
// maps, light matrices and binding come with the lighting subsystem.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Engine/renderer/VEFrustum.h"
#include "Engine/services/VELight.h"

namespace vesk {

class TVEMaterial;
class TVERenderInfo;
class TVERenderPass;
class TVETexture;

class TVEDynamicLight : public TVELight {
 public:
  explicit TVEDynamicLight(std::string_view name = {});
  ~TVEDynamicLight() override;

  // Kept within MinDepthSize and MaxDepthSize where they are above 0.
  void SetDepthTexSize(std::int32_t value);
  virtual void SetDepthPass(TVERenderPass* pass) { DepthPass = pass; }
  // Prepares the shadow resources for the render info's context.
  virtual void Initialize(TVERenderInfo& info);
  std::string GetXMLTypeName() const override { return "DynamicLight"; }
  void LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries) override;
  void SaveToNode(TVEXMLElement element) const override;

  TVERenderPass* DepthPass = nullptr;
  bool OwnsRenderPass = false;
  std::int32_t DepthTexSize = 512;
  std::int32_t ShadowFilter = 1;
  std::int32_t MaxDepthSize = 0;
  std::int32_t MinDepthSize = 0;
  // Set when the shadow map must be drawn again (the light's own NeedUpdate
  // asks for the next depth map; this one also for the resources).
  bool ShadowRefresh = false;
};

// Settings of a spot light's light shaft; the shaft itself is drawn by the
// lighting subsystem.
struct TVELightShaftSettings {
  bool Enabled = false;
  TVEShaderAccess* Shader = nullptr;  // not owned
  TVETexture* NoiseTexture = nullptr;  // not owned
  float Intensity = 1;
  float Length = 1;
  float StartLength = 0;
  std::int32_t Quality = 32;
  float LoDScale = 1;
  TGLVectorf2 Scale{1, 1};
};

class TVEDynamicSpotLight : public TVEDynamicLight {
 public:
  explicit TVEDynamicSpotLight(std::string_view name = {});

  std::string GetXMLTypeName() const override { return "SpotLight"; }
  void LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries) override;
  void SaveToNode(TVEXMLElement element) const override;
  const TVEFrustum* GetFrustum(int index) const override { return index == 0 ? &FFrustum : nullptr; }
  TVEFrustum* Frustum() { return &FFrustum; }
  // Marks the shadow map for a new build; the depth texture itself is made
  // by the lighting subsystem.
  void InitShadowMap() override;

  TVEMaterial* SpotTexture = nullptr;  // not owned
  double DepthFOV = 45;
  double TextureFOV = 45;
  double LightScale = 0.5;
  TGLVectorf2 VolumeScale{1, 1};
  TVELightShaftSettings LightShaft;

 private:
  TVEFrustum FFrustum;
};

class TVEDynamicPointLight : public TVEDynamicLight {
 public:
  explicit TVEDynamicPointLight(std::string_view name = {});

  std::string GetXMLTypeName() const override { return "PointLight"; }
  void LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries) override;
  void SaveToNode(TVEXMLElement element) const override;
  const TVEFrustum* GetFrustum(int index) const override;
  TVEFrustum* Frustum(int index);
  void InitShadowMap() override;
  void SetDepthPass(TVERenderPass* pass) override;
  // The point light's and every face's.
  void SetSpotTexture(TVEMaterial* material);
  TVEMaterial* SpotTexture() const { return FSpotTexture; }
  TVEDynamicSpotLight& SpotLights(int index) const { return *FFaces.at(static_cast<std::size_t>(index)); }
  static constexpr int kFaceCount = 6;

 private:
  TVEMaterial* FSpotTexture = nullptr;  // not owned
  std::array<std::unique_ptr<TVEDynamicSpotLight>, kFaceCount> FFaces;
};

}  // namespace vesk
