#pragma once
// The spot light's volume (a four-sided pyramid with its apex at the light)
// and its light shaft, a stack of nested volumes drawn with a scattering
// shader.
#include <array>
#include <cstdint>
#include <memory>

#include <epoxy/gl.h>

#include "Engine/renderer/VEEGLContext.h"

#include "Engine/component/VEComponent.h"
#include "Engine/services/VELight.h"

namespace vesk {

class TVEDynamicSpotLight;
class TVETexture;

class TVESpotLightVolume : public TVELightVolume {
 public:
  // One vertex as the vertex buffer holds it: texture coordinate, then position.
  struct TRow {
    TGLVectorf2 TexCoord;
    TGLVectorf3 Position;
  };
  static constexpr int kRowCount = 18;

  explicit TVESpotLightVolume(TVEDynamicSpotLight* light);
  ~TVESpotLightVolume() override;
  TVESpotLightVolume(const TVESpotLightVolume&) = delete;
  TVESpotLightVolume& operator=(const TVESpotLightVolume&) = delete;

  void Prepare(TVERenderInfo& info) override { (void)info; }
  void Draw(TVERenderInfo& info, bool texCoords) override;
  bool IsCameraInside(TVERenderInfo& info) override;
  void EnableClipPlanes() override;
  void DisableClipPlanes() override;
  void Rebuild(const TGLVectorf2& scale) override;
  // The GL buffer itself is made at the first draw, when a context is current.
  void SetUseVBO(bool value);
  bool UseVBO() const { return FUseVBO; }
  GLuint VertexBuffer() const { return FBuffer; }
  // The 18 vertices of the four sides and the base, as drawn.
  std::array<TRow, kRowCount> Rows() const;

  TGLVectorf3 Corners[4]{};
  TGLVectorf3 Apex{};
  // Side planes, then the base; inside is where the distance is positive.
  std::array<TGLVectord4, 5> Planes{};
  float ConeAngleOverride = -1;
  float LengthOverride = -1;
  float NearFactor = 2;

 private:
  void WriteBuffer();
  TVEDynamicSpotLight* FLight;  // owner, not owned
  bool FUseVBO = false;
  GLuint FBuffer = 0;
  std::weak_ptr<TVEGLShareGroup> FShareGroup;  // where FBuffer was made
};

class TVELightShaft : public TVEComponentObject {
 public:
  explicit TVELightShaft(TVEDynamicSpotLight* light);
  ~TVELightShaft() override;

  // Usage counted, as the light's own shader.
  TVEShaderAccess* SetShader(TVEShaderAccess* shader);
  TVEShaderAccess* Shader() const { return FShader; }
  void LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries);
  void SaveToXML(TVEXMLElement element) const;
  void SetUniforms();
  // Slices for a camera that far outside the light's volume (0: inside).
  std::int32_t PartsAt(float distance) const;
  // Draws PartsAt(distance) slices; answers how many.
  std::int32_t Render(TVERenderInfo& info, float distance);
  TVESpotLightVolume& Volume() { return FVolume; }

  // A level file cannot make one frame draw millions of slices.
  static constexpr std::int32_t kMaxParts = 1024;

  std::int32_t NumRenderingParts = 50;
  float LoDScale = 0.5f;
  float Intensity = 1;
  float Length = 5;
  float StartLength = 0;
  bool Enabled = false;
  TVETexture* NoiseTexture = nullptr;  // not owned
  TGLVectorf2 Scale{1, 1};

 private:
  TVEDynamicSpotLight* FLight;  // owner, not owned
  TVEShaderAccess* FShader = nullptr;
  TVESpotLightVolume FVolume;
};

}  // namespace vesk
