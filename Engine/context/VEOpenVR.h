#pragma once
// Head-mounted display layer. No headset runtime is bound on this system: the
// runtime's four entry points are built in as stubs that answer no, so VR is
// never available and the renderer always takes its flat path. The layer keeps
// its shape so that a real runtime can be bound through TOVRRuntimeEntries.
#include <array>
#include <cstdint>
#include <memory>

#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVETextureData;

// A runtime's function table: entry i is the i-th function of the interface.
struct TOVRFnTable {
  void* const* Entries = nullptr;
  std::size_t Count = 0;
  void* Entry(std::size_t i) const { return Entries && i < Count ? Entries[i] : nullptr; }
};

struct TOVRRuntimeEntries {
  bool (*IsHmdPresent)() = nullptr;
  bool (*IsRuntimeInstalled)() = nullptr;
  // Answers the table of an interface ("FnTable:IVRSystem_012"); error != 0 on failure.
  const TOVRFnTable* (*GetGenericInterface)(const char* name, std::int32_t* error) = nullptr;
  void (*Shutdown)() = nullptr;
};

// The built-in stubs: no headset, no runtime, no table, shutdown does nothing.
TOVRRuntimeEntries OVRStubRuntime();

inline constexpr const char* kIVRSystem = "FnTable:IVRSystem_012";
inline constexpr const char* kIVRCompositor = "FnTable:IVRCompositor_014";
// What the compositor answers when there is no compositor table.
inline constexpr std::int32_t kVRCompositorErrorNotAvailable = 100;

// Availability, asked of the runtime once and then remembered.
class TOVRAvailability {
 public:
  explicit TOVRAvailability(TOVRRuntimeEntries runtime = OVRStubRuntime()) : FRuntime(runtime) {}
  bool Available();

 private:
  TOVRRuntimeEntries FRuntime;
  int FCached = -1;
};

// The process-wide answer of the built-in runtime.
bool VRAvailable();

struct TOVRPose {
  float Matrix34[3][4]{};
  TGLVectorf3 Velocity{}, AngularVelocity{};
  std::int32_t TrackingResult = 0;
  bool PoseValid = false;
  bool DeviceConnected = false;
};

class TOVROpenVR;

class TOVRCompositor {
 public:
  static constexpr int kDevices = 16;
  explicit TOVRCompositor(TOVROpenVR& owner) : FOwner(owner) {}
  std::int32_t Submit(std::int32_t eye, const void* texture, const float bounds[4], std::int32_t flags);
  std::int32_t WaitGetPoses();

  struct TDevice {
    TOVRPose RenderPose, GamePose;
    TGLMatrixf4 Pose{};
    char ClassCode = 0;
  };
  std::array<TDevice, kDevices> Devices{};

 private:
  TOVROpenVR& FOwner;
};

class TOVRCamera {
 public:
  explicit TOVRCamera(TOVROpenVR& owner) : FOwner(owner) {}
  bool UpdateProjection(float zNear, float zFar);
  bool UpdateEyes();

  TGLMatrixf4 HeadPose = TMatrix4::Identity();
  std::array<std::array<float, 4>, 2> RawProjection{};  // left, right, top, bottom
  std::array<TGLMatrixf4, 2> Projection{};
  TGLMatrixf4 HeadPoseCopy{};
  std::array<TGLMatrixf4, 2> InvEyeToHead{};
  std::array<TGLMatrixf4, 2> EyeView{};
  TGLVectorf3 HeadPosition{};
  std::array<TGLVectorf3, 2> EyePosition{};

 private:
  TOVROpenVR& FOwner;
};

class TOVROpenVR {
 public:
  explicit TOVROpenVR(TOVRRuntimeEntries runtime = OVRStubRuntime());
  ~TOVROpenVR();
  TOVROpenVR(const TOVROpenVR&) = delete;
  TOVROpenVR& operator=(const TOVROpenVR&) = delete;

  // The cached table, else the runtime's; none on an error or without a runtime.
  const TOVRFnTable* GetInterface(const char* name);
  const TOVRFnTable* System() { return GetInterface(kIVRSystem); }
  const TOVRFnTable* CompositorTable() { return GetInterface(kIVRCompositor); }
  bool Initialised() const { return FSystem != nullptr; }
  void Shutdown();

  TOVRCompositor& Compositor();
  TOVRCamera& Camera();

 private:
  TOVRRuntimeEntries FRuntime;
  const TOVRFnTable* FSystem = nullptr;
  const TOVRFnTable* FCompositorTable = nullptr;
  std::unique_ptr<TOVRCompositor> FCompositor;
  std::unique_ptr<TOVRCamera> FCamera;
};

// Runtime 3x4 row-major pose to the engine's row-vector layout.
TGLMatrixf4 OVRPoseToMatrix(const float m[3][4]);

// Copies the rendered frame into a side-by-side eye texture for the compositor.
class TVEOpenVRRenderer {
 public:
  TVEOpenVRRenderer();
  ~TVEOpenVRRenderer();
  TVEOpenVRRenderer(const TVEOpenVRRenderer&) = delete;
  TVEOpenVRRenderer& operator=(const TVEOpenVRRenderer&) = delete;

  void Capture(std::int32_t width, std::int32_t height);
  void Submit();
  void UpdatePoses();
  TOVROpenVR* Context() const { return FContext.get(); }
  void SetContext(std::unique_ptr<TOVROpenVR> context) { FContext = std::move(context); }
  TVETextureData& EyeTexture() { return *FEyeTexture; }

 private:
  std::unique_ptr<TOVROpenVR> FContext;  // none on this system
  std::unique_ptr<TVETextureData> FEyeTexture;
};

}  // namespace vesk
