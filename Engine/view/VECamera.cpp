/*
 * Implements the camera's projection set-up around a render and the owning camera list.
 * PrepareCamera sizes the viewport from the target texture, and BeginCamera and EndCamera must
 * come in pairs: Begin saves the render info's viewport, depth range and field of view in FSaved
 * and sets the camera's own, and End restores them. For a reflection camera, End also builds the
 * target's texture matrix. The stereo calls snapshot the camera state at the first eye and restore
 * it at EndStereo. XML loading and saving resolve passes and textures only through the lookup
 * callbacks passed in.
 */
#include "Engine/view/VECamera.h"

#include <epoxy/gl.h>

#include "Engine/renderer/VEGL.h"
#include "Engine/view/VEFBOPass.h"
#include "Engine/renderer/VEGLU.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VEOpenVR.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"

namespace vesk {

namespace {

// The 16 floats are copied in the same order into doubles for the glu helpers.
glu::TMatrixd ToDoubles(const TGLMatrixf4& m) {
  glu::TMatrixd d{};
  for (int i = 0; i < 16; ++i) d[static_cast<std::size_t>(i)] = m[i];
  return d;
}

std::array<int, 4> CachedViewport() {
  const TGLVectori4 v = VERenderState().GetViewport();
  // Callers take z and w as the viewport's width and height.
  return {v.x, v.y, v.z, v.w};
}

}  // namespace

TVECamera::TVECamera(std::string_view name)
    : TVEPointView(name), FFrustum(std::make_unique<TVEFrustum>()) {}

TVECamera::~TVECamera() = default;

void TVECamera::Apply(bool multiply) {
  TVEPointView::Apply(multiply);
  // The base call has already applied the view. Ortho mode then replaces the projection with a
  // square sized by the distance from the origin: at distance 10 it spans -10..10, with near fixed
  // at 0.01.
  if (!OrthoMode) return;
  const double d = Vec3Length(Position);
  TVERenderState& state = VERenderState();
  state.SetMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-d, d, -d, d, 0.01, DepthFar);
  // The matrix mode goes back to modelview so that later matrix calls affect the view.
  state.SetMatrixMode(GL_MODELVIEW);
}

void TVECamera::AssignFrom(const TVEPointView& source) {
  TVEPointView::AssignFrom(source);
  // A source that is only a point view copies just the base state.
  if (auto* camera = dynamic_cast<const TVECamera*>(&source)) {
    ViewPortWidth = camera->ViewPortWidth;
    ViewPortHeight = camera->ViewPortHeight;
    DepthNear = camera->DepthNear;
    DepthFar = camera->DepthFar;
    Enabled = camera->Enabled;
    FieldOfView = camera->FieldOfView;
    RenderPass = camera->RenderPass;
    RenderTarget = camera->RenderTarget;
  }
}

TGLMatrixf4 TVECamera::GetScaleMatrix() const {
  if (!IsReflection) return TVEPointView::GetScaleMatrix();
  // The plane's w is zeroed so the scale matrix reflects without translating; the transform matrix
  // uses the full plane.
  return TMatrix4::Reflect({ReflectionPlane.x, ReflectionPlane.y, ReflectionPlane.z, 0});
}

TGLMatrixf4 TVECamera::GetScaleTransformMatrix() const {
  if (!IsReflection) return TVEPointView::GetScaleTransformMatrix();
  return TMatrix4::Reflect(ReflectionPlane);
}

// True when both are set or both are null.
bool TVECamera::IsValidConfig() const { return (RenderPass == nullptr) == (RenderTarget == nullptr); }

void TVECamera::PrepareCamera() {
  // The target belongs to the camera; its pass renders into it this frame.
  if (RenderPass) RenderPass->RenderTarget = RenderTarget;
  // Without a target that has texture data, the viewport size is left as it is.
  if (!RenderTarget || !RenderTarget->TexData) return;
  TVETextureData& data = *RenderTarget->TexData;
  // A texture that is not yet created is loaded from its URL, but only when it has one.
  if (!data.Created && !data.URL.ToString().empty()) data.LoadFromFile(data.URL);
  ViewPortWidth = data.Width;
  ViewPortHeight = data.Height;
}

