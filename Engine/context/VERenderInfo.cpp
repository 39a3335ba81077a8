/*
 * Holds one viewport's camera values and turns them into fixed-function projections and
 * deferred-shader uniforms. The projection methods switch to the projection stack, load a new
 * projection, keep a copy in ProjectionMatrix and return to the modelview stack, so
 * BindDeferredCameraData hands shaders the same matrix that GL uses. Stereo drawing runs BeginEye
 * for each eye, which sets Eye and a half-width viewport, and then EndEyes, which restores the
 * full viewport. When a VR context exists, the stereo projection comes from the headset camera;
 * otherwise each eye gets a plain perspective with half the aspect. PushCameraSettings and
 * PopCameraSettings share one saved slot.
 */
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/context/VERenderInfo.h"

#include <epoxy/gl.h>

#include <cmath>

#include "Engine/renderer/VEOpenGL.h"
#include "Engine/shading/VEShader.h"

namespace vesk {

TVERenderInfo::TVERenderInfo(TVERenderContext* renderContext)
    : FRenderContext(renderContext),
      FStatistics(std::make_unique<TVERenderStatistics>()),
      FVRRenderer(std::make_unique<TVEOpenVRRenderer>()) {}

TVERenderInfo::~TVERenderInfo() { VEForgetHostObject(this); }

// Both must hold, because the stereo path dereferences the VR renderer's context.
bool TVERenderInfo::VRActive() const { return VRAvailable() && FVRRenderer->Context(); }

void TVERenderInfo::StoreProjection(const TGLMatrixf4& m) { ProjectionMatrix = m; }

void TVERenderInfo::BeginOrtho(double left, double right, double top, double bottom, double zNear,
                               double zFar) {
  VERenderState().SetMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(left, right, bottom, top, zNear, zFar);
  // The stored matrix takes the same argument order as the glOrtho call, so ProjectionMatrix
  // matches the GL stack.
  StoreProjection(OrthoMatrix(left, right, bottom, top, zNear, zFar));
  VERenderState().SetMatrixMode(GL_MODELVIEW);
}

void TVERenderInfo::BeginPerspective(double fieldOfView, double aspect, double zNear, double zFar) {
  VERenderState().SetMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The matrix is built once and used for both the GL stack and the stored copy, so the two cannot
  // drift apart.
  const TGLMatrixf4 m = PerspectiveMatrix(fieldOfView, aspect, zNear, zFar);
  glMultMatrixf(m.data());
  StoreProjection(m);
  VERenderState().SetMatrixMode(GL_MODELVIEW);
}

void TVERenderInfo::BeginPerspective() {
  // A zero height would divide by zero; the render context uses 1 for it too.
  const double aspect = ViewPortY != 0 ? double(ViewPortX) / ViewPortY : 1.0;
  BeginPerspective(FieldOfView, aspect, MinZValue, MaxZValue);
}

void TVERenderInfo::BeginGUIPerspective(double width, double height) {
  VERenderState().SetMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Near plane 1 with half extents of size/1000 gives half extents of size/2 at depth 500. For
  // width 800 that is 0.8 at the near plane and 400 at z = -500, so one unit is one pixel; h and
  // -h are swapped so that y grows downwards.
  const double w = width / 1000.0, h = height / 1000.0;
  glFrustum(-w, w, h, -h, 1, 1000);
  StoreProjection(FrustumMatrix(-w, w, h, -h, 1, 1000));
  VERenderState().SetMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Moves the origin from the centre to the top left corner and pushes the plane to depth 500.
  glTranslatef(float(-width / 2), float(-height / 2), -500.0f);
}

void TVERenderInfo::BeginStereoPerspective(bool rightEye) {
  // The VR path needs an eye being drawn; outside BeginEye it falls through to the plain
  // half-aspect perspective.
  if (VRActive() && Eye != TVEStereoEye::None) {
    TOVRCamera& camera = FVRRenderer->Context()->Camera();
    camera.UpdateProjection(float(MinZValue), float(MaxZValue));
    const int eye = rightEye ? 1 : 0;
    const auto& r = camera.RawProjection[eye];
    VERenderState().SetMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double n = MinZValue;
    // The eye's raw projection values are scaled by the near distance n to become frustum bounds
    // at the near plane; the eye's view matrix is then multiplied on.
    glFrustum(r[0] * n, r[1] * n, -r[3] * n, -r[2] * n, n, MaxZValue);
    glMultMatrixf(camera.EyeView[eye].data());
    // Read back from GL because the matrix now includes the eye view.
    glGetFloatv(GL_PROJECTION_MATRIX, ProjectionMatrix.m);
    VERenderState().SetMatrixMode(GL_MODELVIEW);
    return;
  }
  // Each eye sees half the width: 1920 x 1080 gives 960 / 1080, about 0.889.
  const double aspect = ViewPortY != 0 ? (ViewPortX / 2.0) / ViewPortY : 1.0;
  BeginPerspective(FieldOfView, aspect, MinZValue, MaxZValue);
}

void TVERenderInfo::ApplyProjection() {
  // Poses are refreshed before any projection is built from the VR camera.
  if (VRActive()) FVRRenderer->UpdatePoses();
  if (CameraTwoSideRendering)
    BeginStereoPerspective(Eye == TVEStereoEye::Right);
  else
    BeginPerspective();
}

void TVERenderInfo::SetEyeViewport(int eye) {
  switch (eye) {
    case 0: VERenderState().SetViewport(0, 0, ViewPortX, ViewPortY); break;
    // Integer halving: width 1025 gives two halves of 512 with the right one starting at 512, so
    // the last column is not drawn.
    case 1: VERenderState().SetViewport(0, 0, ViewPortX / 2, ViewPortY); break;
    case 2: VERenderState().SetViewport(ViewPortX / 2, 0, ViewPortX / 2, ViewPortY); break;
    default: break;
  }
}

void TVERenderInfo::BeginEye(bool leftEye, bool applyProjection) {
  // Eye is set first because BeginStereoPerspective only takes the VR path while Eye is not None.
  Eye = leftEye ? TVEStereoEye::Left : TVEStereoEye::Right;
  VERenderState().SetMatrixMode(GL_PROJECTION);
  SetEyeViewport(leftEye ? 1 : 2);
  if (applyProjection) BeginStereoPerspective(!leftEye);
  VERenderState().SetMatrixMode(GL_MODELVIEW);
}

void TVERenderInfo::EndEyes() {
  // Resetting Eye keeps later stereo projections off the VR path until the next BeginEye.
  Eye = TVEStereoEye::None;
  VERenderState().SetMatrixMode(GL_PROJECTION);
  VERenderState().SetViewport(0, 0, ViewPortX, ViewPortY);
  VERenderState().SetMatrixMode(GL_MODELVIEW);
}

void TVERenderInfo::PushCameraSettings() {
  // One slot only: a second push overwrites the first.
  FSaved = {ViewPortX, ViewPortY, MinZValue, MaxZValue, FieldOfView};
}

void TVERenderInfo::PopCameraSettings() {
  ViewPortX = FSaved.ViewPortX;
  ViewPortY = FSaved.ViewPortY;
  MinZValue = FSaved.MinZValue;
  MaxZValue = FSaved.MaxZValue;
  FieldOfView = FSaved.FieldOfView;
}

// Eye, ProjectionMatrix, CameraMatrix, EngineData and the owned objects are not copied.
void TVERenderInfo::AssignCameraSettings(const TVERenderInfo& s) {
  ViewPortX = s.ViewPortX;
  ViewPortY = s.ViewPortY;
  MinZValue = s.MinZValue;
  MaxZValue = s.MaxZValue;
  FieldOfView = s.FieldOfView;
  CameraFrustum = s.CameraFrustum;
  CameraPosition = s.CameraPosition;
  CameraTwoSideRendering = s.CameraTwoSideRendering;
  FSaved = s.FSaved;
  ActiveFBO = s.ActiveFBO;
  UsedTexUnits = s.UsedTexUnits;
  AmbientColor = s.AmbientColor;
  ActiveLights = s.ActiveLights;
  ActiveShader = s.ActiveShader;
  LightPass = s.LightPass;
  MousePosX = s.MousePosX;
  MousePosY = s.MousePosY;
}

TGLMatrixf4 TVERenderInfo::GetCameraToClipMatrix() const {
  // The single-precision degree factor is what the shaders were tuned against.
  const float f = float(FieldOfView) * 0.017453277f;
  TGLMatrixf4 m{};
  // s is the cotangent of half the field of view: 90 degrees gives s = 1.
  const float s = 1.0f / std::tan(f / 2.0f);
  const double n = MinZValue, fa = MaxZValue;
  m[0] = m[5] = s;
  // Near 0.07 and far 128 give m[10] = 128.07 / -127.93, about -1.0011, and m[14] about -2.0022.
  m[10] = float((fa + n) / (n - fa));
  m[11] = -1.0f;
  m[14] = 2.0f * m[10];
  return m;
}

void TVERenderInfo::BindDeferredCameraData(TVEShaderAccess& shader, bool halfWidth) const {
  // ViewPortX / 2 is integer division before widening, so an odd width loses half a pixel.
  const double w = halfWidth ? ViewPortX / 2 : ViewPortX;
  const double h = ViewPortY;
  const double n = MinZValue, f = MaxZValue;
  const double aspect = h != 0 ? w / h : 1.0;
  shader.SetUniform1f("cameraAspect", float(aspect));
  shader.SetUniform1f("cameraFOV", float(FieldOfView));
  shader.SetUniform1f("cameraZNear", float(n));
  shader.SetUniform1f("cameraZFar", float(f));
  // tan of half the field of view in radians: 45 degrees gives about 0.414, so cameraProj is
  // (0.414 * aspect, 0.414).
  const double t = std::tan(FieldOfView * 3.14159 / 360.0);
  shader.SetUniform2f("cameraProj", {float(t * aspect), float(t)});
  // Near 0.07 and far 128 give about 1.00055 and 0.07004.
  shader.SetUniform2f("cameraDepth", {float(f / (f - n)), float(f * n / (f - n))});
  // Matrix work only for shaders that read the value.
  if (shader.GetUniformLocation("cameraClipMatrix") >= 0)
    shader.SetUniformMatrix4fv("cameraClipMatrix", GetCameraToClipMatrix());
  if (shader.GetUniformLocation("cameraProjection") >= 0)
    shader.SetUniformMatrix4fv("cameraProjection", ProjectionMatrix);
  if (shader.GetUniformLocation("cameraInvProjection") >= 0)
    shader.SetUniformMatrix4fv("cameraInvProjection", Matrix4InverseOrIdentity(ProjectionMatrix));
  if (shader.GetUniformLocation("cameraInvMVP") >= 0)
    shader.SetUniformMatrix4fv("cameraInvMVP",
                               Matrix4InverseOrIdentity(TMatrix4::Mul(CameraMatrix, ProjectionMatrix)));
  if (shader.GetUniformLocation("cameraModelMatrix") >= 0)
    shader.SetUniformMatrix4fv("cameraModelMatrix", CameraMatrix);
  if (shader.GetUniformLocation("cameraInvModelMatrix") >= 0)
    shader.SetUniformMatrix4fv("cameraInvModelMatrix", Matrix4InverseOrIdentity(CameraMatrix));
}

void TVERenderInfo::BindDeferredData(TVEShaderAccess& shader, bool halfWidth) const {
  static const char* const kSamplers[] = {"texture0", "texture1", "texture2", "texture3", "texture4"};
  // Samplers texture0 to texture4 read texture units 0 to 4.
  for (int i = 0; i < 5; ++i) shader.SetUniform1i(kSamplers[i], i);
  BindDeferredCameraData(shader, halfWidth);
  const std::int32_t w = halfWidth ? ViewPortX / 2 : ViewPortX;
  // Uses the same halved width as the aspect, so the buffer size and the projection agree for one
  // eye.
  shader.SetUniform2f("bufferSize", {float(w), float(ViewPortY)});
}

}  // namespace vesk
