/*
 * Performs boolean operations (union, intersection, difference) on triangle meshes taken from
 * level objects. The meshes go into two solids, FA and FB, whose vertices are merged by position
 * through a spatial hash. Each solid's faces are then split along the lines where they cross the
 * other solid's faces. Each face is classified by casting a ray or by a flood mark spread through
 * vertex adjacency, and Compose emits the faces with the chosen statuses into one child object per
 * material. Vertices and faces live in a global trash that can be reached only while this thread
 * holds the run lock, so a TVECSGRun holds that lock for its whole life and empties the trash when
 * it is destroyed. The order of calls is add both objects, ClassifyFaces, then one of the
 * booleans.
 */
#include "Engine/engine/collision/VECSG.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cmath>
#include <deque>
#include <limits>

#include "Engine/engine/models/VEMesh.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/foundation/util/VERandom.h"
#include "Engine/engine/scene/VETriangleMinimizer.h"

namespace vesk {

namespace {

using V3 = TGLVectord3;
constexpr double TOL = kCSGTolerance;
constexpr double kMaxDouble = std::numeric_limits<double>::max();

V3 Add(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Scale(const V3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(const V3& a) { return std::sqrt(Dot(a, a)); }
V3 Normalize(const V3& a) { return Scale(a, 1.0 / Length(a)); }
double Distance(const V3& a, const V3& b) { return Length(Sub(a, b)); }
// A per-axis box test, not a Euclidean distance: (0,0,0) and (t,t,t) are near, although they lie
// t·√3 apart.
bool Near(const V3& a, const V3& b, double tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}
V3 ToDouble(const TGLVectorf3& v) { return {v.x, v.y, v.z}; }
TGLVectorf3 ToSingle(const V3& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}
// Any value within TOL of zero counts as 0, meaning the point lies on the plane, so tiny rounding
// errors do not pick a side.
int SignOf(double d) { return d > TOL ? 1 : (d < -TOL ? -1 : 0); }

// Touching boxes count as overlapping. The result is false only when the boxes are apart by more
// than TOL on at least one axis.
bool BoxesOverlap(const V3& min1, const V3& max1, const V3& min2, const V3& max2) {
  return !(max1.x + TOL < min2.x || max1.y + TOL < min2.y || max1.z + TOL < min2.z || max2.x + TOL < min1.x ||
           max2.y + TOL < min1.y || max2.z + TOL < min1.z);
}

// ---- the run lock and the trash

std::mutex gRunMutex;
// Set only on the thread whose TVECSGRunLock took gRunMutex. It makes the lock reentrant on that
// thread and is the gate that Trash checks.
thread_local bool tHoldsRun = false;

// Deques keep the addresses of emplaced elements stable as they grow, and the solids hold raw
// pointers into them.
struct TTrash {
  std::deque<TVECSGVertex> Vertices;
  std::deque<TVECSGFace> Faces;
};
// Created on the first allocation of a run. It is freed by ClearCSGTrash, or at program exit by
// the finaliser below.
TTrash* gTrash = nullptr;

// Frees what a run left at exit.
struct TTrashFinaliser {
  ~TTrashFinaliser() {
    delete gTrash;
    gTrash = nullptr;
  }
} gTrashFinaliser;

TTrash& Trash() {
  // Every vertex and face allocation passes through here, so any CSG object made without the run
  // lock throws.
  if (!tHoldsRun) throw EVEException("CSG objects are made inside a CSG run only");
  if (!gTrash) gTrash = new TTrash;
  return *gTrash;
}

TVECSGVertex* NewVertex() { return &Trash().Vertices.emplace_back(); }

// When the face constructor throws for collinear corners, emplace_back leaves the deque without
// the element.
TVECSGFace* NewFace(TVECSGVertex* p1, TVECSGVertex* p2, TVECSGVertex* p3) {
  return &Trash().Faces.emplace_back(p1, p2, p3);
}

// Grid cells for the vertex index: wider than the equality tolerance, so
// an equal vertex lies in the cell of the position or a neighbour of it.
constexpr double kCellsPerUnit = 1000.0;
// Each cell is 1e-3 wide, so the ±1e-5 tolerance box spans at most two cells per axis. For
// example, x = 0.0009999 gives the range 0.0009899..0.0010099, which covers cells 0 and 1.
constexpr double kVertexTolerance = 1e-5;

// Computes floor(v·1000): for example 2.3456 gives cell 2345. The clamp keeps the cast to int64 in
// range. NaN fails the first comparison and becomes -1e15, and kMaxDouble becomes 1e15.
std::int64_t CellOf(double v) {
  double c = std::floor(v * kCellsPerUnit);
  if (!(c > -1e15)) c = -1e15;  // NaN and the far-away marker land at the ends
  if (!(c < 1e15)) c = 1e15;
  return static_cast<std::int64_t>(c);
}

// A mixing hash, so two cells can share a key. AddVertex still compares with Equals, so a
// collision costs only time.
std::uint64_t CellKey(std::int64_t x, std::int64_t y, std::int64_t z) {
  std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
  return h;
}

// ---- value interpolation inside a face

template <class T>
T Lerp(const T& a, const T& b, double f);
// f = 0 gives a and f = 1 gives b. Values of f outside 0..1 extrapolate.
template <>
V3 Lerp(const V3& a, const V3& b, double f) {
  return Add(a, Scale(Sub(b, a), f));
}
template <>
TGLVectord2 Lerp(const TGLVectord2& a, const TGLVectord2& b, double f) {
  return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

// The value at p from the face's corner values.
template <class T>
T Interpolate(const TVECSGFace& face, const V3& p, T TVECSGVertex::*value) {
  // Casts a line from P3 through p to meet edge P1-P2 at q, lerps along that edge, then lerps from
  // P3 towards q. Example: for corners (0,0,0), (1,0,0), (0,1,0) and p the centroid, q = (0.5,0,0)
  // and the second factor is (√5/3)/(√5/2) = 2/3, which gives (v1+v2+v3)/3.
  const V3 &p1 = face.P1->Position, &p2 = face.P2->Position, &p3 = face.P3->Position;
  // A point at a corner takes that corner's value exactly. This also avoids the degenerate line
  // from P3 through itself.
  if (Near(p, p1, 1e-5)) return face.P1->*value;
  if (Near(p, p2, 1e-5)) return face.P2->*value;
  if (Near(p, p3, 1e-5)) return face.P3->*value;
  const V3 d1 = Sub(p2, p1), d2 = Sub(p, p3);
  // A collapsed edge P1-P2 gives no line to meet, so P1's value stands for the whole face.
  if (Length(d1) < 1e-5 || Length(d2) < 1e-5) return face.P1->*value;
  const TVECSGLine line1(p1, d1), line2(p3, d2);
  const V3 q = line1.Intersection(line2);
  const T atQ = Lerp(face.P1->*value, face.P2->*value, Distance(q, p1) / Length(d1));
  return Lerp(face.P3->*value, atQ, Distance(p, p3) / Distance(p3, q));
}

// Point-in-face: where the edge lies against the point in the projection.
enum class TEdgeSide { Up, Down, On, None };

// Edges that are vertical in the projection (|au-bu| ≤ TOL) and edges whose u-span misses pu give
// None. For other edges, the edge's v at pu is compared with pv. Example: edge (0,0)-(2,2) and
// point (1,0.5) give v = 1 > 0.5, so Up.
TEdgeSide EdgeSide(double pu, double pv, double au, double av, double bu, double bv) {
  if (std::fabs(au - bu) > TOL && ((pu >= au && pu <= bu) || (pu <= au && pu >= bu))) {
    const double slope = (bv - av) / (bu - au);
    const double v = slope * pu + (av - slope * au);
    if (v > pv + TOL) return TEdgeSide::Up;
    if (v < pv - TOL) return TEdgeSide::Down;
    return TEdgeSide::On;
  }
  return TEdgeSide::None;
}

}  // namespace

// ---- vertices

bool TVECSGVertex::Equals(const TVECSGVertex& o) const {
  // The material pointer must be identical. Position, normal and texture are compared per axis
  // with separate tolerances. So two vertices at one place with different normals or materials
  // stay distinct, as on a hard edge.
  return Material == o.Material && Near(Position, o.Position, kVertexTolerance) && Near(Normal, o.Normal, 1e-4) &&
         std::fabs(Tex.x - o.Tex.x) <= 1e-4 && std::fabs(Tex.y - o.Tex.y) <= 1e-4;
}

// Marks this vertex, then every vertex reachable through Adjacent that is still kUnknown. Marked
// vertices, including boundary ones set by SplitFace, stop the walk, so a region closed by the
// intersection curve gets one status.
void TVECSGVertex::Mark(std::uint8_t status) {
  // A walk with a stack: connected surfaces run to many thousand vertices.
  Status = status;
  std::vector<TVECSGVertex*> pending(Adjacent.begin(), Adjacent.end());
  while (!pending.empty()) {
    TVECSGVertex* v = pending.back();
    pending.pop_back();
    if (v->Status != csg::kUnknown) continue;
    v->Status = status;
    for (TVECSGVertex* a : v->Adjacent)
      if (a->Status == csg::kUnknown) pending.push_back(a);
  }
}

// ---- faces

TVECSGFace::TVECSGFace(TVECSGVertex* p1, TVECSGVertex* p2, TVECSGVertex* p3) : P1(p1), P2(p2), P3(p3) {
  // Only an exactly zero cross product throws here. AddFace filters near-degenerate triangles
  // before a face is made.
  const V3 c = Cross(Sub(p2->Position, p1->Position), Sub(p3->Position, p1->Position));
  if (c.x == 0 && c.y == 0 && c.z == 0) throw ECSGException("Invalid face detected");
}

TGLVectord3 TVECSGFace::Normal() const {
  // The normal follows P1→P2→P3 by the right-hand rule. A zero-length cross product normalises to
  // NaN, which throws.
  const V3 n = Normalize(Cross(Sub(P2->Position, P1->Position), Sub(P3->Position, P1->Position)));
  if (std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z)) throw ECSGException("Invalid triangle detected");
  return n;
}

double TVECSGFace::Area() const {
  const V3 e12 = Sub(P2->Position, P1->Position), e13 = Sub(P3->Position, P1->Position);
  const double l12 = Length(e12), l13 = Length(e13);
  // The area is |e12|·|e13|·sin(angle)/2, and the clamp keeps acos in its domain under rounding.
  // Example: legs 3 and 4 at a right angle give cos 0, sin 1 and area 6.
  const double cosine = std::clamp(Dot(Scale(e13, 1.0 / l13), Scale(e12, 1.0 / l12)), -1.0, 1.0);
  return std::sin(std::acos(cosine)) * l12 * l13 / 2;
}

bool TVECSGFace::Equals(const TVECSGFace& o) const {
  const auto same = [](const TVECSGVertex* a, const TVECSGVertex* b) { return a->Equals(*b); };
  // Only the three cyclic rotations match, so the same corners in reversed winding are not equal.
  return (same(P1, o.P1) && same(P2, o.P2) && same(P3, o.P3)) ||
         (same(P1, o.P2) && same(P2, o.P3) && same(P3, o.P1)) ||
         (same(P1, o.P3) && same(P2, o.P1) && same(P3, o.P2));
}

// The box is cached on the first query. Nothing shown resets FHasBox, so it keeps the corner
// positions from that time.
void TVECSGFace::ComputeBox() const {
  const V3 &a = P1->Position, &b = P2->Position, &c = P3->Position;
  FMin = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})};
  FMax = {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})};
  FHasBox = true;
}

