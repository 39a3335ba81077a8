#pragma once
// View-volume geometry: the six planes of a frustum for culling, and the same
// planes handed to OpenGL as user clip planes. A plane (a, b, c, d) has a point
// p inside when a*p.x + b*p.y + c*p.z + d > 0.
#include <array>

#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

// Plane order everywhere: right, left, bottom, top, far, near.
using TVEFrustumPlanes = std::array<TGLVectord4, 6>;

// The six planes of modelview * projection, not normalised.
TVEFrustumPlanes ExtractFrustumPlanes(const TGLMatrixf4& projection, const TGLMatrixf4& modelview);

class TVEFrustum {
 public:
  TVEFrustum() = default;  // all planes zero
  TVEFrustum(const TVEFrustum&) = default;
  TVEFrustum& operator=(const TVEFrustum&) = default;
  ~TVEFrustum();

  // From OpenGL's current projection and modelview matrices.
  void CalcFrustum();
  void CalcFrustumFromMatrices(const TGLMatrixf4& projection, const TGLMatrixf4& modelview);

  // Strictly inside all six planes.
  bool IsPointWithin(const TGLVectorf3& p) const;
  // Inside or touching: the centre's distance to every plane is >= -radius.
  bool IsSphereWithin(const TGLVectorf4& sphere) const;
  bool IsSphereWithin(const TGLVectorf3& centre, float radius) const;
  // Conservative box tests: false only when the box lies wholly outside one
  // plane. box = (centre xyz, half size w).
  bool IsAABBWithin(const TGLVectorf4& box) const;
  bool IsAABBWithin(const TGLVectorf3& centre, const TGLVectorf3& halfExtents) const;
  // Sets fullyInside to false (no such test is made) and answers the cube test.
  bool IsAABBWithin(const TGLVectorf4& box, bool& fullyInside) const;
  // Always true (null included): frustums are not tested against each other.
  bool IsFrustumWithin(const TVEFrustum* other) const;

  // One saved copy, not a stack: a second Push overwrites the first.
  void Push() { FSavedPlanes = FPlanes; }
  void Pop() { FPlanes = FSavedPlanes; }
  // Copies the planes (not the saved copy).
  void Assign(const TVEFrustum& source) { FPlanes = source.FPlanes; }

  const TVEFrustumPlanes& Planes() const { return FPlanes; }

 private:
  TVEFrustumPlanes FSavedPlanes{};
  TVEFrustumPlanes FPlanes{};
};

class TVEClipPlane {
 public:
  TVEClipPlane() = default;

  // Planes from OpenGL's current matrices, each divided by the length of the
  // whole 4-vector (clipping does not care about the scale).
  void CalcFrustumPlanes();
  void CalcFrustumPlanesFromMatrices(const TGLMatrixf4& projection, const TGLMatrixf4& modelview);
  // Enables GL_CLIP_PLANE0 + i through the render-state cache and loads its
  // equation, for each flagged plane i.
  void Enable() const;
  // Disables the flagged planes through the render-state cache.
  void Disable() const;

  TVEFrustumPlanes Planes{};
  std::array<bool, 6> Enabled{};  // set by the owner
};

}  // namespace vesk
