#pragma once
// The box convention shared by collision entries, tree nodes, zones, decals
// and the sector octree: corner order, outward face planes, four-corner faces
// and edges.
#include <array>

#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

using TVEBoxCorners = std::array<TGLVectorf3, 8>;
// (normal, distance): outward, in the order -x, +x, +y, -y, -z, +z.
using TVEBoxPlanes = std::array<TGLVectorf4, 6>;

// Corner i: x negative for i = 0..3, y negative for {0, 1, 4, 5}, z negative for even i.
inline constexpr int kBoxFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 2, 6, 4},
                                        {1, 5, 7, 3}, {2, 3, 7, 6}, {0, 4, 5, 1}};
inline constexpr int kBoxEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                         {7, 6}, {6, 4}, {2, 6}, {0, 4}, {1, 5}, {3, 7}};

TVEBoxCorners BoxCorners(const TGLVectorf3& centre, const TGLVectorf3& half);
// The same order from the lowest and highest corner, taken as they are.
TVEBoxCorners BoxCornersOfBounds(const TGLVectorf3& lo, const TGLVectorf3& hi);
TVEBoxPlanes BoxPlanes(const TVEBoxCorners& corners);
// Signed distance of p to a plane (positive outside).
inline float PlaneSide(const TGLVectorf4& plane, const TGLVectorf3& p) {
  return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}
// All six distances at most tolerance.
bool PointInPlanes(const TVEBoxPlanes& planes, const TGLVectorf3& p, float tolerance);
// The separating tests of a triangle against a box: all corners beyond one
// plane, a corner inside, a triangle edge through a face, a box edge through
// the triangle. `tolerance` is the outside margin of the first two. Entries
// cross box edges with the polygon test, tree nodes with the triangle test;
// for tree nodes a triangle that only touches the box (one lying in a face's
// plane) also overlaps, by the separating axes of the corners' extent.
enum class TVEBoxEdgeTest { Polygon, Triangle };
bool TriangleOverlapsBox(const TGLVectorf3& p1, const TGLVectorf3& p2, const TGLVectorf3& p3,
                         const TVEBoxPlanes& planes, const TVEBoxCorners& corners, float tolerance,
                         TVEBoxEdgeTest edgeTest);

// The box (centre, half-extents) moving by move, against the triangle: the
// separating axes of the triangle and the box's swept volume, each interval
// widened by tolerance (a distance).
bool TriangleOverlapsSweptBox(const TGLVectorf3& p1, const TGLVectorf3& p2, const TGLVectorf3& p3,
                              const TGLVectorf3& centre, const TGLVectorf3& half, const TGLVectorf3& move,
                              double tolerance);
// The first fraction of the move (0 to 1) at which that box comes within
// tolerance of the triangle; false when it does not during the move.
bool SweptBoxFirstTouch(const TGLVectorf3& p1, const TGLVectorf3& p2, const TGLVectorf3& p3, const TGLVectorf3& centre,
                        const TGLVectorf3& half, const TGLVectorf3& move, double tolerance, double& time);

}  // namespace vesk
