#pragma once
// Lights: a point view with colour and attenuation settings, a glow sprite, an
// optional light shader and the flags that tell the map renderer which shadow
// and light passes it needs. The shadow-mapped kinds derive from TVELight.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <epoxy/gl.h>

#include "Engine/view/VEPointView.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

class TVECamera;
class TVEFrustum;
class TVEIndirectLightLayer;
class TVEIndirectLightLayerLib;
class TVELight;
class TVEMapSector;
class TVEMapSectorVisibility;
class TVEMaterial;
class TVEMaterialLib;
class TVERenderInfo;
class TVERenderPassLib;
class TVEShaderAccess;
class TVEShaderLib;
class TVETextureLib;
class TVEVolumetricLightData;

// The closed mesh bounding what a light can reach; a deferred light pass draws
// it with cull face and depth test switched by whether the camera is inside.
class TVELightVolume {
 public:
  virtual ~TVELightVolume() = default;
  virtual void Prepare(TVERenderInfo& info) = 0;
  virtual void Draw(TVERenderInfo& info, bool texCoords) = 0;
  virtual bool IsCameraInside(TVERenderInfo& info) = 0;
  virtual void EnableClipPlanes() = 0;
  virtual void DisableClipPlanes() = 0;
  virtual void Rebuild(const TGLVectorf2& scale) { (void)scale; }
  // Sends the inside or outside pair only where it differs from the tracked
  // values, which follow; then draws.
  void Render(TVERenderInfo& info, GLenum& cullFace, bool texCoords, GLenum& depthFunc);

  GLenum InsideDepthFunc = GL_GREATER;
  GLenum OutsideDepthFunc = GL_LEQUAL;
  GLenum InsideCullFace = GL_FRONT;
  GLenum OutsideCullFace = GL_BACK;
  bool CameraOutside = false;
  // By how much the camera lies outside the planes, from the last inside test.
  float NearestOutside = 0;
  float FarthestOutside = 0;
  // The vertex-buffer form sends texture coordinates.
  bool TexCoordFlag = false;
};

// The engine data's libraries a light's XML names things in; each may be nil.
struct TVELightLibraries {
  TVEShaderLib* Shaders = nullptr;
  TVEMaterialLib* Materials = nullptr;
  TVEIndirectLightLayerLib* IndirectLayers = nullptr;
  TVERenderPassLib* RenderPasses = nullptr;
  TVETextureLib* Textures = nullptr;
};

class TVELightProperties : public TVEComponentObject {
 public:
  explicit TVELightProperties(TVELight* owner);
  ~TVELightProperties() override;

  // Script components and Ambient through NormalFactor.
  void Assign(const TVELightProperties& other);
  // Out of every layer holding the light, then into this one (nil: none).
  void SetIndirectLayer(TVEIndirectLightLayer* layer);
  TVEIndirectLightLayer* IndirectLayer() const { return FIndirectLayer; }
  TVEIndirectLightLayerLib* IndirectLib() const { return FIndirectLib; }
  TVELight* Owner() const { return FOwner; }

  void LoadFromXML(const TVEXMLElement& element, TVEIndirectLightLayerLib* indirectLib);
  void SaveToXML(TVEXMLElement element) const;
  void ApplyToGLLight(GLenum glLight, const TGLVectorf4& position, const TVECamera* camera) const;
  void DisableGLLight(GLenum glLight) const;

  TGLVectorf4 Ambient{0, 0, 0, 1};
  TGLVectorf4 Diffuse{1, 1, 1, 1};
  TGLVectorf4 Specular{1, 1, 1, 1};
  TGLVectorf3 Direction{};
  float SpotExponent = 2;
  float SpotCutoff = 45;
  float ConstAttenuation = 1;
  // Also the light's range.
  float LinearAttenuation = 5;
  float QuadAttenuation = 0.01f;
  float NormalFactor = 1;
  float IndirectAttenuation = 2;
  float IndirectColorScale = 1;
  std::int32_t IndirectProbes = 16;
  TGLVectorf2 IndirectProbeScale{1, 1};
  // Shared: a background indirect-light job keeps the grid it reads alive.
  std::shared_ptr<TVEVolumetricLightData> IndirectLightData;

 private:
  friend class TVEIndirectLightLayer;
  // Kept current by the layers (no calls back into them).
  void JoinedLayer(TVEIndirectLightLayer* layer);
  void LeftLayer(TVEIndirectLightLayer* layer);

  TVELight* FOwner;
  TVEIndirectLightLayerLib* FIndirectLib = nullptr;
  TVEIndirectLightLayer* FIndirectLayer = nullptr;
};

struct TVELightGlow {
  void LoadFromXML(const TVEXMLElement& element, TVEMaterialLib* materialLib);
  void SaveToXML(TVEXMLElement element) const;

  bool Enabled = false;
  TVEMaterial* Material = nullptr;  // not owned
  TGLVectorf3 SizeScale{1, 1, 1};
  float DistScale = 1;
  float Intensity = 0;  // 0..1
  float IntensitySpeed = 5;  // per second
  float SizeFactor = 1;
  float MaxGlowAlpha = 90;
  TGLVectorf3 WindowPos{};  // of the last visibility test
};

