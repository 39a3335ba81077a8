#include "Engine/engine/collision/VECollisionBox.h"

#include <algorithm>
#include <cmath>

namespace vesk {

TVEBoxCorners BoxCorners(const TGLVectorf3& c, const TGLVectorf3& h) {
  TVEBoxCorners r;
  for (int i = 0; i < 8; ++i) {
    const float sx = i < 4 ? -1.0f : 1.0f;
    const float sy = (i & 2) ? 1.0f : -1.0f;
    const float sz = (i & 1) ? 1.0f : -1.0f;
    r[i] = {c.x + sx * h.x, c.y + sy * h.y, c.z + sz * h.z};
  }
  return r;
}

TVEBoxCorners BoxCornersOfBounds(const TGLVectorf3& lo, const TGLVectorf3& hi) {
  TVEBoxCorners r;
  for (int i = 0; i < 8; ++i) r[i] = {i < 4 ? lo.x : hi.x, (i & 2) ? hi.y : lo.y, (i & 1) ? hi.z : lo.z};
  return r;
}

TVEBoxPlanes BoxPlanes(const TVEBoxCorners& k) {
  static constexpr int kTriples[6][3] = {{0, 1, 3}, {4, 7, 5}, {2, 3, 7}, {0, 5, 1}, {0, 2, 6}, {1, 7, 3}};
  TVEBoxPlanes r;
  for (int i = 0; i < 6; ++i) {
    const TGLVectorf3& a = k[kTriples[i][0]];
    const TGLVectorf3& b = k[kTriples[i][1]];
    const TGLVectorf3& c = k[kTriples[i][2]];
    const TGLVectorf3 n = Vec3Normalize(Vec3Cross(Vec3Sub(b, a), Vec3Sub(c, a)));
    r[i] = {n.x, n.y, n.z, -Vec3Dot(n, b)};
  }
  return r;
}

bool PointInPlanes(const TVEBoxPlanes& planes, const TGLVectorf3& p, float tolerance) {
  for (const TGLVectorf4& plane : planes)
    if (!(PlaneSide(plane, p) <= tolerance)) return false;
  return true;
}

namespace {

// Separating axes of an axis-aligned box (the corners' extent) and a
// triangle; touching within the tolerance counts as overlap.
bool TriangleTouchesAxisBox(const TGLVectorf3& p1, const TGLVectorf3& p2, const TGLVectorf3& p3,
                            const TVEBoxCorners& corners, float tolerance) {
  TGLVectord3 lo = Vec3ToVec3d(corners[0]), hi = lo;
  for (const TGLVectorf3& c : corners)
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], double(c[i]));
      hi[i] = std::max(hi[i], double(c[i]));
    }
  const TGLVectord3 centre = Vec3dScale(Vec3dAdd(lo, hi), 0.5), half = Vec3dScale(Vec3dSub(hi, lo), 0.5);
  const TGLVectord3 v[3] = {Vec3dSub(Vec3ToVec3d(p1), centre), Vec3dSub(Vec3ToVec3d(p2), centre),
                            Vec3dSub(Vec3ToVec3d(p3), centre)};
  const auto separates = [&](const TGLVectord3& axis) {
    const double r = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
    const double a = Vec3dDot(axis, v[0]), b = Vec3dDot(axis, v[1]), c = Vec3dDot(axis, v[2]);
    const double margin = r + tolerance * Vec3dLength(axis);
    return std::min({a, b, c}) > margin || std::max({a, b, c}) < -margin;
  };
  const TGLVectord3 edges[3] = {Vec3dSub(v[1], v[0]), Vec3dSub(v[2], v[1]), Vec3dSub(v[0], v[2])};
  static constexpr TGLVectord3 kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const TGLVectord3& axis : kAxes)
    if (separates(axis)) return false;
  if (separates(Vec3dCross(edges[0], edges[1]))) return false;
  for (const TGLVectord3& axis : kAxes)
    for (const TGLVectord3& edge : edges)
      if (separates(Vec3dCross(axis, edge))) return false;
  return true;
}

}  // namespace

bool TriangleOverlapsBox(const TGLVectorf3& p1, const TGLVectorf3& p2, const TGLVectorf3& p3,
                         const TVEBoxPlanes& planes, const TVEBoxCorners& corners, float tolerance,
                         TVEBoxEdgeTest edgeTest) {
  for (const TGLVectorf4& plane : planes)
    if (PlaneSide(plane, p1) > tolerance && PlaneSide(plane, p2) > tolerance && PlaneSide(plane, p3) > tolerance)
      return false;
  if (PointInPlanes(planes, p1, tolerance) || PointInPlanes(planes, p2, tolerance) ||
      PointInPlanes(planes, p3, tolerance))
    return true;
  const TGLVectorf3* edges[3][2] = {{&p1, &p2}, {&p1, &p3}, {&p2, &p3}};
  for (const auto& face : kBoxFaces) {
    const TGLVectorf3 quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
    for (const auto& e : edges)
      if (SegmentPolygonIntersect(quad, *e[0], *e[1])) return true;
  }
  if (edgeTest == TVEBoxEdgeTest::Polygon) {
    const TGLVectorf3 tri[3] = {p1, p2, p3};
    for (const auto& e : kBoxEdges)
      if (SegmentPolygonIntersect(tri, corners[e[0]], corners[e[1]])) return true;
    return false;
  }
  const TGLVectorf3 normal = TriangleNormal(p1, p2, p3);
  for (const auto& e : kBoxEdges)
    if (SegmentTriangleIntersect(p1, p2, p3, normal, corners[e[0]], corners[e[1]])) return true;
  // The crossing tests above are strict: a triangle lying in a face's plane
  // and covering the face passes none of them, and a leaf between two such
  // faces would lose the floor or wall it sits on.
  return TriangleTouchesAxisBox(p1, p2, p3, corners, tolerance);
}