void TVECamera::BeginCamera(TVERenderInfo& renderInfo) {
  TVERenderState& state = VERenderState();
  if (UseClipPlane) {
    const GLdouble plane[4] = {ClipPlane.x, ClipPlane.y, ClipPlane.z, ClipPlane.w};
    gl::ClipPlane(GL_CLIP_PLANE0, plane);
    state.SetEnabled(GL_CLIP_PLANE0, true);
  }
  if (InverseCullFace) glFrontFace(GL_CW);
  // EndCamera restores exactly these values; Begin without End leaves the camera's viewport in the
  // render info.
  FSaved = {renderInfo.ViewPortX, renderInfo.ViewPortY, renderInfo.MinZValue,
            renderInfo.MaxZValue, renderInfo.FieldOfView};
  renderInfo.ViewPortX = ViewPortWidth;
  renderInfo.ViewPortY = ViewPortHeight;
  // A reflection camera takes the default camera's pose and keeps the render info's depth range
  // and field of view, which EndCamera's texture matrix then reuses.
  if (IsReflection) {
    if (DefaultCamera) {
      Position = DefaultCamera->Position;
      Rotation = DefaultCamera->Rotation;
    }
    CalcViewMatrix();
  } else {
    renderInfo.MinZValue = DepthNear;
    renderInfo.MaxZValue = DepthFar;
    renderInfo.FieldOfView = FieldOfView;
  }
  // The viewport origin is always 0, 0.
  state.SetViewport(0, 0, ViewPortWidth, ViewPortHeight);
}

void TVECamera::EndCamera(TVERenderInfo& renderInfo) {
  TVERenderState& state = VERenderState();
  if (UseClipPlane) state.SetEnabled(GL_CLIP_PLANE0, false);
  if (InverseCullFace) glFrontFace(GL_CCW);
  // The saved ViewPortX and ViewPortY are restored as width and height, with the origin at 0, 0.
  state.SetViewport(0, 0, FSaved.Width, FSaved.Height);
  renderInfo.ViewPortX = FSaved.Width;
  renderInfo.ViewPortY = FSaved.Height;
  renderInfo.MinZValue = FSaved.Near;
  renderInfo.MaxZValue = FSaved.Far;
  renderInfo.FieldOfView = FSaved.FieldOfView;
  if (IsReflection && RenderTarget && DefaultCamera) {
    // Projects world positions into the reflection texture's 0..1 range.
    const double aspect = FSaved.Height != 0 ? double(FSaved.Width) / FSaved.Height : 1.0;
    TGLMatrixf4 m = TMatrix4::Mul(
        DefaultCamera->ViewMatrix,
        PerspectiveMatrix(FSaved.FieldOfView, aspect, FSaved.Near, FSaved.Far));
    // Halving and then shifting by 0.5 maps -1 to 0 and 1 to 1 on x and y, while z is scaled to 0.
    m = TMatrix4::Mul(m, TMatrix4::Scale({0.5f, 0.5f, 0}));
    RenderTarget->TexMatrix = TMatrix4::Mul(m, TMatrix4::Trans({0.5f, 0.5f, 0}));
  }
}

void TVECamera::UpdateFrustum(const TVERenderInfo& renderInfo) {
  // A frozen frustum keeps its last planes while the view moves.
  if (FrustumFrozen) return;
  FFrustum->CalcFrustumFromMatrices(renderInfo.ProjectionMatrix, ViewMatrix);
}

