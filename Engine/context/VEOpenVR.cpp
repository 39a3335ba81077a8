/*
 * Binds the engine to a headset runtime through TOVRRuntimeEntries and calls interface functions
 * by their index in a function table. TOVROpenVR caches the system and compositor tables and
 * lazily creates one compositor and one camera, each holding a reference back to it. WaitGetPoses
 * fills per-device poses and gives the inverted head pose to the camera. UpdateEyes then combines
 * that head pose with each eye's offset to build the eye view matrices. TVEOpenVRRenderer copies
 * the framebuffer into one texture and submits its left and right halves; with the stub runtime no
 * table is found, so these calls report failure.
 */
#include "Engine/context/VEOpenVR.h"

#include <epoxy/gl.h>

#include <cstring>

#include "Engine/shading/VETextureData.h"

namespace vesk {

namespace {
bool NoHmd() { return false; }
bool NoRuntime() { return false; }
const TOVRFnTable* NoInterface(const char*, std::int32_t* error) {
  // Reporting error 1 makes GetInterface treat the lookup as failed and cache nothing.
  if (error) *error = 1;
  return nullptr;
}
void NoShutdown() {}

template <class F>
F EntryAs(const TOVRFnTable* table, std::size_t i) {
  // A null table, or an index at or past Count, yields a null function pointer, and every caller
  // tests for that before calling.
  return reinterpret_cast<F>(table ? table->Entry(i) : nullptr);
}
}  // namespace

TOVRRuntimeEntries OVRStubRuntime() { return {NoHmd, NoRuntime, NoInterface, NoShutdown}; }

bool TOVRAvailability::Available() {
  // FCached is -1 until the runtime is first asked, then 0 or 1; a missing entry point counts as
  // no.
  if (FCached < 0) {
    // Both questions are asked even when the first says no, as the runtime expects.
    const bool hmd = FRuntime.IsHmdPresent && FRuntime.IsHmdPresent();
    const bool installed = FRuntime.IsRuntimeInstalled && FRuntime.IsRuntimeInstalled();
    // Cached for the object's lifetime, so a headset connected later is not noticed.
    FCached = hmd && installed ? 1 : 0;
  }
  return FCached == 1;
}

bool VRAvailable() {
  // A function-local static, built once with the stub runtime on first call.
  static TOVRAvailability availability;
  return availability.Available();
}

TGLMatrixf4 OVRPoseToMatrix(const float m[3][4]) {
  // The 3x3 rotation is transposed and the translation column becomes row 3; for example, m[0][3],
  // m[1][3], m[2][3] = 1, 2, 3 gives row 3 = (1, 2, 3, 1).
  TGLMatrixf4 r{};
  for (int i = 0; i < 3; ++i) {
    r.at(i, 0) = m[0][i];
    r.at(i, 1) = m[1][i];
    r.at(i, 2) = m[2][i];
    r.at(i, 3) = 0;
  }
  r.at(3, 0) = m[0][3];
  r.at(3, 1) = m[1][3];
  r.at(3, 2) = m[2][3];
  r.at(3, 3) = 1;
  return r;
}

TOVROpenVR::TOVROpenVR(TOVRRuntimeEntries runtime) : FRuntime(runtime) {}

TOVROpenVR::~TOVROpenVR() { Shutdown(); }

const TOVRFnTable* TOVROpenVR::GetInterface(const char* name) {
  // Any name other than kIVRSystem shares the compositor slot.
  const bool system = std::strcmp(name, kIVRSystem) == 0;
  const TOVRFnTable*& slot = system ? FSystem : FCompositorTable;
  if (slot) return slot;
  if (!FRuntime.GetGenericInterface) return nullptr;
  std::int32_t error = 0;
  const TOVRFnTable* table = FRuntime.GetGenericInterface(name, &error);
  // Nothing is cached on error, so the next call asks the runtime again.
  if (error != 0) return nullptr;
  slot = table;
  return slot;
}

void TOVROpenVR::Shutdown() {
  // The runtime is shut down only if a system table was obtained; the compositor and camera, which
  // reference this object, are destroyed and are recreated on next use.
  if (Initialised() && FRuntime.Shutdown) FRuntime.Shutdown();
  FSystem = nullptr;
  FCompositorTable = nullptr;
  FCompositor.reset();
  FCamera.reset();
}

TOVRCompositor& TOVROpenVR::Compositor() {
  // Created on first use and kept until Shutdown.
  if (!FCompositor) FCompositor = std::make_unique<TOVRCompositor>(*this);
  return *FCompositor;
}

TOVRCamera& TOVROpenVR::Camera() {
  if (!FCamera) FCamera = std::make_unique<TOVRCamera>(*this);
  return *FCamera;
}

std::int32_t TOVRCompositor::Submit(std::int32_t eye, const void* texture, const float bounds[4],
                                    std::int32_t flags) {
  const TOVRFnTable* table = FOwner.CompositorTable();
  auto fn = EntryAs<std::int32_t (*)(std::int32_t, const void*, const float*, std::int32_t)>(table, 5);
  if (!fn) return kVRCompositorErrorNotAvailable;
  return fn(eye, texture, bounds, flags);
}

std::int32_t TOVRCompositor::WaitGetPoses() {
  const TOVRFnTable* table = FOwner.CompositorTable();
  auto fn = EntryAs<std::int32_t (*)(TOVRPose*, std::uint32_t, TOVRPose*, std::uint32_t)>(table, 2);
  if (!fn) return kVRCompositorErrorNotAvailable;
  // Zero-initialised, so any device slot the runtime leaves untouched reads as an invalid,
  // disconnected pose.
  std::array<TOVRPose, kDevices> render{}, game{};
  const std::int32_t error = fn(render.data(), kDevices, game.data(), kDevices);
  if (error != 0) return error;
  // Without the system table's entry 19, every connected device is classed '?'.
  auto deviceClass = EntryAs<std::int32_t (*)(std::uint32_t)>(FOwner.System(), 19);
  for (int i = 0; i < kDevices; ++i) {
    TDevice& d = Devices[i];
    d.RenderPose = render[i];
    d.GamePose = game[i];
    d.ClassCode = 0;
    // ClassCode ends as ' ' for an invalid pose, a letter for a connected device, and '-' for a
    // valid pose of a disconnected one.
    if (!d.RenderPose.PoseValid) {
      d.ClassCode = ' ';
    } else if (d.RenderPose.DeviceConnected) {
      const std::int32_t c = deviceClass ? deviceClass(static_cast<std::uint32_t>(i)) : -1;
      switch (c) {
        case 0: d.ClassCode = 'I'; break;
        case 1: d.ClassCode = 'H'; break;
        case 2: d.ClassCode = 'C'; break;
        case 4: d.ClassCode = 'T'; break;
        case 1000: d.ClassCode = 'O'; break;
        default: d.ClassCode = '?';
      }
      // Pose is refreshed only for connected devices with a valid pose; all others keep their
      // previous matrix.
      d.Pose = OVRPoseToMatrix(d.RenderPose.Matrix34);
    } else if (d.ClassCode == 0) {
      d.ClassCode = '-';
    }
  }
  // Device 0's pose, once inverted, becomes the camera's HeadPose; a singular pose leaves HeadPose
  // unchanged. This call also creates the camera if none exists yet.
  if (Devices[0].RenderPose.PoseValid) {
    TGLMatrixf4 inv;
    if (TMatrix4::Inverse(Devices[0].Pose, inv)) FOwner.Camera().HeadPose = inv;
  }
  return 0;
}

bool TOVRCamera::UpdateProjection(float zNear, float zFar) {
  const TOVRFnTable* system = FOwner.System();
  auto raw = EntryAs<void (*)(std::int32_t, float*, float*, float*, float*)>(system, 2);
  auto proj = EntryAs<void (*)(std::int32_t, float, float, float m[4][4])>(system, 1);
  if (!raw || !proj) return false;
  for (int eye = 0; eye < 2; ++eye) {
    auto& r = RawProjection[eye];
    raw(eye, &r[0], &r[1], &r[2], &r[3]);
    float m[4][4];
    proj(eye, zNear, zFar, m);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) Projection[eye].at(i, j) = m[j][i];
  }
  return true;
}