class TVELight : public TVEPointView {
 public:
  explicit TVELight(std::string_view name = {});
  // Leaves its indirect layer first.
  ~TVELight() override;

  // Where BindLight, BindLightPass and RenderGlow find the current camera;
  // the engine data installs it (nil: no camera, world scale 1).
  using TCameraSource = std::function<TVECamera*(const TVERenderInfo&)>;
  static void SetCameraSource(TCameraSource source);
  static TVECamera* CurrentCamera(const TVERenderInfo& info);

  void CalcViewMatrix() override;
  void SaveToNode(TVEXMLElement element) const override { SaveToXML(element); }
  // Direction and UpVector from Rotation.
  void CalcLightVectors();
  // Usage counted; returns the shader.
  TVEShaderAccess* SetShader(TVEShaderAccess* shader);
  TVEShaderAccess* Shader() const { return FShader; }
  // Fades the glow by frameTime × intensity speed after the visibility test.
  void UpdateGlow(TVERenderInfo& info, double frameTime);
  void SaveToXML(TVEXMLElement element) const;

  virtual void SetEnabled(bool value);
  virtual bool GetRenderPassVisible(int index) { (void)index; return IsVisible; }
  // Projects the position and reads one depth value there.
  virtual void UpdateGlowVisibility(TVERenderInfo& info);
  virtual void RenderVolume(TVERenderInfo& info);
  virtual const TVEFrustum* GetFrustum(int index) const { (void)index; return nullptr; }
  virtual void UpdateVolume() {}
  // Point-view attributes first; names looked up in the libraries.
  virtual void LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries);
  virtual std::string GetXMLTypeName() const { return "Light"; }
  virtual void InitShadowMap() {}
  virtual void RenderDepthMap(TVERenderInfo& info) { (void)info; FDepthMapDone = true; }
  // Fixed-function light ActiveLights and "normalFactor<n>" on the active shader.
  virtual void BindLight(TVERenderInfo& info);
  virtual void UnbindLight(TVERenderInfo& info);
  virtual void RenderGlow(TVERenderInfo& info);
  // Uniforms of a deferred light pass on the active shader; no volume drawn.
  virtual void BindLightPass(TVERenderInfo& info);
  virtual void RenderLightShaft(TVERenderInfo& info) { (void)info; }
  virtual void UpdateSectorVisibility(const std::vector<TVEMapSector*>& sectors) { (void)sectors; }
  virtual void UpdateVisibility(TVERenderInfo& info, TVEMapSectorVisibility* sectorVisibility);
  virtual TVEShaderAccess* GetLightShaftShader() { return nullptr; }

  bool Enabled() const { return FEnabled; }
  TVELightProperties& LightProp() const { return *FLightProp; }
  TVELightGlow& Glow() const { return *FGlow; }
  bool GlowActive() const { return FGlowActive; }
  bool DepthMapDone() const { return FDepthMapDone; }
  bool OnlyOneLightPass() const { return FOnlyOneLightPass; }
  void SetOnlyOneLightPass(bool value) { FOnlyOneLightPass = value; }

  bool NeedLightPass = false;
  std::int32_t LightPasses = 0;
  bool UseClipPlane = false;
  float ColorIntensity = 1;
  float MinLightDist = 0;
  bool DepthUsePoly = false;
  bool OrthoShadow = false;
  TGLVectorf2 DepthPolyOff{4, 2};
  bool NeedUpdate = false;
  bool IsVisible = false;

 protected:
  std::unique_ptr<TVELightVolume> FLightVolume;
  bool FGlowActive = false;

 private:
  bool FDepthMapDone = false;
  bool FOnlyOneLightPass = false;
  bool FEnabled = true;
  std::unique_ptr<TVELightProperties> FLightProp;
  TVEShaderAccess* FShader = nullptr;
  std::unique_ptr<TVELightGlow> FGlow;
};

class TVELightLib {
 public:
  TVELightLib() = default;
  ~TVELightLib() {
    Clear();
    VEForgetHostObject(this);
  }
  TVELightLib(const TVELightLib&) = delete;
  TVELightLib& operator=(const TVELightLib&) = delete;

  // The index; -1 for nil.
  int Add(std::unique_ptr<TVELight> light);
  // Takes the light only when no light of that name is listed; otherwise -1,
  // library and light unchanged, and the caller keeps it.
  int Add(std::string_view name, std::unique_ptr<TVELight>& light);
  bool Delete(std::int32_t index);
  bool Delete(std::string_view name) { return Delete(IndexOf(name)); }
  // Last to first.
  void Clear();
  std::int32_t GetCount() const { return static_cast<std::int32_t>(FItems.size()); }
  std::int32_t Count() const { return GetCount(); }
  // Nil out of range.
  TVELight* GetItemI(std::int32_t index) const;
  TVELight* GetItemN(std::string_view name) const { return GetItemI(IndexOf(name)); }
  // From the end; -1 when absent.
  std::int32_t IndexOf(std::string_view name) const;
  std::int32_t IndexOf(const TVELight* light) const;
  bool Move(std::int32_t curIndex, std::int32_t newIndex);

 private:
  std::vector<std::unique_ptr<TVELight>> FItems;
};

}  // namespace vesk