TGLMatrixf4 TVECamera::ProjectionMatrix() const {
  int width = ViewPortWidth, height = ViewPortHeight;
  // A zero or negative viewport size falls back to the render state's viewport size.
  if (width <= 0 || height <= 0) {
    const auto v = CachedViewport();
    width = v[2];
    height = v[3];
  }
  // An 800 by 600 viewport gives an aspect of 1.333; a height of 0 gives 1.
  const double aspect = height > 0 ? double(width) / height : 1.0;
  // Ortho mode ignores aspect and DepthNear, as Apply does.
  if (OrthoMode) {
    const double d = Vec3Length(Position);
    return OrthoMatrix(-d, d, -d, d, 0.01, DepthFar);
  }
  return PerspectiveMatrix(FieldOfView, aspect, DepthNear, DepthFar);
}

TGLVectorf3 TVECamera::PositionToScreen(const TGLVectorf3& pos) const {
  const auto viewport = CachedViewport();
  double x = 0, y = 0, z = 0;
  if (!glu::Project(pos.x, pos.y, pos.z, ToDoubles(ViewMatrix), ToDoubles(ProjectionMatrix()),
                    viewport, x, y, z))
    return {0, 0, 0};
  // glu measures y from the bottom, so with a viewport height of 600 a y of 100 becomes 500.
  return {static_cast<float>(x), static_cast<float>(viewport[3] - y), static_cast<float>(z)};
}