const TGLVectord3& TVECSGFace::BoxMin() const {
  if (!FHasBox) ComputeBox();
  return FMin;
}

const TGLVectord3& TVECSGFace::BoxMax() const {
  if (!FHasBox) ComputeBox();
  return FMax;
}

// Inside means that, in the projection, edges lie both above and below the point, or the point
// lies on an edge. Example: triangle (0,0),(2,0),(0,2) and point (0.5,0.5): edge 1 is Down, edge 2
// is Up (v = 1.5), edge 3 is vertical and gives None, so the point is inside.
bool TVECSGFace::HasPoint(const TGLVectord3& point) const {
  const V3 n = Normal();
  // Project onto the plane of the two coordinates the normal leaves.
  int u = 1, v = 2;
  // The first axis with a non-negligible normal component is dropped, not necessarily the largest
  // one.
  if (std::fabs(n.x) > TOL) {
    u = 1, v = 2;
  } else if (std::fabs(n.y) > TOL) {
    u = 0, v = 2;
  } else {
    u = 0, v = 1;
  }
  bool up = false, down = false, on = false;
  const TVECSGVertex* corners[4] = {P1, P2, P3, P1};
  for (int e = 0; e < 3; ++e) {
    const V3 &a = corners[e]->Position, &b = corners[e + 1]->Position;
    switch (EdgeSide(point[u], point[v], a[u], a[v], b[u], b[v])) {
      case TEdgeSide::Up: up = true; break;
      case TEdgeSide::Down: down = true; break;
      case TEdgeSide::On: on = true; break;
      case TEdgeSide::None: break;
    }
  }
  return (up && down) || on;
}

// ---- lines and segments

TVECSGLine::TVECSGLine(const TGLVectord3& point, const TGLVectord3& direction)
    : Point(point), Direction(Normalize(direction)) {}

// Signed distance: negative when p lies behind Point along Direction.
double TVECSGLine::Distance(const TGLVectord3& p) const {
  const V3 d = Sub(p, Point);
  const double length = Length(d);
  return Dot(d, Direction) < 0 ? -length : length;
}

// Solves only two coordinates, so for skew lines the result is the point on this line that matches
// the other line in that pair. When no pair has a determinant above TOL, the lines are taken as
// parallel and the far-away marker is returned.
TGLVectord3 TVECSGLine::Intersection(const TVECSGLine& other) const {
  const V3 &p = Point, &d = Direction, &q = other.Point, &e = other.Direction;
  // p + d t = q + e s, solved in the first coordinate pair that determines t.
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& pair : pairs) {
    const int a = pair[0], b = pair[1];
    const double det = d[b] * e[a] - d[a] * e[b];
    if (std::fabs(det) > TOL) {
      const double t = (e[a] * (q[b] - p[b]) - e[b] * (q[a] - p[a])) / det;
      return Add(p, Scale(d, t));
    }
  }
  return {kMaxDouble, kMaxDouble, kMaxDouble};
}