bool TOVRCamera::UpdateEyes() {
  // Uses the HeadPose left by the last WaitGetPoses, so poses must be fetched first for current
  // eye views.
  auto eyeToHead = EntryAs<void (*)(std::int32_t, float m[3][4])>(FOwner.System(), 4);
  if (!eyeToHead) return false;
  for (int eye = 0; eye < 2; ++eye) {
    float m[3][4];
    eyeToHead(eye, m);
    const TGLMatrixf4 e = OVRPoseToMatrix(m);
    EyePosition[eye] = {e.at(3, 0), e.at(3, 1), e.at(3, 2)};
    InvEyeToHead[eye] = Matrix4InverseOrIdentity(e);
  }
  // Snapshotting the head pose makes both eyes and HeadPosition derive from the same matrix.
  HeadPoseCopy = HeadPose;
  for (int eye = 0; eye < 2; ++eye) EyeView[eye] = TMatrix4::Mul(HeadPoseCopy, InvEyeToHead[eye]);
  auto translationOfInverse = [](const TGLMatrixf4& m) {
    const TGLMatrixf4 inv = Matrix4InverseOrIdentity(m);
    return TGLVectorf3{inv.at(3, 0), inv.at(3, 1), inv.at(3, 2)};
  };
  // The world position is the translation of the inverted view matrix; a singular matrix inverts
  // to identity and gives position (0, 0, 0).
  HeadPosition = translationOfInverse(HeadPoseCopy);
  for (int eye = 0; eye < 2; ++eye) EyePosition[eye] = translationOfInverse(EyeView[eye]);
  return true;
}

