#pragma once
// Per-frame rendering state that every pass, camera and light reads: viewport,
// projection values and matrices, the stereo eye, and the camera values that
// the deferred shaders take as uniforms.
#include <cstdint>
#include <memory>

#include "Engine/context/VEOpenVR.h"
#include "Engine/renderer/VERenderStatistics.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEEngineData;
class TVEFrustum;
class TVEShaderAccess;
class TVERenderContext;

enum class TVEStereoEye : std::uint8_t { None = 0, Left = 1, Right = 2 };

class TVERenderInfo {
 public:
  explicit TVERenderInfo(TVERenderContext* renderContext = nullptr);
  ~TVERenderInfo();
  TVERenderInfo(const TVERenderInfo&) = delete;
  TVERenderInfo& operator=(const TVERenderInfo&) = delete;

  // glOrtho(left, right, bottom, top): top comes before bottom, so the GUI's
  // (0, w, 0, h, 1, -1) puts the origin at the top left with y downwards.
  void BeginOrtho(double left, double right, double top, double bottom, double zNear, double zFar);
  void BeginPerspective(double fieldOfView, double aspect, double zNear, double zFar);
  void BeginPerspective();
  // Pixel coordinates (origin top left) on the plane z = 0.
  void BeginGUIPerspective(double width, double height);
  void BeginStereoPerspective(bool rightEye);
  void ApplyProjection();
  // 0 whole viewport, 1 left half, 2 right half; other values do nothing.
  void SetEyeViewport(int eye);
  void BeginEye(bool leftEye, bool applyProjection);
  void EndEyes();
  void PushCameraSettings();
  void PopCameraSettings();
  void AssignCameraSettings(const TVERenderInfo& source);

  // The deferred shaders' camera-to-clip form: no aspect factor, m[14] = 2 * m[10].
  TGLMatrixf4 GetCameraToClipMatrix() const;
  void BindDeferredCameraData(TVEShaderAccess& shader, bool halfWidth) const;
  void BindDeferredData(TVEShaderAccess& shader, bool halfWidth) const;

  std::int32_t ViewPortX = 0, ViewPortY = 0;
  double MinZValue = 0, MaxZValue = 0;
  double FieldOfView = 0;
  TVEStereoEye Eye = TVEStereoEye::None;
  const TVEFrustum* CameraFrustum = nullptr;
  TGLVectorf3 CameraPosition{};
  TGLMatrixf4 ProjectionMatrix = TMatrix4::Identity();
  TGLMatrixf4 CameraMatrix = TMatrix4::Identity();
  // Set by the engine data from its current camera: draw both eyes.
  bool CameraTwoSideRendering = false;

  // Values the passes and lights hand to each other; copied with the settings.
  std::uint32_t ActiveFBO = 0;
  std::int32_t UsedTexUnits = 0;
  TGLVectorf4 AmbientColor{};
  std::int32_t ActiveLights = 0;
  TVEShaderAccess* ActiveShader = nullptr;
  std::int32_t LightPass = 0;
  std::int32_t MousePosX = 0, MousePosY = 0;
  // The engine data whose render info this is (set by the engine data); the
  // GUI binds its materials with that engine data's shader library.
  TVEEngineData* EngineData = nullptr;

  TVERenderStatistics& Statistics() { return *FStatistics; }
  TVEOpenVRRenderer& VRRenderer() { return *FVRRenderer; }
  TVERenderContext* RenderContext() const { return FRenderContext; }

 private:
  bool VRActive() const;
  void StoreProjection(const TGLMatrixf4& m);

  struct TSaved {
    std::int32_t ViewPortX = 0, ViewPortY = 0;
    double MinZValue = 0, MaxZValue = 0, FieldOfView = 0;
  } FSaved;
  TVERenderContext* FRenderContext;
  std::unique_ptr<TVERenderStatistics> FStatistics;
  std::unique_ptr<TVEOpenVRRenderer> FVRRenderer;
};

}  // namespace vesk