bool TVECSGLine::PlaneIntersection(const TGLVectord3& normal, const TGLVectord3& planePoint,
                                   TGLVectord3& hit) const {
  // Example: plane z = 0 with normal (0,0,1), Point (0,0,2), Direction (0,0,-1). The numerator is
  // 2 and the denominator -1, so the hit is Point + 2·Direction = (0,0,0).
  const double numerator = Dot(normal, Point) - Dot(normal, planePoint);
  const double denominator = Dot(normal, Direction);
  // A line parallel to the plane misses it unless it lies in it. In that case Point itself is
  // reported.
  if (std::fabs(denominator) < TOL) {
    if (std::fabs(numerator) >= TOL) return false;
    hit = Point;
    return true;
  }
  hit = Add(Point, Scale(Direction, -numerator / denominator));
  return true;
}

// The signs give each corner's side of the other face's plane. A corner on the plane sets a vertex
// end, and sets it twice when the other two corners lie on one side, so start and end coincide at
// that corner. Edges whose corners lie strictly on opposite sides then add their crossing point.
// Example: (0,1,-1) gives start P1 and end on edge P2-P3.
TVECSGSegment::TVECSGSegment(const TVECSGLine& line, const TVECSGFace& face, int sign1, int sign2, int sign3)
    : Line(line) {
  if (sign1 == 0) {
    SetVertex(face.P1);
    if (sign2 == sign3) SetVertex(face.P1);
  }
  if (sign2 == 0) {
    SetVertex(face.P2);
    if (sign1 == sign3) SetVertex(face.P2);
  }
  if (sign3 == 0) {
    SetVertex(face.P3);
    if (sign1 == sign2) SetVertex(face.P3);
  }
  if (Ends != 2) {
    if (sign1 * sign2 == -1) SetEdge(face.P1, face.P2);
    if (sign2 * sign3 == -1) SetEdge(face.P2, face.P3);
    if (sign3 * sign1 == -1) SetEdge(face.P3, face.P1);
  }
}

// The first call fills the start and the second the end; later calls are ignored. Two distinct
// vertex ends mean the segment runs along a face edge (kEdge). Ends are kept ordered by distance
// along Line.
void TVECSGSegment::SetVertex(TVECSGVertex* vertex) {
  if (Ends == 0) {
    StartVertex = vertex;
    StartType = csg::kVertex;
    StartPos = vertex->Position;
    StartDist = Line.Distance(StartPos);
    MiddleType = csg::kVertex;
    Ends = 1;
  } else if (Ends == 1) {
    EndVertex = vertex;
    EndType = csg::kVertex;
    EndPos = vertex->Position;
    EndDist = Line.Distance(EndPos);
    MiddleType = StartVertex->Equals(*EndVertex) ? csg::kVertex : (StartType == csg::kVertex ? csg::kEdge : MiddleType);
    Ends = 2;
    if (StartDist > EndDist) SwapEnds();
  }
}

// The edge is recorded by its first vertex v1. SplitFace uses that vertex to tell which edge was
// crossed.
void TVECSGSegment::SetEdge(TVECSGVertex* v1, TVECSGVertex* v2) {
  const TVECSGLine edge(v1->Position, Sub(v2->Position, v1->Position));
  if (Ends == 0) {
    StartVertex = v1;
    StartType = csg::kEdge;
    StartPos = Line.Intersection(edge);
    StartDist = Line.Distance(StartPos);
    MiddleType = csg::kFace;
    Ends = 1;
  } else if (Ends == 1) {
    EndVertex = v1;
    EndType = csg::kEdge;
    EndPos = Line.Intersection(edge);
    EndDist = Line.Distance(EndPos);
    MiddleType = csg::kFace;
    Ends = 2;
    if (StartDist > EndDist) SwapEnds();
  }
}

void TVECSGSegment::SwapEnds() {
  std::swap(StartDist, EndDist);
  std::swap(StartType, EndType);
  std::swap(StartVertex, EndVertex);
  std::swap(StartPos, EndPos);
}

// The intervals along the line must overlap by more than TOL. Segments that only touch at a point
// do not intersect.
bool TVECSGSegment::Intersects(const TVECSGSegment& other) const {
  return !(EndDist < other.StartDist + TOL || other.EndDist < StartDist + TOL);
}

// ---- solids

TVECSGObject3D::TVECSGObject3D() { Clear(); }

// Only the pointers are dropped: the vertices and faces stay in the trash until it is cleared. The
// bounds become an inverted box, so the first point added sets both of them.
void TVECSGObject3D::Clear() {
  Vertices.clear();
  Faces.clear();
  FCells.clear();
  BoundMin = {kMaxDouble, kMaxDouble, kMaxDouble};
  BoundMax = {-kMaxDouble, -kMaxDouble, -kMaxDouble};
}

// Merges by Equals. Buckets are filled in order of addition, so a bucket's scan stops once it
// passes the best match found so far. A matched vertex has its Status overwritten with the given
// one.
TVECSGVertex* TVECSGObject3D::AddVertex(const TGLVectord3& position, const TGLVectord3& normal,
                                        const TGLVectord2& tex, TVEMaterial* material, std::uint8_t status) {
  TVECSGVertex probe;
  probe.Position = position;
  probe.Normal = normal;
  probe.Tex = tex;
  probe.Material = material;
  // The first equal vertex in order of addition, from the cells the
  // tolerance box touches.
  TVECSGVertex* found = nullptr;
  std::int64_t lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = CellOf(position[k] - kVertexTolerance);
    hi[k] = CellOf(position[k] + kVertexTolerance);
  }
  for (std::int64_t x = lo[0]; x <= hi[0]; ++x)
    for (std::int64_t y = lo[1]; y <= hi[1]; ++y)
      for (std::int64_t z = lo[2]; z <= hi[2]; ++z) {
        const auto cell = FCells.find(CellKey(x, y, z));
        if (cell == FCells.end()) continue;
        for (TVECSGVertex* v : cell->second) {
          if (found && v->Index > found->Index) break;
          if (v->Equals(probe)) {
            found = v;
            break;
          }
        }
      }
  if (found) {
    found->Status = status;
    return found;
  }
  TVECSGVertex* v = NewVertex();
  *v = probe;
  v->Status = status;
  // Index equals the vertex's position in Vertices, which is the order the merge above relies on.
  v->Index = static_cast<std::uint32_t>(Vertices.size());
  Vertices.push_back(v);
  // Stored under its own cell only. Lookups widen by the tolerance instead.
  FCells[CellKey(CellOf(position.x), CellOf(position.y), CellOf(position.z))].push_back(v);
  return v;
}

