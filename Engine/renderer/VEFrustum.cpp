/*
 * Builds the six planes of the view volume from a projection and a modelview matrix, either read
 * from the current GL context or passed in, and tests points, spheres and boxes against them.
 * Culling planes are divided by the length of their normal, so a plane's value at a point is a
 * distance in object units, which the sphere test needs. Clip planes are divided by the whole
 * 4-vector and handed to GL through the render-state cache and the recording layer. The two
 * GL-reading methods need a current context.
 */
#include "Engine/renderer/VEFrustum.h"

#include "Engine/foundation/util/VEHostObjects.h"

#include <epoxy/gl.h>

#include <cmath>

#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEOpenGL.h"

namespace vesk {

TVEFrustum::~TVEFrustum() { VEForgetHostObject(this); }


TVEFrustumPlanes ExtractFrustumPlanes(const TGLMatrixf4& projection, const TGLMatrixf4& modelview) {
  const TGLMatrixf4 c = TMatrix4::Mul(modelview, projection);
  // In OpenGL's column-major order element 4k + j is row j, column k, so col(j) is row j of the
  // combined matrix, and each plane is the last row plus or minus another. With both matrices the
  // identity, c3 = (0, 0, 0, 1) and c0 = (1, 0, 0, 0), so the right plane is (-1, 0, 0, 1): a
  // point is inside while x < 1.
  auto col = [&](int j) { return TGLVectord4{c[j], c[4 + j], c[8 + j], c[12 + j]}; };
  const TGLVectord4 c0 = col(0), c1 = col(1), c2 = col(2), c3 = col(3);
  auto add = [](const TGLVectord4& a, const TGLVectord4& b) {
    return TGLVectord4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
  };
  auto sub = [](const TGLVectord4& a, const TGLVectord4& b) {
    return TGLVectord4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
  };
  return {sub(c3, c0), add(c3, c0), add(c3, c1), sub(c3, c1), sub(c3, c2), add(c3, c2)};
}

namespace {

void ReadGLMatrices(TGLMatrixf4& projection, TGLMatrixf4& modelview) {
  glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview.m);
}

// A zero length leaves the plane as it is rather than filling it with NaN.
void DivideBy(TGLVectord4& p, double length) {
  if (length == 0) return;
  p.x /= length;
  p.y /= length;
  p.z /= length;
  p.w /= length;
}

double SignedDistance(const TGLVectord4& plane, double x, double y, double z) {
  return plane.x * x + plane.y * y + plane.z * z + plane.w;
}

}  // namespace

// --- frustum ---

void TVEFrustum::CalcFrustum() {
  TGLMatrixf4 projection, modelview;
  ReadGLMatrices(projection, modelview);
  CalcFrustumFromMatrices(projection, modelview);
}

void TVEFrustum::CalcFrustumFromMatrices(const TGLMatrixf4& projection,
                                         const TGLMatrixf4& modelview) {
  FPlanes = ExtractFrustumPlanes(projection, modelview);
  // Dividing by the normal's length makes SignedDistance a true distance: (-2, 0, 0, 2) becomes
  // (-1, 0, 0, 1), so a point at x = 3 lies 2 units outside.
  for (auto& p : FPlanes) DivideBy(p, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
}

bool TVEFrustum::IsPointWithin(const TGLVectorf3& p) const {
  for (const auto& plane : FPlanes)
    if (!(SignedDistance(plane, p.x, p.y, p.z) > 0)) return false;
  return true;
}

bool TVEFrustum::IsSphereWithin(const TGLVectorf3& centre, float radius) const {
  for (const auto& plane : FPlanes)
    if (!(SignedDistance(plane, centre.x, centre.y, centre.z) >= -double(radius))) return false;
  return true;
}

bool TVEFrustum::IsSphereWithin(const TGLVectorf4& sphere) const {
  return IsSphereWithin(TGLVectorf3{sphere.x, sphere.y, sphere.z}, sphere.w);
}

bool TVEFrustum::IsAABBWithin(const TGLVectorf3& centre, const TGLVectorf3& h) const {
  for (const auto& plane : FPlanes) {
    const float a = float(plane.x), b = float(plane.y), c = float(plane.z), d = float(plane.w);
    bool anyInside = false;
    // Bits 0, 1 and 2 of corner choose +h or -h on x, y and z, so corner 5 is (+h.x, -h.y, +h.z).
    // The loop stops at the first corner strictly inside; the planes are tested in float here, not
    // double.
    for (int corner = 0; corner < 8 && !anyInside; ++corner) {
      const float x = centre.x + ((corner & 1) ? h.x : -h.x);
      const float y = centre.y + ((corner & 2) ? h.y : -h.y);
      const float z = centre.z + ((corner & 4) ? h.z : -h.z);
      anyInside = a * x + b * y + c * z + d > 0;
    }
    if (!anyInside) return false;
  }
  return true;
}

bool TVEFrustum::IsAABBWithin(const TGLVectorf4& box) const {
  return IsAABBWithin(TGLVectorf3{box.x, box.y, box.z}, TGLVectorf3{box.w, box.w, box.w});
}

bool TVEFrustum::IsAABBWithin(const TGLVectorf4& box, bool& fullyInside) const {
  fullyInside = false;
  return IsAABBWithin(box);
}

bool TVEFrustum::IsFrustumWithin(const TVEFrustum*) const { return true; }

// --- clip planes ---

void TVEClipPlane::CalcFrustumPlanes() {
  TGLMatrixf4 projection, modelview;
  ReadGLMatrices(projection, modelview);
  CalcFrustumPlanesFromMatrices(projection, modelview);
}

void TVEClipPlane::CalcFrustumPlanesFromMatrices(const TGLMatrixf4& projection,
                                                 const TGLMatrixf4& modelview) {
  Planes = ExtractFrustumPlanes(projection, modelview);
  // Dividing by the whole 4-vector keeps the half-space but not distances: (-2, 0, 0, 2) becomes
  // about (-0.707, 0, 0, 0.707), so these planes do not suit the culling tests.
  for (auto& p : Planes) DivideBy(p, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z + p.w * p.w));
}

void TVEClipPlane::Enable() const {
  for (int i = 0; i < 6; ++i) {
    if (!Enabled[i]) continue;
    VERenderState().SetEnabled(GL_CLIP_PLANE0 + i, true);
    // &Planes[i].x passes the plane's four doubles as the equation, which takes x, y, z and w to
    // lie next to each other. GL transforms the equation by the modelview matrix current at this
    // call.
    gl::ClipPlane(GL_CLIP_PLANE0 + i, &Planes[i].x);
  }
}

void TVEClipPlane::Disable() const {
  for (int i = 0; i < 6; ++i)
    if (Enabled[i]) VERenderState().SetEnabled(GL_CLIP_PLANE0 + i, false);
}

}  // namespace vesk