TVEOpenVRRenderer::TVEOpenVRRenderer() : FEyeTexture(std::make_unique<TVETextureData>()) {}
TVEOpenVRRenderer::~TVEOpenVRRenderer() = default;

void TVEOpenVRRenderer::Capture(std::int32_t width, std::int32_t height) {
  // The texture is rebuilt only on first use or when the size changes; frames of the same size
  // reuse it.
  if (!FEyeTexture->Created || FEyeTexture->Width != width || FEyeTexture->Height != height) {
    FEyeTexture->FreeTexture();
    FEyeTexture->CreateTexture(width, height, ContentFormatFromName("RGBA", 6), nullptr);
  }
  FEyeTexture->Bind(GL_TEXTURE_2D);
  // Copies width by height pixels from the read buffer's origin into mip level 0 of the bound
  // texture.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
  FEyeTexture->Unbind(GL_TEXTURE_2D);
}

void TVEOpenVRRenderer::Submit() {
  if (!FContext) return;
  struct {
    std::uintptr_t Handle;
    std::int32_t Type, ColorSpace;
  } texture{FEyeTexture->TexID, 1, 2};
  // The first and third values bound the horizontal range, so on a 2000-pixel-wide texture the
  // left eye gets columns 0 to 1000 and the right eye gets 1000 to 2000.
  const float left[4] = {0.0f, 0.0f, 0.5f, 1.0f};
  const float right[4] = {0.5f, 0.0f, 1.0f, 1.0f};
  FContext->Compositor().Submit(0, &texture, left, 0);
  FContext->Compositor().Submit(1, &texture, right, 0);
}

void TVEOpenVRRenderer::UpdatePoses() {
  // With no context set, no poses are fetched and the Devices array stays as it was.
  if (FContext) FContext->Compositor().WaitGetPoses();
}

}  // namespace vesk