// Returns nullptr without adding when corners are equal, the cross product is exactly zero, or the
// area is at most 1e-7. The callers shown ignore the result.
TVECSGFace* TVECSGObject3D::AddFace(TVECSGVertex* p1, TVECSGVertex* p2, TVECSGVertex* p3) {
  if (p1->Equals(*p2) || p2->Equals(*p3) || p3->Equals(*p1)) return nullptr;
  const V3 c = Cross(Sub(p2->Position, p1->Position), Sub(p3->Position, p1->Position));
  if (Length(c) == 0) return nullptr;
  TVECSGFace* face = NewFace(p1, p2, p3);
  if (face->Area() <= 1e-7) return nullptr;  // stays in the trash
  Faces.push_back(face);
  return face;
}

void TVECSGObject3D::AddTriangles(const TVEPrimitive& primitive, TVEMaterial* material) {
  const int count = primitive.GetCount();
  // Consecutive vertex triples form triangles, and a leftover one or two vertices are ignored. The
  // bounds below still grow when AddFace rejects the triangle.
  for (int i = 0; i + 2 < count; i += 3) {
    TVECSGVertex* corners[3];
    for (int k = 0; k < 3; ++k) {
      const TVEVertex& source = *primitive.GetItem(i + k);
      // Texture set 0 also for materials of two or more textures.
      TGLVectord2 tex{};
      if (!source.TexCoords.empty()) tex = {source.TexCoords[0].x, source.TexCoords[0].y};
      corners[k] = AddVertex(ToDouble(source.Position), ToDouble(source.Normal), tex, material, csg::kUnknown);
    }
    AddFace(corners[0], corners[1], corners[2]);
    for (const TVECSGVertex* v : corners) {
      const V3& p = v->Position;
      BoundMin = {std::min(BoundMin.x, p.x), std::min(BoundMin.y, p.y), std::min(BoundMin.z, p.z)};
      BoundMax = {std::max(BoundMax.x, p.x), std::max(BoundMax.y, p.y), std::max(BoundMax.z, p.z)};
    }
  }
}

namespace {

// The other solid's faces by the cells of a uniform grid their boxes touch,
// so that a face meets only the faces near it; answered in list order, as a
// scan would meet them. Faces without a finite box are always answered.
class TFaceGrid {
 public:
  // Bounds come from the finite boxes only. Resolution is the cube root of the face count, clamped
  // to 1..64: 1000 faces give 10³ cells, and 300000 faces give 64³. The minimum cell size of 1e-9
  // keeps a flat extent from dividing by zero.
  explicit TFaceGrid(const std::vector<TVECSGFace*>& faces) : FFaces(faces) {
    FMin = {kMaxDouble, kMaxDouble, kMaxDouble};
    V3 max{-kMaxDouble, -kMaxDouble, -kMaxDouble};
    for (const TVECSGFace* f : faces)
      if (Finite(f))
        for (int k = 0; k < 3; ++k) {
          FMin[k] = std::min(FMin[k], f->BoxMin()[k]);
          max[k] = std::max(max[k], f->BoxMax()[k]);
        }
    FResolution = std::clamp(static_cast<int>(std::cbrt(static_cast<double>(faces.size()))), 1, 64);
    for (int k = 0; k < 3; ++k) FCellSize[k] = std::max((max[k] - FMin[k]) / FResolution, 1e-9);
    FCells.resize(static_cast<std::size_t>(FResolution * FResolution * FResolution));
    for (std::size_t i = 0; i < faces.size(); ++i) {
      if (!Finite(faces[i])) {
        FAlways.push_back(static_cast<int>(i));
        continue;
      }
      ForCells(faces[i]->BoxMin(), faces[i]->BoxMax(),
               [&](std::size_t cell) { FCells[cell].push_back(static_cast<int>(i)); });
    }
  }

  // The faces whose cells the box touches, ascending; every face for a box
  // that is not finite.
  void Near(const V3& min, const V3& max, std::vector<int>& out) const {
    // Sorting and removing duplicates give each face once, in list order, as the comment above
    // requires.
    out.clear();
    if (!(std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(min.z) && std::isfinite(max.x) &&
          std::isfinite(max.y) && std::isfinite(max.z))) {
      for (std::size_t i = 0; i < FFaces.size(); ++i) out.push_back(static_cast<int>(i));
      return;
    }
    out = FAlways;
    ForCells(min, max, [&](std::size_t cell) { out.insert(out.end(), FCells[cell].begin(), FCells[cell].end()); });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

 private:
  static bool Finite(const TVECSGFace* f) {
    const V3 &a = f->BoxMin(), &b = f->BoxMax();
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z) && std::isfinite(b.x) &&
           std::isfinite(b.y) && std::isfinite(b.z);
  }
  // Clamping puts any coordinate outside the grid's range into the edge cells, so a box larger
  // than the grid still finds faces.
  int CellOf(double v, int axis) const {
    const double c = std::floor((v - FMin[axis]) / FCellSize[axis]);
    return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(FResolution - 1)));
  }
  // Every cell of the box widened by more than the overlap and vertex
  // tolerances (a face may give way to an equal one during its scan).
  template <class F>
  void ForCells(const V3& min, const V3& max, F&& visit) const {
    constexpr double kMargin = 1e-4;
    int lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      lo[k] = CellOf(min[k] - kMargin, k);
      hi[k] = CellOf(max[k] + kMargin, k);
    }
    for (int x = lo[0]; x <= hi[0]; ++x)
      for (int y = lo[1]; y <= hi[1]; ++y)
        for (int z = lo[2]; z <= hi[2]; ++z)
          visit(static_cast<std::size_t>((x * FResolution + y) * FResolution + z));
  }

  // A reference into the other solid's face list. SplitFaces changes only its own Faces while the
  // grid lives, so the indices stay valid.
  const std::vector<TVECSGFace*>& FFaces;
  V3 FMin{};
  V3 FCellSize{};
  int FResolution = 1;
  std::vector<std::vector<int>> FCells;
  std::vector<int> FAlways;
};

}  // namespace

