/*
 * Tests a ray against a sphere in double precision: first whether start lies inside, then whether
 * the sphere lies ahead, then the discriminant.
 */
#include "Engine/collision/VECollision.h"

namespace vesk {

bool RayCutsSphere(const TGLVectorf4& sphere, const TGLVectorf3& start, const TGLVectorf3& through) {
  const TGLVectord3 s = Vec3ToVec3d(start);
  TGLVectord3 d = Vec3dSub(Vec3ToVec3d(through), s);
  const double length = Vec3dLength(d);
  const TGLVectord3 m = Vec3dSub(s, TGLVectord3{sphere.x, sphere.y, sphere.z});
  const double r2 = static_cast<double>(sphere.w) * sphere.w;
  const double c = Vec3dDot(m, m) - r2;
  if (c <= 0) return true;  // start inside or on the sphere
  if (length == 0) return false;
  d = Vec3dScale(d, 1.0 / length);
  const double b = Vec3dDot(m, d);
  if (b > 0) return false;  // the sphere lies behind start
  // Example: centre (5,0,0), radius 1, start at the origin, direction +x: c = 24, b = -5, 25 - 24
  // = 1, a hit.
  return b * b - c >= 0;
}

}  // namespace vesk