bool TriangleOverlapsSweptBox(const TGLVectorf3& p1, const TGLVectorf3& p2, const TGLVectorf3& p3,
                              const TGLVectorf3& centre, const TGLVectorf3& half, const TGLVectorf3& move,
                              double tolerance) {
  // The swept box is the box plus the segment of the move: its faces are the
  // box's and those spanned by the move and a box axis, its edges the box's
  // axes and the move. Candidate axes: the faces of both and the crossed
  // edges of both.
  const TGLVectord3 c = Vec3ToVec3d(centre);
  const TGLVectord3 v[3] = {Vec3dSub(Vec3ToVec3d(p1), c), Vec3dSub(Vec3ToVec3d(p2), c),
                            Vec3dSub(Vec3ToVec3d(p3), c)};
  const TGLVectord3 h = Vec3ToVec3d(half), m = Vec3ToVec3d(move);
  const auto separates = [&](const TGLVectord3& a) {
    const double length = Vec3dLength(a);
    if (!(length > 1e-12)) return false;  // parallel edges give no axis
    const double d0 = Vec3dDot(v[0], a), d1 = Vec3dDot(v[1], a), d2 = Vec3dDot(v[2], a);
    const double r = h.x * std::fabs(a.x) + h.y * std::fabs(a.y) + h.z * std::fabs(a.z) + tolerance * length;
    const double dm = Vec3dDot(m, a);
    return std::min({d0, d1, d2}) > std::max(0.0, dm) + r || std::max({d0, d1, d2}) < std::min(0.0, dm) - r;
  };
  const TGLVectord3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const TGLVectord3 edges[3] = {Vec3dSub(v[1], v[0]), Vec3dSub(v[2], v[1]), Vec3dSub(v[0], v[2])};
  for (const TGLVectord3& a : axes)
    if (separates(a) || separates(Vec3dCross(m, a))) return false;
  if (separates(Vec3dCross(edges[0], edges[1]))) return false;
  for (const TGLVectord3& e : edges) {
    if (separates(Vec3dCross(m, e))) return false;
    for (const TGLVectord3& a : axes)
      if (separates(Vec3dCross(a, e))) return false;
  }
  return true;
}

bool SweptBoxFirstTouch(const TGLVectorf3& p1, const TGLVectorf3& p2, const TGLVectorf3& p3, const TGLVectorf3& centre,
                        const TGLVectorf3& half, const TGLVectorf3& move, double tolerance, double& time) {
  // For a box and a triangle moving apart by a translation the separating
  // axes stay those of the two at rest; along each axis the box's interval
  // meets the triangle's over a span of the move, and the box touches the
  // triangle where all spans overlap.
  const TGLVectord3 c = Vec3ToVec3d(centre);
  const TGLVectord3 v[3] = {Vec3dSub(Vec3ToVec3d(p1), c), Vec3dSub(Vec3ToVec3d(p2), c),
                            Vec3dSub(Vec3ToVec3d(p3), c)};
  const TGLVectord3 h = Vec3ToVec3d(half), m = Vec3ToVec3d(move);
  double enter = 0, leave = 1;
  const auto span = [&](const TGLVectord3& a) {
    const double length = Vec3dLength(a);
    if (!(length > 1e-12)) return true;  // parallel edges give no axis
    const double d0 = Vec3dDot(v[0], a), d1 = Vec3dDot(v[1], a), d2 = Vec3dDot(v[2], a);
    const double r = h.x * std::fabs(a.x) + h.y * std::fabs(a.y) + h.z * std::fabs(a.z) + tolerance * length;
    const double lo = std::min({d0, d1, d2}) - r, hi = std::max({d0, d1, d2}) + r;
    const double dm = Vec3dDot(m, a);
    if (std::fabs(dm) <= 1e-12 * length) return lo <= 0 && 0 <= hi;
    const double s0 = lo / dm, s1 = hi / dm;
    enter = std::max(enter, std::min(s0, s1));
    leave = std::min(leave, std::max(s0, s1));
    return enter <= leave;
  };
  const TGLVectord3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const TGLVectord3 edges[3] = {Vec3dSub(v[1], v[0]), Vec3dSub(v[2], v[1]), Vec3dSub(v[0], v[2])};
  for (const TGLVectord3& a : axes)
    if (!span(a)) return false;
  if (!span(Vec3dCross(edges[0], edges[1]))) return false;
  for (const TGLVectord3& e : edges)
    for (const TGLVectord3& a : axes)
      if (!span(Vec3dCross(a, e))) return false;
  time = enter;
  return true;
}

}  // namespace vesk