// Splits this solid's faces where they cross the other solid's faces. Faces appended by a split
// are reached later, because the loop re-reads Faces.size().
void TVECSGObject3D::SplitFaces(TVECSGObject3D& other) {
  if (!BoxesOverlap(BoundMin, BoundMax, other.BoundMin, other.BoundMax)) return;
  const TFaceGrid grid(other.Faces);
  std::vector<int> near;
  for (int i = 0; i < static_cast<int>(Faces.size()); ++i) {
    TVECSGFace* face1 = Faces[static_cast<std::size_t>(i)];
    if (!BoxesOverlap(face1->BoxMin(), face1->BoxMax(), other.BoundMin, other.BoundMax)) continue;
    grid.Near(face1->BoxMin(), face1->BoxMax(), near);
    for (const int j : near) {
      const TVECSGFace* face2 = other.Faces[static_cast<std::size_t>(j)];
      if (!BoxesOverlap(face1->BoxMin(), face1->BoxMax(), face2->BoxMin(), face2->BoxMax())) continue;
      const V3 n2 = face2->Normal();
      const double d2 = Dot(n2, face2->P1->Position);
      const int s1 = SignOf(Dot(n2, face1->P1->Position) - d2);
      const int s2 = SignOf(Dot(n2, face1->P2->Position) - d2);
      const int s3 = SignOf(Dot(n2, face1->P3->Position) - d2);
      // All corners of face1 on one side of face2's plane, or all on it, means no crossing line.
      if (s1 == s2 && s2 == s3) continue;
      const V3 n1 = face1->Normal();
      const double d1 = Dot(n1, face1->P1->Position);
      const int t1 = SignOf(Dot(n1, face2->P1->Position) - d1);
      const int t2 = SignOf(Dot(n1, face2->P2->Position) - d1);
      const int t3 = SignOf(Dot(n1, face2->P3->Position) - d1);
      if (t1 == t2 && t2 == t3) continue;

      // The line where the two planes meet.
      const V3 direction = Cross(n1, n2);
      if (!(Length(direction) > TOL)) continue;  // parallel planes have no such line
      V3 point{};
      // Solves n1·p = d1 and n2·p = d2 with one coordinate fixed at 0. The determinant of the
      // remaining pair equals a component of the cross product, so a large component is chosen to
      // divide by.
      if (std::fabs(direction.x) > TOL) {
        point = {0, (d1 * n2.z - n1.z * d2) / direction.x, (n1.y * d2 - d1 * n2.y) / direction.x};
      } else if (std::fabs(direction.y) > TOL) {
        const double det = -direction.y;
        point = {(d1 * n2.z - n1.z * d2) / det, 0, (n1.x * d2 - d1 * n2.x) / det};
      } else {
        point = {(d1 * n2.y - n1.y * d2) / direction.z, (n1.x * d2 - d1 * n2.x) / direction.z, 0};
      }
      const TVECSGLine line(point, direction);
      TVECSGSegment seg1(line, *face1, s1, s2, s3);
      const TVECSGSegment seg2(line, *face2, t1, t2, t3);
      if (!seg1.Intersects(seg2)) continue;
      SplitFace(i, seg1, seg2);
      // Faces[i] still being face1 means nothing was split, for example when both ends were
      // existing vertices, so the next candidate is tried.
      if (i < static_cast<int>(Faces.size()) && Faces[static_cast<std::size_t>(i)] == face1) continue;
      // The split may have made the same face again at the end: put it back
      // in place and go on with it; else look at what now stands at i.
      if (!Faces.empty() && i < static_cast<int>(Faces.size()) && Faces.back()->Equals(*face1)) {
        if (i != static_cast<int>(Faces.size()) - 1) {
          TVECSGFace* same = Faces.back();
          Faces.pop_back();
          Faces.insert(Faces.begin() + i, same);
        }
        face1 = Faces[static_cast<std::size_t>(i)];
        continue;
      }
      // Break erased face1 and the rest moved down, so the outer ++i comes back to the face now at
      // i.
      --i;
      break;
    }
  }
}

// The overlap of the two segments starts at the later start and ends at the earlier end. An end
// taken from s2 lies inside face1, so it gets s1's middle type rather than a vertex or edge type.
void TVECSGObject3D::SplitFace(int index, TVECSGSegment& s1, const TVECSGSegment& s2) {
  const TVECSGFace& face = *Faces[static_cast<std::size_t>(index)];
  TVECSGVertex* startVertex = s1.StartVertex;
  TVECSGVertex* endVertex = s1.EndVertex;
  double startDist, endDist;
  std::uint8_t startType, endType;
  V3 startPos, endPos;
  if (s2.StartDist > s1.StartDist + TOL) {
    startDist = s2.StartDist;
    startType = s1.MiddleType;
    startPos = s2.StartPos;
  } else {
    startDist = s1.StartDist;
    startType = s1.StartType;
    startPos = s1.StartPos;
  }
  if (s2.EndDist < s1.EndDist - TOL) {
    endDist = s2.EndDist;
    endType = s1.MiddleType;
    endPos = s2.EndPos;
  } else {
    endDist = s1.EndDist;
    endType = s1.EndType;
    endPos = s1.EndPos;
  }
  const std::uint8_t middleType = s1.MiddleType;
  // Boundary status stops Mark later, so classification does not leak across the intersection
  // curve.
  if (startType == csg::kVertex) startVertex->Status = csg::kBoundary;
  if (endType == csg::kVertex) endVertex->Status = csg::kBoundary;

  using namespace csg;
  // Both ends are existing vertices, so the cut already follows mesh edges.
  if (startType == kVertex && endType == kVertex) return;
  if (middleType == kEdge) {
    // Edge 1 is P1-P2, edge 2 is P2-P3 and edge 3 is P3-P1, matching the rotations Break uses.
    int splitEdge;
    if ((startVertex == face.P1 && endVertex == face.P2) || (startVertex == face.P2 && endVertex == face.P1))
      splitEdge = 1;
    else if ((startVertex == face.P2 && endVertex == face.P3) || (startVertex == face.P3 && endVertex == face.P2))
      splitEdge = 2;
    else
      splitEdge = 3;
    if (startType == kVertex) {
      BreakInTwo(index, endPos, splitEdge);
    } else if (endType == kVertex) {
      BreakInTwo(index, startPos, splitEdge);
    } else if (startDist == endDist) {
      BreakInTwo(index, endPos, splitEdge);
    } else if ((startVertex == face.P1 && endVertex == face.P2) || (startVertex == face.P2 && endVertex == face.P3) ||
               (startVertex == face.P3 && endVertex == face.P1)) {
      BreakInThree(index, startPos, endPos, splitEdge);
    } else {
      BreakInThree(index, endPos, startPos, splitEdge);
    }
    return;
  }
  if (startType == kVertex && endType == kEdge) {
    BreakInTwo(index, endPos, endVertex);
  } else if (startType == kEdge && endType == kVertex) {
    BreakInTwo(index, startPos, startVertex);
  } else if (startType == kVertex && endType == kFace) {
    BreakInThree(index, endPos, startVertex);
  } else if (startType == kFace && endType == kVertex) {
    BreakInThree(index, startPos, endVertex);
  } else if (startType == kEdge && endType == kEdge) {
    BreakInThree(index, startPos, endPos, startVertex, endVertex);
  } else if (startType == kEdge && endType == kFace) {
    BreakInFour(index, startPos, endPos, startVertex);
  } else if (startType == kFace && endType == kEdge) {
    BreakInFour(index, endPos, startPos, endVertex);
  } else if (startType == kFace && endType == kFace) {
    // Both ends are inside the face. If they coincide, the face is fanned around that one point.
    const V3 u = Sub(startPos, endPos);
    if (std::fabs(u.x) < TOL && std::fabs(u.y) < TOL && std::fabs(u.z) < TOL) {
      BreakInThree(index, startPos);
      return;
    }
    // The corner with the largest |cos| between the segment and the direction from endPos lies
    // closest to the segment's line. BreakInFive builds around that corner, with the point farther
    // from it passed first.
    const double dot1 = std::fabs(Dot(u, Normalize(Sub(endPos, face.P1->Position))));
    const double dot2 = std::fabs(Dot(u, Normalize(Sub(endPos, face.P2->Position))));
    const double dot3 = std::fabs(Dot(u, Normalize(Sub(endPos, face.P3->Position))));
    int corner;
    const TVECSGVertex* lined;
    if (dot1 > dot2 && dot1 > dot3) {
      corner = 1;
      lined = face.P1;
    } else if (dot2 > dot3 && dot2 > dot1) {
      corner = 2;
      lined = face.P2;
    } else {
      corner = 3;
      lined = face.P3;
    }
    if (Distance(lined->Position, startPos) > Distance(lined->Position, endPos))
      BreakInFive(index, startPos, endPos, corner);
    else
      BreakInFive(index, endPos, startPos, corner);
  }
}

