/*
 * Implements the base post-scene effect's screen projection, its visibility tests and its
 * orthographic drawing helpers, together with the library that owns the effects. Each frame,
 * PrepareEffects computes the view-projection once and runs UpdateVisibility on every effect.
 * While FBusy is set, ProjectAndTestView reuses that cached matrix instead of recomputing it.
 * RenderEffects then draws the visible, enabled effects and FinishEffects advances their per-frame
 * state. Occlusion goes through a process-wide hook; without one, effects count as unoccluded and
 * the absence is reported.
 */
#include "Engine/services/VEPostSceneEffects.h"

#include <array>
#include <cmath>

#include "Engine/view/VECamera.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEGLU.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"

namespace vesk {

namespace {
// A single function-local instance serves every effect that reports the missing occlusion hook.
TVEAbsentService& OcclusionAbsent() {
  static TVEAbsentService absent;
  return absent;
}

TGLVectorf3 ViewerPosition(const TVERenderInfo& info, const TVECamera* camera) {
  return camera ? camera->Position : info.CameraPosition;
}
}  // namespace

TVEEffectOcclusionHook& EffectOcclusionHook() {
  // Process-wide; a hook that returns true means the line from the viewer to the target is
  // blocked.
  static TVEEffectOcclusionHook hook;
  return hook;
}

// ---- effect

TVEPostSceneEffect::TVEPostSceneEffect() = default;

TVEPostSceneEffect::~TVEPostSceneEffect() = default;

TGLMatrixf4 TVEPostSceneEffect::ComputeViewProjection(const TVERenderInfo& info, const TVECamera* camera) {
  // The camera's own view matrix wins over the one in info. Points are multiplied as row vectors,
  // so the view comes first.
  return TMatrix4::Mul(camera ? camera->GetViewMatrix() : info.CameraMatrix, info.ProjectionMatrix);
}

TGLVectorf3 TVEPostSceneEffect::ProjectPosition(const TGLVectorf3& point, const TGLMatrixf4& matrix) const {
  // Static effects use w 0, so translation drops out and the position acts as a direction at
  // infinity.
  const TGLVectorf4 r = TMatrix4::Mul(TGLVectorf4{point.x, point.y, point.z, Static ? 0.0f : 1.0f}, matrix);
  TGLVectorf3 p{r.x, r.y, r.z};
  // Because |z| is divided by w, z is negative exactly when w is, which marks a point behind the
  // viewer; a w of 0 leaves the coordinates undivided.
  if (r.w != 0) p = {r.x / r.w, r.y / r.w, std::fabs(r.z) / r.w};
  if (p.z < 0) {
    // Behind the viewer: mirrored beyond the border, so no screen test passes.
    const auto off = [](float c) { return c > 0 ? -1 - c : 1 - c; };
    p.x = off(p.x);
    p.y = off(p.y);
  }
  return p;
}

float TVEPostSceneEffect::DirectionFactor(const TGLVectorf3& viewer) const {
  // A cosine: 1 when a unit-length Direction points straight away from the viewer, -1 when it
  // points back at the viewer.
  return Vec3Dot(Direction, Vec3Normalize(Vec3Sub(Position, viewer)));
}

TGLVectorf3 TVEPostSceneEffect::OcclusionTarget(const TGLVectorf3& cameraPosition) const {
  if (!Static) return Position;
  // A static effect is treated as far away along its Position direction, tested at a point 1000
  // units out from the camera.
  return Vec3Add(cameraPosition, Vec3Scale(Vec3Normalize(Position), 1000));
}

bool TVEPostSceneEffect::IsNotOccluded(const TVECollisionTree& tree, const TVECamera* camera,
                                       const TVERenderInfo& info) {
  const TVEEffectOcclusionHook& hook = EffectOcclusionHook();
  if (!hook) {
    OcclusionAbsent().Report("TVEPostSceneEffect", "IsNotOccluded", "occlusion by the collision tree");
    // Without a hook nothing can block the view, so the effect counts as not occluded.
    return true;
  }
  const TGLVectorf3 eye = ViewerPosition(info, camera);
  return !hook(tree, eye, OcclusionTarget(eye));
}

bool TVEPostSceneEffect::ProjectAndTestView(const TVERenderInfo& info, const TVECamera* camera) {
  // Both flags are reset first, so every early return leaves the effect hidden; FBehindCamera is
  // cleared only once the point projects in front.
  FIsVisible = false;
  FBehindCamera = true;
  const TGLMatrixf4 matrix =
      FLibrary && FLibrary->Busy() ? FLibrary->ViewProjection() : ComputeViewProjection(info, camera);
  FPosition2D = ProjectPosition(Position, matrix);
  if (!(FPosition2D.z > 0)) return false;
  FBehindCamera = false;
  const TGLVectorf3 eye = ViewerPosition(info, camera);
  if (!InViewDelta(eye)) return false;
  if (!Static) {
    // The frustum test is skipped for static effects, whose position is only a direction.
    const TVEFrustum* frustum = camera ? &camera->Frustum() : info.CameraFrustum;
    if (frustum && !frustum->IsPointWithin(Position)) return false;
  }
  // Strict bounds: a point on the screen border counts as off screen.
  return FPosition2D.x > -1 && FPosition2D.x < 1 && FPosition2D.y > -1 && FPosition2D.y < 1;
}

void TVEPostSceneEffect::UpdateVisibility(TVERenderInfo& info, const TVECollisionTree* collisionTree,
                                          const TVECamera* camera, const TVEMapSectorList* sectors) {
  // Each test can only veto; FIsVisible becomes true only when all of them pass.
  if (!ProjectAndTestView(info, camera)) return;
  if (!Static && sectors && !SectorPointMightSeePoint(ViewerPosition(info, camera), Position, sectors)) return;
  if (collisionTree && !IsNotOccluded(*collisionTree, camera, info)) return;
  FIsVisible = true;
}

void TVEPostSceneEffect::UpdateVisibilityDepth(TVERenderInfo& info, std::uint32_t depthFramebuffer,
                                               const TVECamera* camera) {
  if (!ProjectAndTestView(info, camera)) return;
  // A framebuffer of 0 skips the depth comparison, and anything that passes the view tests counts
  // as visible.
  if (depthFramebuffer != 0) {
    glu::TMatrixd model{}, projection{};
    glGetDoublev(GL_MODELVIEW_MATRIX, model.data());
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    std::array<int, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    double wx = 0, wy = 0, wz = 0;
    // Projects with the matrices currently loaded in GL rather than the effect's own
    // view-projection.
    if (!glu::Project(Position.x, Position.y, Position.z, model, projection, viewport, wx, wy, wz)) return;
    if (!(wx >= 0 && wx < viewport[2] && wy >= 0 && wy < viewport[3])) return;
    gl::BindFramebufferEXT(GL_READ_FRAMEBUFFER, depthFramebuffer);
    glReadBuffer(GL_NONE);
    GLfloat depth = 0;
    glReadPixels(static_cast<GLint>(std::nearbyint(wx)), static_cast<GLint>(std::nearbyint(wy)), 1, 1,
                 GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    gl::BindFramebufferEXT(GL_READ_FRAMEBUFFER, 0);
    // A stored depth nearer than the effect's own means something is drawn in front of it.
    if (depth < wz) return;
  }
  FIsVisible = true;
}

void TVEPostSceneEffect::BeginOrtho(TVERenderInfo& info, float left, float right, float bottom, float top,
                                    float zNear, float zFar) {
  // Equal near and far values, as the effects pass, select info.MaxZValue as the far plane.
  const double farZ = zNear == zFar ? info.MaxZValue : zFar;
  TVERenderState& state = VERenderState();
  state.SetMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  info.SetEyeViewport(static_cast<int>(info.Eye));
  glOrtho(left, right, bottom, top, zNear, farZ);
  state.SetMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void TVEPostSceneEffect::EndOrtho(TVERenderInfo& info) {
  TVERenderState& state = VERenderState();
  state.SetMatrixMode(GL_PROJECTION);
  // Only the projection is restored; the modelview stays as the effect left it.
  info.ApplyProjection();
  state.SetMatrixMode(GL_MODELVIEW);
}

// ---- library

int TVEPostSceneEffectLib::Add(TVEPostSceneEffect* effect) {
  // A null effect gets -1 and is not stored.
  if (!effect) return -1;
  // An effect already listed keeps its index and is not stored a second time.
  if (const int index = IndexOf(effect); index >= 0) return index;
  effect->FLibrary = this;
  FItems.emplace_back(effect);
  return GetCount() - 1;
}

int TVEPostSceneEffectLib::IndexOf(const TVEPostSceneEffect* effect) const {
  for (int i = GetCount() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)].get() == effect) return i;
  return -1;
}

void TVEPostSceneEffectLib::Delete(int index) {
  if (index < 0 || index >= GetCount()) return;
  auto it = FItems.begin() + index;
  // The effect stays alive in this local until the function ends, so the owner can still read it
  // in PostEffectFreed. It is freed only after that call returns.
  std::unique_ptr<TVEPostSceneEffect> effect = std::move(*it);
  FItems.erase(it);
  // Out of the list before anyone hears of it, so an owner that calls back
  // (Remove, IndexOf) finds the list consistent.
  if (IVEPostSceneEffectOwner* owner = effect->Owner) {
    // Cleared before the callback, so the owner is notified once even if it calls back into the
    // library.
    effect->Owner = nullptr;
    owner->PostEffectFreed(*effect);
  }
}

void TVEPostSceneEffectLib::Clear() {
  // Deleting from the end keeps the indices of the remaining entries valid.
  for (int i = GetCount() - 1; i >= 0; --i) Delete(i);
}

TVEPostSceneEffect* TVEPostSceneEffectLib::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

void TVEPostSceneEffectLib::PrepareEffects(TVERenderInfo& info, const TVECollisionTree* collisionTree,
                                           const TVECamera* camera, const TVEMapSectorList* sectors) {
  // Computed once here and handed out through the library while FBusy is set, so each effect skips
  // recomputing it.
  FViewProjection = TVEPostSceneEffect::ComputeViewProjection(info, camera);
  FBusy = true;
  for (int i = GetCount() - 1; i >= 0; --i)
    FItems[static_cast<std::size_t>(i)]->UpdateVisibility(info, collisionTree, camera, sectors);
  FBusy = false;
}

void TVEPostSceneEffectLib::RenderEffects(TVERenderInfo& info) {
  // Drawn in list order, so later effects land on top of earlier ones.
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    TVEPostSceneEffect& effect = *FItems[i];
    if (effect.GetIsVisible() && effect.Enabled()) effect.Render(info);
  }
}

void TVEPostSceneEffectLib::FinishEffects(TVEPerfTimer* timer) {
  // Disabled effects are skipped, so their visibility factor does not advance while disabled.
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->Enabled()) FItems[i]->FinishPass(timer);
}

}  // namespace vesk
