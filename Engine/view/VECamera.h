#pragma once
// A point view with a projection: field of view, depth range and viewport, an
// optional render-to-texture target, clip plane, planar reflection,
// orthographic and stereo modes, and conversions between screen, eye and world
// space. The camera library is the engine data's list of named cameras.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/renderer/VEFrustum.h"
#include "Engine/view/VEPointView.h"
#include "Engine/foundation/util/VEHostObjects.h"

namespace vesk {

class TVERenderInfo;
class TVETexture;
class TVERenderToTexturePass;

// How a camera's XML finds the engine data's passes and textures by name.
struct TVECameraLookups {
  std::function<TVERenderToTexturePass*(const std::string&)> RenderPass;
  std::function<TVETexture*(const std::string&)> Texture;
  std::function<std::string(const TVERenderToTexturePass*)> RenderPassName;
};

class TVECamera : public TVEPointView {
 public:
  explicit TVECamera(std::string_view name = {});
  ~TVECamera() override;

  void LoadFromNode(const TVEXMLElement& element) override { LoadFromNode(element, {}); }
  void LoadFromNode(const TVEXMLElement& element, const TVECameraLookups& lookups);
  void SaveToNode(TVEXMLElement element) const override { SaveToNode(element, {}); }
  void SaveToNode(TVEXMLElement element, const TVECameraLookups& lookups) const;
  // The view matrix; in ortho mode also an orthographic projection sized by
  // the distance from the origin.
  void Apply(bool multiply) override;
  void AssignFrom(const TVEPointView& source) override;
  TGLMatrixf4 GetScaleMatrix() const override;
  TGLMatrixf4 GetScaleTransformMatrix() const override;

  // A render pass and a render target come together or not at all.
  bool IsValidConfig() const;
  // The viewport follows the target texture, loaded first when needed.
  void PrepareCamera();
  void BeginCamera(TVERenderInfo& renderInfo);
  void EndCamera(TVERenderInfo& renderInfo);
  void UpdateFrustum(const TVERenderInfo& renderInfo);
  // Window coordinates with y from the top; (0, 0, 0) when the projection fails.
  TGLVectorf3 PositionToScreen(const TGLVectorf3& pos) const;
  // (0, 0, 0) when the matrices cannot be inverted.
  TGLVectorf3 ScreenToPosition(const TGLVectorf3& pos) const;
  TGLVectorf3 PositionToEyeSpace(const TGLVectorf3& pos) const;
  TGLVectorf3 EyeSpaceToPosition(const TGLVectorf3& pos);
  // Stereo halves: each eye starts from the camera's state as it was before
  // the first eye, moved by half the eye distance; EndStereo puts it back.
  void BeginLeftEye(TVERenderInfo& renderInfo, bool applyProjection);
  void BeginRightEye(TVERenderInfo& renderInfo, bool applyProjection);
  void EndStereo(TVERenderInfo& renderInfo);
  // The projection PositionToScreen and ScreenToPosition use.
  TGLMatrixf4 ProjectionMatrix() const;

  double FieldOfView = 60.0;
  float DepthNear = 0.1f, DepthFar = 256.0f;
  std::int32_t ViewPortWidth = 0, ViewPortHeight = 0;
  bool Enabled = false;
  TVERenderToTexturePass* RenderPass = nullptr;
  TVETexture* RenderTarget = nullptr;
  bool FrustumFrozen = false;
  TGLVectorf4 ClipPlane{};
  bool UseClipPlane = false, InverseCullFace = false, IsReflection = false;
  TGLVectorf4 ReflectionPlane{};
  bool OrthoMode = false;
  bool TwoSideRendering = false;
  bool Changed = false;  // set by whoever changes the set-up; nothing here reads it
  float WorldScale = 1.0f;
  float StereoIPD = 0.0635f;
  // The engine data's default camera, whose view a reflection camera mirrors.
  TVECamera* DefaultCamera = nullptr;

  TVEFrustum& Frustum() { return *FFrustum; }
  const TVEFrustum& Frustum() const { return *FFrustum; }

 private:
  void BeginEye(TVERenderInfo& renderInfo, bool left, bool applyProjection);

  std::unique_ptr<TVEFrustum> FFrustum;
  struct TSaved {
    std::int32_t Width = 0, Height = 0;
    double Near = 0, Far = 0, FieldOfView = 0;
  } FSaved;
  TVEPointViewState FStereoState;
  bool FInStereo = false;
};

class TVECameraLib {
 public:
  TVECameraLib() = default;
  ~TVECameraLib() {
    VEForgetHostObject(this);
    Clear();
  }
  TVECameraLib(const TVECameraLib&) = delete;
  TVECameraLib& operator=(const TVECameraLib&) = delete;

  // Takes ownership; a camera already in the list answers its index.
  int Add(TVECamera* camera);
  bool Delete(int index);
  void Clear();
  int IndexOf(const TVECamera* camera) const;
  int IndexOf(std::string_view name) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TVECamera* ItemByIndex(int index) const;
  TVECamera* Items(std::string_view name) const { return ItemByIndex(IndexOf(name)); }

 private:
  std::vector<std::unique_ptr<TVECamera>> FItems;
};

}  // namespace vesk