// The normal and texture are interpolated at the position from the face corners, and the material
// is taken from P1. Because the vertex goes through AddVertex, a neighbour face split at the same
// point reuses it.
TVECSGVertex* TVECSGObject3D::NewBoundaryVertex(const TVECSGFace& face, const TGLVectord3& position) {
  return AddVertex(position, Interpolate(face, position, &TVECSGVertex::Normal),
                   Interpolate(face, position, &TVECSGVertex::Tex), face.P1->Material, csg::kBoundary);
}

namespace {

// The faces a break makes, in order: corners 0 to 2 are the face's P1 to P3
// turned by the break's rotation (0 to 2), 3 is the new vertex X, 4 is Y.
// Each table's other cases are its rotations.
using TBreakTable = std::initializer_list<std::array<int, 3>>;
// Example at rotation 0: (P1,X,P3) and (X,P2,P3) split edge P1-P2 at X. At rotation 1 the corners
// turn to P2,P3,P1, so the split falls on edge P2-P3.
constexpr TBreakTable kInTwo = {{0, 3, 2}, {3, 1, 2}};                      // on edge 1 / next to P1
constexpr TBreakTable kInThreeAlong = {{0, 3, 2}, {3, 4, 2}, {4, 1, 2}};    // along edge 1
constexpr TBreakTable kInThreeAround = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}};   // around X, fanned from P1
constexpr TBreakTable kInThreeByEnds = {{0, 3, 4}, {0, 4, 2}, {3, 1, 4}};   // start P1, end P2
constexpr TBreakTable kInFour = {{0, 3, 4}, {3, 1, 4}, {1, 2, 4}, {2, 0, 4}};  // by P1
constexpr TBreakTable kInFive = {{1, 2, 3}, {1, 3, 4}, {2, 4, 3}, {1, 4, 0}, {2, 0, 4}};  // at corner 1

// A vertex equal to neither P1 nor P2 is taken as P3.
int CornerOf(const TVECSGFace& f, const TVECSGVertex* v) { return v->Equals(*f.P1) ? 0 : (v->Equals(*f.P2) ? 1 : 2); }

}  // namespace

// The face is copied before its pointer is erased, and the new pieces are appended to the end of
// Faces. Rotating the corners keeps the winding. X is created before Y so that vertex indices
// follow that order, and the swap comes after creation so it does not change it.
void TVECSGObject3D::Break(int index, const TGLVectord3* x, const TGLVectord3* y, int rotation,
                           std::initializer_list<std::array<int, 3>> table, bool swapXY) {
  const TVECSGFace f = *Faces[static_cast<std::size_t>(index)];
  Faces.erase(Faces.begin() + index);
  TVECSGVertex* corners[5] = {f.P1, f.P2, f.P3, nullptr, nullptr};
  TVECSGVertex* turned[5];
  for (int k = 0; k < 3; ++k) turned[k] = corners[(k + rotation) % 3];
  turned[3] = NewBoundaryVertex(f, *x);  // X first: the order vertices are added in
  turned[4] = y ? NewBoundaryVertex(f, *y) : nullptr;
  if (swapXY) std::swap(turned[3], turned[4]);
  for (const auto& t : table) AddFace(turned[t[0]], turned[t[1]], turned[t[2]]);
}

void TVECSGObject3D::BreakInTwo(int index, const TGLVectord3& pos, int edge) {
  Break(index, &pos, nullptr, edge - 1, kInTwo);
}

void TVECSGObject3D::BreakInTwo(int index, const TGLVectord3& pos, const TVECSGVertex* corner) {
  Break(index, &pos, nullptr, CornerOf(*Faces[static_cast<std::size_t>(index)], corner), kInTwo);
}

void TVECSGObject3D::BreakInThree(int index, const TGLVectord3& pos1, const TGLVectord3& pos2, int edge) {
  Break(index, &pos1, &pos2, edge - 1, kInThreeAlong);
}

void TVECSGObject3D::BreakInThree(int index, const TGLVectord3& pos, const TVECSGVertex* corner) {
  Break(index, &pos, nullptr, CornerOf(*Faces[static_cast<std::size_t>(index)], corner), kInThreeAround);
}

void TVECSGObject3D::BreakInThree(int index, const TGLVectord3& pos1, const TGLVectord3& pos2,
                                  const TVECSGVertex* start, const TVECSGVertex* end) {
  const TVECSGFace& f = *Faces[static_cast<std::size_t>(index)];
  const int s = CornerOf(f, start), e = CornerOf(f, end);
  // Start and end run with the face's order (P1 to P2 ...) or against it.
  const bool forward = (s == 0 && e == 1) || (s == 1 && e == 2) || (s == 2 && e == 0);
  // X is always the point on the edge from turned[0] and Y the one on the edge from turned[1]. For
  // s=1, e=0 the rotation is 0 with X and Y swapped; for s=0, e=2 the rotation is 2 with them
  // swapped.
  const bool known = forward || (s == 1 && e == 0) || (s == 2 && e == 1);
  const int rotation = forward ? s : (known ? e : 2);
  Break(index, &pos1, &pos2, rotation, kInThreeByEnds, !forward);
}

// The point is inside the face, so the fan needs no rotation.
void TVECSGObject3D::BreakInThree(int index, const TGLVectord3& pos) {
  Break(index, &pos, nullptr, 0, kInThreeAround);
}

void TVECSGObject3D::BreakInFour(int index, const TGLVectord3& pos1, const TGLVectord3& pos2,
                                 const TVECSGVertex* corner) {
  Break(index, &pos1, &pos2, CornerOf(*Faces[static_cast<std::size_t>(index)], corner), kInFour);
}

void TVECSGObject3D::BreakInFive(int index, const TGLVectord3& pos1, const TGLVectord3& pos2, int corner) {
  Break(index, &pos1, &pos2, corner - 1, kInFive);
}

// Links each vertex to its face neighbours without duplicates. A face then takes the status of any
// corner already inside or outside. Otherwise it is ray traced, and its unknown corners flood the
// result outward, so only one ray is needed for each region enclosed by boundary vertices.
void TVECSGObject3D::ClassifyFaces(TVECSGObject3D& other) {
  const auto link = [](TVECSGVertex* v, TVECSGVertex* a) {
    if (std::find(v->Adjacent.begin(), v->Adjacent.end(), a) == v->Adjacent.end()) v->Adjacent.push_back(a);
  };
  for (TVECSGFace* f : Faces) {
    link(f->P1, f->P2), link(f->P1, f->P3);
    link(f->P2, f->P1), link(f->P2, f->P3);
    link(f->P3, f->P1), link(f->P3, f->P2);
  }
  for (TVECSGFace* f : Faces) {
    bool simple = false;
    for (const TVECSGVertex* v : {f->P1, f->P2, f->P3}) {
      if (v->Status == csg::kInside || v->Status == csg::kOutside) {
        f->Status = v->Status;
        simple = true;
        break;
      }
    }
    if (simple) continue;
    RayTraceClassify(*f, other);
    // An unclassified face marks nothing: marking with "unknown" would
    // only walk in circles.
    if (f->Status == csg::kUnknown) continue;
    for (TVECSGVertex* v : {f->P1, f->P2, f->P3})
      if (v->Status == csg::kUnknown) v->Mark(f->Status);
  }
}