TGLVectorf3 TVECamera::ScreenToPosition(const TGLVectorf3& pos) const {
  double x = 0, y = 0, z = 0;
  // pos.y is passed to UnProject unchanged, so here it counts from the bottom.
  if (!glu::UnProject(pos.x, pos.y, pos.z, ToDoubles(ViewMatrix), ToDoubles(ProjectionMatrix()),
                      CachedViewport(), x, y, z))
    return {0, 0, 0};
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

TGLVectorf3 TVECamera::PositionToEyeSpace(const TGLVectorf3& pos) const {
  return TMatrix4::Mul(ViewMatrix, pos);
}

TGLVectorf3 TVECamera::EyeSpaceToPosition(const TGLVectorf3& pos) {
  // The inverse is recomputed on every call, which is why this is not const.
  CalcInverseViewMatrix();
  return TMatrix4::Mul(InverseMatrix, pos);
}

void TVECamera::BeginEye(TVERenderInfo& renderInfo, bool left, bool applyProjection) {
  // The snapshot is taken only at the first eye, so each eye is offset from the same start: with
  // the default 0.0635 the left eye moves -0.03175 and the right +0.03175.
  if (!FInStereo) {
    FStereoState = State();
    FInStereo = true;
  }
  AssignState(FStereoState);
  // The VR layer never reports itself active here, so the eyes are always
  // the desktop halves.
  MoveRight((left ? -StereoIPD : StereoIPD) / 2);
  // Both matrices are recomputed after the move, before the render info copies the view.
  CalcViewMatrix();
  CalcInverseViewMatrix();
  renderInfo.CameraMatrix = ViewMatrix;
  renderInfo.Eye = left ? TVEStereoEye::Left : TVEStereoEye::Right;
  // The render info starts the eye before Apply(false) loads the moved view.
  renderInfo.BeginEye(left, applyProjection);
  Apply(false);
}

void TVECamera::BeginLeftEye(TVERenderInfo& renderInfo, bool applyProjection) {
  BeginEye(renderInfo, true, applyProjection);
}

void TVECamera::BeginRightEye(TVERenderInfo& renderInfo, bool applyProjection) {
  BeginEye(renderInfo, false, applyProjection);
}

void TVECamera::EndStereo(TVERenderInfo& renderInfo) {
  renderInfo.Eye = TVEStereoEye::None;
  renderInfo.EndEyes();
  // Without a preceding eye, only the render info is reset.
  if (FInStereo) {
    AssignState(FStereoState);
    FInStereo = false;
  }
}

void TVECamera::LoadFromNode(const TVEXMLElement& element, const TVECameraLookups& lookups) {
  TVEPointView::LoadFromNode(element);
  if (auto name = element.attribute("Name")) SetName(name.value());
  Enabled = XMLAttrBool(element, "Enabled", false);
  // These are reset before reading, so a missing Render element leaves no pass or target and a
  // field of view of 60.
  RenderPass = nullptr;
  RenderTarget = nullptr;
  FieldOfView = 60;
  if (auto render = element.child("Render")) {
    const std::string pass = XMLAttrText(render, "RenderPass");
    // With the empty lookups of the one-argument override, the pass and target stay null.
    if (!pass.empty() && lookups.RenderPass) RenderPass = lookups.RenderPass(pass);
    const std::string target = XMLAttrText(render, "Target");
    if (!target.empty() && lookups.Texture) RenderTarget = lookups.Texture(target);
    FieldOfView = TVEConverter::TextToFloat(XMLAttrText(render, "FieldOfView"), 60);
    if (auto range = render.child("DepthRange")) {
      // The current values are passed as fallbacks, so missing attributes keep the depth range
      // already set.
      DepthNear = NumberToFloat(TVEConverter::TextToFloat(XMLAttrText(range, "near"), DepthNear));
      DepthFar = NumberToFloat(TVEConverter::TextToFloat(XMLAttrText(range, "far"), DepthFar));
    }
  }
  const auto options = element.child("Options");
  UseClipPlane = XMLAttrBool(options, "UseClipPlane", false);
  InverseCullFace = XMLAttrBool(options, "InverseCull", false);
  if (auto plane = options.child("ClipPlane")) ClipPlane = XMLReadVec4(plane);
  const auto reflection = element.child("Reflection");
  IsReflection = XMLAttrBool(reflection, "Enabled", false);
  if (auto plane = reflection.child("Plane")) ReflectionPlane = XMLReadVec4(plane);
}

void TVECamera::SaveToNode(TVEXMLElement element, const TVECameraLookups& lookups) const {
  TVEPointView::SaveToNode(element);
  XMLSetAttr(element, "Name", Name());
  XMLSetAttr(element, "Enabled", Enabled ? "true" : "false");
  auto render = element.append_child("Render");
  // Without a name lookup the pass is not written, so a later load cannot restore it.
  if (RenderPass && lookups.RenderPassName)
    XMLSetAttr(render, "RenderPass", lookups.RenderPassName(RenderPass));
  if (RenderTarget) XMLSetAttr(render, "Target", RenderTarget->Name());
  // Floats are written with 8 as the precision argument.
  XMLSetAttr(render, "FieldOfView", TVEConverter::FloatToText(FieldOfView, 8));
  auto range = render.append_child("DepthRange");
  XMLSetAttr(range, "near", TVEConverter::FloatToText(DepthNear, 8));
  XMLSetAttr(range, "far", TVEConverter::FloatToText(DepthFar, 8));
  auto options = element.append_child("Options");
  XMLSetAttr(options, "UseClipPlane", UseClipPlane ? "true" : "false");
  XMLSetAttr(options, "InverseCull", InverseCullFace ? "true" : "false");
  XMLWriteVec4(ClipPlane, options.append_child("ClipPlane"));
  auto reflection = element.append_child("Reflection");
  XMLSetAttr(reflection, "Enabled", IsReflection ? "true" : "false");
  XMLWriteVec4(ReflectionPlane, reflection.append_child("Plane"));
}

// --- library ----------------------------------------------------------------------------

int TVECameraLib::Add(TVECamera* camera) {
  // A camera already in the list is not stored twice, so it is never owned twice.
  if (const int i = IndexOf(camera); i >= 0) return i;
  FItems.emplace_back(camera);
  return Count() - 1;
}

bool TVECameraLib::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  // Erasing destroys the camera.
  FItems.erase(FItems.begin() + index);
  return true;
}

void TVECameraLib::Clear() {
  while (!FItems.empty()) FItems.pop_back();
}

int TVECameraLib::IndexOf(const TVECamera* camera) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)].get() == camera) return i;
  return -1;
}

int TVECameraLib::IndexOf(std::string_view name) const { return IndexOfComponentByName(name, FItems); }

TVECamera* TVECameraLib::ItemByIndex(int index) const {
  // An unknown name gives -1 from IndexOf, so Items answers nullptr.
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

}  // namespace vesk
