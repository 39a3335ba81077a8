#pragma once
// Watertight segment/triangle tests. The edges are decided from the segment
// itself, not from a hit point computed first: every corner is moved into a
// frame of the segment (origin at its start, sheared so the segment runs
// along one axis), and the segment's line passes a triangle when the origin
// lies on the same side of its three projected edges. A corner shared by two
// triangles lands on the same projected point for both, and each edge's
// function is a difference of two products formed in double from float
// coordinates, whose sign is exact; so the two triangles of a shared edge see
// that edge from exactly opposite sides. An origin exactly on a projected
// edge is decided as if it lay a little off it, at (-e, -e^2) for a vanishing
// e: the edge then belongs to exactly one side, and a vertex to exactly one
// of the triangles around it. No line through a mesh without holes slips
// between its triangles, and none hits two at one point.
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVESegmentFrame {
 public:
  // A zero direction makes a frame that no triangle passes.
  TVESegmentFrame(const TGLVectorf3& origin, const TGLVectorf3& direction) : FOrigin(origin) {
    const float ax = std::fabs(direction.x), ay = std::fabs(direction.y), az = std::fabs(direction.z);
    FKz = ax > ay ? (ax > az ? 0 : 2) : (ay > az ? 1 : 2);
    FKx = FKz == 2 ? 0 : FKz + 1;
    FKy = FKx == 2 ? 0 : FKx + 1;
    const float dz = At(direction, FKz);
    FValid = dz != 0 && std::isfinite(dz);
    if (dz < 0) std::swap(FKx, FKy);  // keeps the projected winding
    FSx = FValid ? At(direction, FKx) / dz : 0;
    FSy = FValid ? At(direction, FKy) / dz : 0;
  }

  bool Valid() const { return FValid; }

  // The corner in the frame; the same point always gives the same result.
  void Project(const TGLVectorf3& p, float& x, float& y) const {
    const float px = At(p, FKx) - At(FOrigin, FKx), py = At(p, FKy) - At(FOrigin, FKy);
    const float pz = At(p, FKz) - At(FOrigin, FKz);
    x = px - FSx * pz;
    y = py - FSy * pz;
  }

  // The side of the origin to the projected edge p -> q: +1, -1, or 0 for an
  // edge that projects onto a point.
  static int EdgeSide(float px, float py, float qx, float qy) {
    const double e = double(qx) * double(py) - double(qy) * double(px);
    if (e > 0) return 1;
    if (e < 0) return -1;
    if (py != qy) return py > qy ? 1 : -1;
    if (qx != px) return qx > px ? 1 : -1;
    return 0;
  }

  // +1 or -1 (the projected winding) when the segment's line passes the
  // triangle, 0 when it passes by.
  int Passes(const TGLVectorf3& a, const TGLVectorf3& b, const TGLVectorf3& c) const {
    if (!FValid) return 0;
    float ax, ay, bx, by, cx, cy;
    Project(a, ax, ay);
    Project(b, bx, by);
    Project(c, cx, cy);
    return Passes(ax, ay, bx, by, cx, cy);
  }

  static int Passes(float ax, float ay, float bx, float by, float cx, float cy) {
    const int u = EdgeSide(bx, by, cx, cy);
    const int v = EdgeSide(cx, cy, ax, ay);
    const int w = EdgeSide(ax, ay, bx, by);
    return u != 0 && u == v && v == w ? u : 0;
  }

 private:
  static float At(const TGLVectorf3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

  TGLVectorf3 FOrigin;
  int FKx = 0, FKy = 1, FKz = 2;
  float FSx = 0, FSy = 0;
  bool FValid = false;
};

}  // namespace vesk