// Casts a ray from the centroid along the face normal. The nearest hit face of the other solid
// decides the status: its normal pointing along the ray means the ray leaves the solid, so the
// face is inside. A hit at distance 0 means coplanar, which gives same or opposite. No hit gives
// outside.
void TVECSGObject3D::RayTraceClassify(TVECSGFace& face, const TVECSGObject3D& other) const {
  const V3 centroid = Scale(Add(Add(face.P1->Position, face.P2->Position), face.P3->Position), 1.0 / 3.0);
  TVECSGLine ray;
  ray.Point = centroid;
  ray.Direction = face.Normal();
  const TVECSGFace* closest = nullptr;
  double closestDistance = kMaxDouble;
  bool restart = true;
  while (restart) {
    restart = false;
    closestDistance = kMaxDouble;
    for (const TVECSGFace* g : other.Faces) {
      const V3 n = g->Normal();
      const double dot = Dot(n, ray.Direction);
      V3 hit;
      if (!ray.PlaneIntersection(n, g->P1->Position, hit)) continue;
      const double distance = ray.Distance(hit);
      // The ray lies in a face's plane, so whether it hits is undecided. The direction is jittered
      // by up to ±1e-5 per axis and the scan starts over.
      if (std::fabs(distance) < TOL && std::fabs(dot) < TOL) {
        // The ray grazes a face: tilt it a little and look again.
        ray.Direction.x += VERandom() * 2e-5 - 1e-5;
        ray.Direction.y += VERandom() * 2e-5 - 1e-5;
        ray.Direction.z += VERandom() * 2e-5 - 1e-5;
        restart = true;
        break;
      }
      // A hit at the centroid itself ends the scan at once: the face lies on g.
      if (std::fabs(distance) < TOL && std::fabs(dot) > TOL) {
        if (g->HasPoint(hit)) {
          closest = g;
          closestDistance = 0;
          break;
        }
      } else if (std::fabs(dot) > TOL && distance > TOL && distance < closestDistance) {
        if (g->HasPoint(hit)) {
          closestDistance = distance;
          closest = g;
        }
      }
    }
  }
  if (!closest) {
    face.Status = csg::kOutside;
    return;
  }
  const double dot = Dot(closest->Normal(), ray.Direction);
  if (std::fabs(closestDistance) < TOL) {
    if (dot > TOL) face.Status = csg::kSame;
    else if (dot < -TOL) face.Status = csg::kOpposite;
  } else {
    if (dot > TOL) face.Status = csg::kInside;
    else if (dot < -TOL) face.Status = csg::kOutside;
  }
}

// ---- the lock and the trash

TVECSGRunLock::TVECSGRunLock() {
  // A nested lock on the same thread does nothing and owns nothing, so only the outermost lock
  // unlocks.
  if (tHoldsRun) return;
  gRunMutex.lock();
  tHoldsRun = true;
  FOwns = true;
}

TVECSGRunLock::~TVECSGRunLock() {
  if (!FOwns) return;
  tHoldsRun = false;
  gRunMutex.unlock();
}

// Frees every vertex and face, so any solid still holding pointers into the trash is left
// dangling. TVECSGRun resets its modeller before calling this.
void ClearCSGTrash() {
  TVECSGRunLock lock;
  delete gTrash;
  gTrash = nullptr;
}

std::size_t CSGTrashCount() {
  TVECSGRunLock lock;
  return gTrash ? gTrash->Vertices.size() + gTrash->Faces.size() : 0;
}

// ---- the modeller

TVECSGBooleanModeller::TVECSGBooleanModeller() = default;

void TVECSGBooleanModeller::Clear() {
  FA.Clear();
  FB.Clear();
}

namespace {

// Recurses only into the first GetGeometryChildCount children, capped at Count.
void AddWithGeometryChildren(TVECSGObject3D& solid, TVELObject& object) {
  solid.AddTriangles(object.Vertice.Final(), object.Vertice.Material());
  const int n = std::min(object.GetGeometryChildCount(), object.Count());
  for (int i = 0; i < n; ++i) AddWithGeometryChildren(solid, *object.Items(i));
}

// A boolean object adds only its result child, so its operands are not added twice.
void AddWithChildren(TVECSGObject3D& solid, TVELObject& object) {
  solid.AddTriangles(object.Vertice.Final(), object.Vertice.Material());
  // A CSG boolean object's result is its first child; its operands follow.
  const bool boolean = std::string_view(object.ClassName()) == "TVELevelCSGBoolean" && object.Count() >= 1;
  const int n = boolean ? 1 : object.Count();
  for (int i = 0; i < n; ++i) AddWithChildren(solid, *object.Items(i));
}

}  // namespace

void TVECSGBooleanModeller::AddFirstObject(TVELObject& object) { AddWithGeometryChildren(FA, object); }

void TVECSGBooleanModeller::AddSecondObject(TVELObject& object) { AddWithChildren(FB, object); }

// FB is split against the FA already split against it. Both splits come before either
// classification, because classification reads the final faces.
void TVECSGBooleanModeller::ClassifyFaces() {
  FA.SplitFaces(FB);
  FB.SplitFaces(FA);
  FA.ClassifyFaces(FB);
  FB.ClassifyFaces(FA);
}

// Keeps A outside B, plus A's coplanar same-facing faces, so shared surface appears once, and B
// outside A.
void TVECSGBooleanModeller::Union(TVELObject& target) {
  Compose(target, csg::kOutside, csg::kSame, csg::kOutside, csg::kOutside);
}

// Keeps A inside B, plus A's same-facing coplanar faces, and B inside A.
void TVECSGBooleanModeller::Intersection(TVELObject& target) {
  Compose(target, csg::kInside, csg::kSame, csg::kInside, csg::kInside);
}

void TVECSGBooleanModeller::Difference(TVELObject& target) {
  // Turns B's inside faces around so they face into the cut. The second call turns them back, also
  // when Compose throws, so FB stays as classified.
  const auto invertInside = [this] {
    for (TVECSGFace* f : FB.Faces)
      if (f->Status == csg::kInside) f->Invert();
  };
  invertInside();
  try {
    // Keeps A outside B, plus A's coplanar faces that face opposite to B's, together with B's
    // inverted inside faces.
    Compose(target, csg::kOutside, csg::kOpposite, csg::kInside, csg::kInside);
  } catch (...) {
    invertInside();
    throw;
  }
  invertInside();
}

void TVECSGBooleanModeller::Compose(TVELObject& target, std::uint8_t a1, std::uint8_t a2, std::uint8_t b1,
                                    std::uint8_t b2) {
  std::vector<std::pair<TVEMaterial*, TVELObject*>> groups;
  // One child per material, created on first use. groupOf runs before the status test, so a
  // material gets a child even when none of its faces is emitted.
  const auto groupOf = [&](TVEMaterial* material) {
    for (const auto& g : groups)
      if (g.first == material) return g.second;
    // The target made it: it frees it even when it frees no other children.
    auto made = std::make_unique<TVELObject>(target.EngineData());
    TVELObject* object = made.get();
    object->SetName(target.GetUnusedName("CSG"));
    object->StoredValue = target.StoredValue;
    object->SetMaterial(material, true);
    target.AdoptChild(std::move(made));
    groups.emplace_back(material, object);
    return object;
  };
  const auto emit = [&](const TVECSGObject3D& solid, std::uint8_t s1, std::uint8_t s2) {
    for (const TVECSGFace* f : solid.Faces) {
      TVELObject* group = groupOf(f->P1->Material);
      if (f->Status != s1 && f->Status != s2) continue;
      const V3 n = f->Normal();
      // Vertex normals are flipped when the face's geometric normal points against P1's stored
      // normal, so shading agrees with the winding.
      const double s = Dot(n, f->P1->Normal) >= 0 ? 1.0 : -1.0;
      for (const TVECSGVertex* v : {f->P1, f->P2, f->P3}) {
        const TGLVectorf2 tex{static_cast<float>(v->Tex.x), static_cast<float>(v->Tex.y)};
        // The same coordinates go into both texture arguments.
        group->Vertice.Add(ToSingle(v->Position), ToSingle(Scale(v->Normal, s)), tex, tex);
      }
    }
  };
  emit(FA, a1, a2);
  emit(FB, b1, b2);
  // Each material's child is merged, minimised and applied once all of its triangles are in.
  for (const auto& g : groups) {
    MergeCSGTrianglePairs(g.second->Vertice.Base());
    TVEObjectMinimizer::Minimize(g.second);
    g.second->Apply(false, true);
  }
}

namespace {

// Holds the run lock for its whole life, so a second run on another thread blocks in its
// constructor until this one is destroyed.
class TVECSGRun final : public IVECSGModeller {
 public:
  TVECSGRun() : FModeller(std::make_unique<TVECSGBooleanModeller>()) {}
  // The modeller goes first so no solid outlives the trash. ClearCSGTrash's own lock is nested
  // here and does nothing, and FLock unlocks after the body.
  ~TVECSGRun() override {
    FModeller.reset();
    ClearCSGTrash();
  }
  void Clear() override { FModeller->Clear(); }
  void AddFirstObject(TVELObject& object) override { FModeller->AddFirstObject(object); }
  void AddSecondObject(TVELObject& object) override { FModeller->AddSecondObject(object); }
  void ClassifyFaces() override { FModeller->ClassifyFaces(); }
  void Union(TVELObject& target) override { FModeller->Union(target); }
  void Intersection(TVELObject& target) override { FModeller->Intersection(target); }
  void Difference(TVELObject& target) override { FModeller->Difference(target); }

 private:
  TVECSGRunLock FLock;  // first in, last out
  std::unique_ptr<TVECSGBooleanModeller> FModeller;
};

}  // namespace

std::unique_ptr<IVECSGModeller> CreateCSGModeller() { return std::make_unique<TVECSGRun>(); }

TVECSGModellerFactory& CSGModellerFactory() {
  // A function-local static, initialised on first call, that returns new runs by default.
  static TVECSGModellerFactory factory = CreateCSGModeller;
  return factory;
}

// ---- merging result triangles

void MergeCSGTrianglePairs(TVEPrimitive& primitive) {
  // Positions count as equal when they lie within 1e-6 per axis.
  constexpr float kSame = 1e-6f;
  const auto position = [&](int i) -> const TGLVectorf3& { return primitive.GetItem(i)->Position; };
  const auto near = [&](const TGLVectorf3& a, const TGLVectorf3& b) { return Vec3SameValue(a, b, kSame); };
  // Tries to merge triangle k into triangle j (first vertices 3j, 3k).
  const auto mergeInto = [&](int j, int k) {
    // T and U must share exactly one edge: two corner pairs, two corners on each side.
    int pairs = 0;
    bool tShared[3] = {false, false, false}, uShared[3] = {false, false, false};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        if (near(position(3 * j + a), position(3 * k + b))) {
          ++pairs;
          tShared[a] = uShared[b] = true;
        }
    if (pairs != 2 || tShared[0] + tShared[1] + tShared[2] != 2 || uShared[0] + uShared[1] + uShared[2] != 2)
      return false;
    // a is T's unshared corner and u is U's.
    int a = 0, u = 0;
    while (tShared[a]) ++a;
    while (uShared[u]) ++u;
    const TGLVectorf3& pa = position(3 * j + a);
    const TGLVectorf3& pu = position(3 * k + u);
    for (int c = 0; c < 3; ++c) {  // the shared corners, in T's order
      if (!tShared[c]) continue;
      const TGLVectorf3& pc = position(3 * j + c);
      // The direction a→c equal to c→u means a, c and u are collinear with c between them, so
      // moving c to u covers both triangles. Example: T = (0,0),(1,0),(0,1) and U =
      // (1,0),(2,0),(0,1) give c = (1,0), and T becomes (0,0),(2,0),(0,1).
      if (near(Vec3Normalize(Vec3Sub(pc, pa)), Vec3Normalize(Vec3Sub(pu, pc)))) {
        // The whole vertex is copied, normal and texture included, not only the position.
        TVEPrimitive::CopyVertex(*primitive.GetItem(3 * k + u), *primitive.GetItem(3 * j + c));
        return true;
      }
    }
    return false;
  };
  // A pass walks the triangles in order; a merged-away triangle is only
  // marked, so indices hold, and the pass's deletions follow at its end.
  bool merged = true;
  // Passes repeat until one merges nothing. The normal index is rebuilt each pass because
  // deletions shift the triangle indices.
  while (merged) {
    merged = false;
    TVETriangleNormalIndex normals(primitive, kSame);
    const int count = primitive.GetCount() / 3;
    std::vector<char> alive(static_cast<std::size_t>(count), 1);
    for (int j = 0; j < count; ++j) {
      if (!alive[static_cast<std::size_t>(j)]) continue;
      bool again = true;
      while (again) {  // after a merge, again from T
        again = false;
        for (const int k : normals.Candidates(j)) {
          // Only later, still alive triangles with the same normal are tried, so each pair is
          // tested once from its lower index.
          if (k <= j || !alive[static_cast<std::size_t>(k)] || !near(normals.Normal(j), normals.Normal(k))) continue;
          if (!mergeInto(j, k)) continue;
          alive[static_cast<std::size_t>(k)] = 0;
          // T's shape changed, so its stored normal is refreshed before further merges into it.
          normals.SetNormal(j, TriangleNormal(position(3 * j), position(3 * j + 1), position(3 * j + 2)));
          merged = again = true;
          break;
        }
      }
    }
    // Deleting from the back keeps the lower triangles at the vertex indices that alive refers to.
    for (int k = count - 1; k >= 0; --k)
      if (!alive[static_cast<std::size_t>(k)])
        for (int d = 0; d < 3; ++d) primitive.Delete(3 * k);
  }
}

}  // namespace vesk
