#include "Engine/engine/collision/VENavMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "Engine/foundation/util/VERandom.h"

namespace vesk {

namespace {

constexpr float kMaxSingle = std::numeric_limits<float>::max();
constexpr double kLinkTolerance = 0.001;

bool InUnit(float t) { return t >= 0 && t <= 1; }

bool Finite(const TGLVectorf3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

double Vec3Distance2(const TGLVectorf3& a, const TGLVectorf3& b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
  return dx * dx + dy * dy + dz * dz;
}

bool Near3(const TGLVectorf3& a, const TGLVectorf3& b) {
  const auto within = [](float p, float q) { return std::fabs(double(p) - q) <= kLinkTolerance; };
  // Most corners compared are far apart: one coordinate tells.
  if (!(within(a.x, b.x) && within(a.y, b.y) && within(a.z, b.z))) return false;
  return std::sqrt(Vec3Distance2(a, b)) <= kLinkTolerance;
}

TGLVectorf2 Moved2(const TGLVectorf2& p, const TGLVectorf2& normal, float by) {
  return {static_cast<float>(p.x + double(normal.x) * by), static_cast<float>(p.y + double(normal.y) * by)};
}

}  // namespace

// ---- 2D lines

bool TVENavMeshLine2D::IsLeft(const TGLVectorf2& a, const TGLVectorf2& b, const TGLVectorf2& c) {
  return TVENavMeshLine2D(a, b).Cross(c) > 0;
}

void TVENavMeshLine2D::Translate(const TGLVectorf2& delta) {
  FPointA = Vec2Add(FPointA, delta);
  FPointB = Vec2Add(FPointB, delta);
}

float TVENavMeshLine2D::Cross(const TGLVectorf2& p) const {
  const double abx = double(FPointB.x) - FPointA.x, aby = double(FPointB.y) - FPointA.y;
  return static_cast<float>(abx * (double(p.y) - FPointA.y) - aby * (double(p.x) - FPointA.x));
}

float TVENavMeshLine2D::SignedDistance(const TGLVectorf2& point) const {
  return Vec2Dot(Vec2Sub(point, FPointA), Normal());
}

TVELine2DPointSide TVENavMeshLine2D::GetSide(const TGLVectorf2& c, float epsilon) const {
  const float cross = Cross(c);
  if (cross > epsilon) return TVELine2DPointSide::psLeft;
  if (cross < -epsilon) return TVELine2DPointSide::psRight;
  return TVELine2DPointSide::psOnLine;
}

TVENavMeshLine2D TVENavMeshLine2D::Moved(float normalMove) const {
  TVENavMeshLine2D moved(Moved2(FPointA, Normal(), normalMove), Moved2(FPointB, Normal(), normalMove));
  moved.FNormal = FNormal;
  moved.FNormalValid = true;
  return moved;
}

TVELine2DPointSide TVENavMeshLine2D::GetSide(const TGLVectorf2& c, float epsilon, float normalMove) const {
  return Moved(normalMove).GetSide(c, epsilon);
}

TVELineIntersect TVENavMeshLine2D::Intersect(const TVENavMeshLine2D& other, TGLVectorf2& intersectionPoint) const {
  const TGLVectorf2 &a = FPointA, &b = FPointB, &c = other.FPointA, &d = other.FPointB;
  const double abx = double(b.x) - a.x, aby = double(b.y) - a.y;
  const double cdx = double(d.x) - c.x, cdy = double(d.y) - c.y;
  const auto denominator = static_cast<float>(abx * cdy - aby * cdx);
  const auto numeratorAB = static_cast<float>(cdx * (double(a.y) - c.y) - cdy * (double(a.x) - c.x));
  const auto numeratorCD = static_cast<float>((double(c.x) - a.x) * aby - (double(c.y) - a.y) * abx);
  if (denominator == 0)
    return numeratorAB == 0 && numeratorCD == 0 ? TVELineIntersect::liCoLinear : TVELineIntersect::liParallel;
  const float tAB = numeratorAB / denominator, tCD = numeratorCD / denominator;
  intersectionPoint = {static_cast<float>(a.x + abx * tAB), static_cast<float>(a.y + aby * tAB)};
  if (InUnit(tAB) && InUnit(tCD)) return TVELineIntersect::liSegmentsIntersect;
  if (InUnit(tCD)) return TVELineIntersect::liABisectsB;
  if (!InUnit(tAB)) return TVELineIntersect::liLinesIntersect;
  return TVELineIntersect::liBBisectsA;
}

TVELineIntersect TVENavMeshLine2D::Intersect(const TVENavMeshLine2D& other, float normalMove, float otherNormalMove,
                                             TGLVectorf2& intersectionPoint) const {
  return Moved(normalMove).Intersect(other.Moved(otherNormalMove), intersectionPoint);
}

float TVENavMeshLine2D::DistanceToPoint(const TGLVectorf2& point) const {
  TGLVectorf2 nearest = FPointA;
  if (FPointA.x != FPointB.x || FPointA.y != FPointB.y) {
    const TGLVectorf2 ab = Vec2Sub(FPointB, FPointA);
    const double t = detail::DotD(Vec2Sub(point, FPointA), ab) / detail::DotD(ab, ab);
    if (t > 1)
      nearest = FPointB;
    else if (t >= 0)
      nearest = {static_cast<float>(FPointA.x + ab.x * t), static_cast<float>(FPointA.y + ab.y * t)};
  }
  return Vec2Distance(point, nearest);
}

const TGLVectorf2& TVENavMeshLine2D::Normal() const {
  if (!FNormalValid) {
    const TGLVectorf2 d = Direction();
    FNormal = {d.y, -d.x};
    FNormalValid = true;
  }
  return FNormal;
}

// ---- debug info

void TVENavMeshDebugInfo::Clear() {
  CrossingPoints.clear();
  PathCells.clear();
  SightCells.clear();
  FirstNotVisible = nullptr;
  LastTested = nullptr;
  BlockedCell = nullptr;
  EndCell = nullptr;
}

// ---- cells

bool TVENavMeshCell::IsLeft(const TGLVectorf3& a, const TGLVectorf3& b, const TGLVectorf3& c) {
  return TVENavMeshLine2D::IsLeft(NavPoint2D(a), NavPoint2D(b), NavPoint2D(c));
}

void TVENavMeshCell::Initialize(const TGLVectorf3& pointA, const TGLVectorf3& pointB, const TGLVectorf3& pointC) {
  FPoints = {pointA, pointB, pointC};
  if (IsLeft(pointA, pointB, pointC)) std::swap(FPoints[1], FPoints[2]);
  for (int i = 0; i < 3; ++i) FPoints2D[std::size_t(i)] = NavPoint2D(FPoints[std::size_t(i)]);
  FLinks = {};
  for (int i = 0; i < 3; ++i) FWalls[std::size_t(i)] = TVENavMeshLine2D(FPoints2D[std::size_t(i)], FPoints2D[std::size_t((i + 1) % 3)]);
  FPlane = PlaneFromPoints(FPoints[0], FPoints[1], FPoints[2]);
  FCenter = Vec3Scale(Vec3Add(Vec3Add(FPoints[0], FPoints[1]), FPoints[2]), 1.0 / 3.0);
  for (int i = 0; i < 3; ++i)
    FWallMidpoints[std::size_t(i)] = Vec3Scale(Vec3Add(FPoints[std::size_t(i)], FPoints[std::size_t((i + 1) % 3)]), 0.5);
  for (int i = 0; i < 3; ++i)
    FWallDistances[std::size_t(i)] = Vec3Distance(FWallMidpoints[std::size_t(i)], FWallMidpoints[std::size_t((i + 1) % 3)]);
}

float TVENavMeshCell::HeightOnCell(const TGLVectorf3& point) const {
  // A vertical cell (b = 0) has no height: the result is not finite, and
  // the queries that compare heights never pick it.
  return static_cast<float>(-(double(FPlane.x) * point.x + double(FPlane.z) * point.z + FPlane.w) / FPlane.y);
}

bool TVENavMeshCell::Contains(const TGLVectorf2& point) const {
  // The walls' own test (GetSide with 1e-6 is not psLeft), on the corners
  // they run between, which sit in the cell's hot lines.
  for (int i = 0; i < 3; ++i)
    if (TVENavMeshLine2D(FPoints2D[std::size_t(i)], FPoints2D[std::size_t((i + 1) % 3)]).Cross(point) > 1e-6f)
      return false;
  return true;
}

namespace {

template <class SideOf, class Cross>
TVENavMeshCellClassify Classify(const TVENavMeshLine2D& path, const std::array<TVENavMeshLine2D, 3>& walls,
                                const std::array<TVENavMeshCell*, 3>& links, SideOf sideOf, Cross cross) {
  TVENavMeshCellClassify result;
  int interior = 0;
  for (int i = 0; i < 3; ++i) {
    const TVENavMeshLine2D& wall = walls[std::size_t(i)];
    if (sideOf(wall, path.PointB()) == TVELine2DPointSide::psLeft) {
      if (sideOf(wall, path.PointA()) != TVELine2DPointSide::psLeft) {
        const TVELineIntersect r = cross(wall, result.Intersection);
        if (r == TVELineIntersect::liSegmentsIntersect || r == TVELineIntersect::liABisectsB) {
          result.Result = TVECellPathResult::prExitingCell;
          result.Side = i;
          result.Cell = links[std::size_t(i)];
          return result;
        }
      }
    } else {
      ++interior;
    }
  }
  if (interior == 3) result.Result = TVECellPathResult::prEndingCell;
  return result;
}

}  // namespace

TVENavMeshCellClassify TVENavMeshCell::ClassifyPathToCell(const TVENavMeshLine2D& motionPath, float epsilon) const {
  return Classify(
      motionPath, FWalls, FLinks, [epsilon](const TVENavMeshLine2D& w, const TGLVectorf2& p) { return w.GetSide(p, epsilon); },
      [&motionPath](const TVENavMeshLine2D& w, TGLVectorf2& ip) { return motionPath.Intersect(w, ip); });
}

TVENavMeshCellClassify TVENavMeshCell::ClassifyPathToCell(const TVENavMeshLine2D& motionPath, float epsilon,
                                                          float normalMove) const {
  return Classify(
      motionPath, FWalls, FLinks,
      [epsilon, normalMove](const TVENavMeshLine2D& w, const TGLVectorf2& p) { return w.GetSide(p, epsilon, normalMove); },
      [&motionPath, normalMove](const TVENavMeshLine2D& w, TGLVectorf2& ip) {
        return motionPath.Intersect(w, 0, normalMove, ip);
      });
}

TGLVectorf3 TVENavMeshCell::GetRandomPoint() const {
  double u = VERandom(), v = VERandom();
  if (u + v >= 1) {
    u = 1 - u;
    v = 1 - v;
  }
  TGLVectorf3 p = Vec3Add(FPoints[0], Vec3Add(Vec3Scale(Vec3Sub(FPoints[1], FPoints[0]), u),
                                              Vec3Scale(Vec3Sub(FPoints[2], FPoints[0]), v)));
  ComputeHeightOnCell(p);
  return p;
}

int TVENavMeshCell::WallIndexTo(const TVENavMeshCell* neighbour) const {
  for (int i = 0; i < 3; ++i)
    if (FLinks[std::size_t(i)] == neighbour) return i;
  return -1;
}

const TVENavMeshLine2D* TVENavMeshCell::WallTo(const TVENavMeshCell* neighbour) const {
  const int i = neighbour ? WallIndexTo(neighbour) : -1;
  return i < 0 ? nullptr : &FWalls[std::size_t(i)];
}

TGLVectorf3 TVENavMeshCell::PointOnCell(const TGLVectorf2& point) const {
  TGLVectorf3 p{point.x, 0, point.y};
  ComputeHeightOnCell(p);
  return p;
}

bool TVENavMeshCell::RequestLink(const TGLVectorf3& p1, const TGLVectorf3& p2, TVENavMeshCell* caller) {
  const TGLVectorf3 &a = FPoints[0], &b = FPoints[1], &c = FPoints[2];
  int wall = -1;
  // p1 decides which corner pairs are considered: A, then B, then C.
  if (Near3(p1, a))
    wall = Near3(p2, b) ? 0 : (Near3(p2, c) ? 2 : -1);
  else if (Near3(p1, b))
    wall = Near3(p2, a) ? 0 : (Near3(p2, c) ? 1 : -1);
  else if (Near3(p1, c))
    wall = Near3(p2, a) ? 2 : (Near3(p2, b) ? 1 : -1);
  if (wall < 0) return false;
  FLinks[std::size_t(wall)] = caller;
  return true;
}

// ---- lives of cells

namespace {
struct TCellLifePool {
  std::mutex Lock;
  TVENavMeshCellLife* Free = nullptr;
};
// Never destroyed: meshes and cells of static objects end after it would.
TCellLifePool& CellLifePool() {
  static TCellLifePool* pool = new TCellLifePool;
  return *pool;
}
}  // namespace

TVENavMeshCellLife* TVENavMeshCellLife::Acquire() {
  TCellLifePool& pool = CellLifePool();
  {
    const std::lock_guard<std::mutex> lock(pool.Lock);
    if (TVENavMeshCellLife* life = pool.Free) {
      pool.Free = life->FNextFree;
      life->FNextFree = nullptr;
      return life;
    }
  }
  // Generation 1 on: no holder of a cell saw this life before.
  auto* life = new TVENavMeshCellLife;
  life->EndCells();
  return life;
}

void TVENavMeshCellLife::Retire() {
  EndCells();
  TCellLifePool& pool = CellLifePool();
  const std::lock_guard<std::mutex> lock(pool.Lock);
  FNextFree = pool.Free;
  pool.Free = this;
}

// ---- mesh

TVENavMesh::~TVENavMesh() {
  VEForgetHostObject(this);
  FCells.clear();
  FLife->Retire();
  FOwnLife->Retire();
}

void TVENavMesh::Clear() {
  FCells.clear();
  FLife->EndCells();
}

TVENavMeshCell* TVENavMesh::AddCell(const TGLVectorf3& pointA, const TGLVectorf3& pointB, const TGLVectorf3& pointC) {
  FCells.push_back(std::unique_ptr<TVENavMeshCell>(new TVENavMeshCell(FLife, pointA, pointB, pointC)));
  return FCells.back().get();
}

TVENavMeshCell* TVENavMesh::AddFace(const TGLVectorf3& vertA, const TGLVectorf3& vertB, const TGLVectorf3& vertC) {
  if (!Finite(vertA) || !Finite(vertB) || !Finite(vertC)) return nullptr;
  if (Vec3SameValue(vertA, vertB, 1e-6) || Vec3SameValue(vertB, vertC, 1e-6) || Vec3SameValue(vertA, vertC, 1e-6))
    return nullptr;
  return AddCell(vertA, vertB, vertC);
}

namespace {

std::uint64_t BucketKey(std::int64_t x, std::int64_t y, std::int64_t z) {
  // Collisions only add candidates; the exact test decides.
  std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
  // Mixed down to the low bits, which pick the table slot.
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

constexpr std::uint64_t kSpread = 0;

// Corners are bucketed on a grid at least twice as wide as the link
// tolerance, so the corners within the tolerance of a point lie in at most
// two buckets per axis.
class TCornerGrid {
 public:
  // A corner within the tolerance of a bucket border is looked up under two
  // to eight keys, each a read at random: with buckets 0.0137 wide that was
  // a third of the corners of a grid of unit squares. Wider buckets make
  // that rare, and while every wall is over twice as long as a bucket, only
  // walls with (nearly) the same two ends share a key. So the width follows
  // the shortest wall of the mesh (a sample could miss a small patch of tiny
  // cells, which would then all share a few keys), times a factor that is
  // no round number, so corners on a round grid seldom sit on a border.
  explicit TCornerGrid(const std::vector<std::unique_ptr<TVENavMeshCell>>& cells) {
    constexpr double kMinWidth = 0.0137;
    double shortest = std::numeric_limits<double>::max();  // squared
    for (const auto& c : cells) {
      const TGLVectorf3 &a = c->Point(0), &b = c->Point(1), &d = c->Point(2);
      const double ab = Vec3Distance2(a, b), bd = Vec3Distance2(b, d), da = Vec3Distance2(d, a);
      // NaN compares false and leaves the minimum alone.
      if (ab < shortest) shortest = ab;
      if (bd < shortest) shortest = bd;
      if (da < shortest) shortest = da;
    }
    const double width = shortest < std::numeric_limits<double>::max()
                             ? std::max(kMinWidth, 0.3719 * std::sqrt(shortest))
                             : kMinWidth;
    FScale = 1.0 / width;
  }

  std::int64_t BucketOf(double v) const {
    // Any consistent rounding will do: the same function files and finds.
    // floor by truncation and a step down for negative fractions: without
    // SSE4.1, std::floor is a long branchy sequence, and every corner takes six.
    // A NaN corner goes to the top bucket (a cast of NaN is undefined).
    const double s = v * FScale;
    const double q = s < 1e15 ? (s > -1e15 ? s : -1e15) : 1e15;
    const auto t = static_cast<std::int64_t>(q);
    return t - (q < static_cast<double>(t));
  }

  std::uint64_t PointBucket(const TGLVectorf3& p) const {
    return BucketKey(BucketOf(p.x), BucketOf(p.y), BucketOf(p.z));
  }

  // The buckets a point within the tolerance of p can lie in: one per axis
  // unless p sits within the tolerance of a bucket border.
  int BucketsNear(const TGLVectorf3& p, std::uint64_t (&out)[8]) const {
    const std::int64_t x0 = BucketOf(p.x - kLinkTolerance), x1 = BucketOf(p.x + kLinkTolerance);
    const std::int64_t y0 = BucketOf(p.y - kLinkTolerance), y1 = BucketOf(p.y + kLinkTolerance);
    const std::int64_t z0 = BucketOf(p.z - kLinkTolerance), z1 = BucketOf(p.z + kLinkTolerance);
    int n = 0;
    for (std::int64_t bx = x0; bx <= x1; ++bx)
      for (std::int64_t by = y0; by <= y1; ++by)
        for (std::int64_t bz = z0; bz <= z1; ++bz) out[n++] = BucketKey(bx, by, bz);
    return n;
  }

  // p's bucket when every point within the tolerance of it lies in it too
  // (almost every corner), else kSpread. A bucket that happens to equal
  // kSpread is merely found the long way.
  std::uint64_t SoleBucket(const TGLVectorf3& p) const {
    const std::int64_t x = BucketOf(p.x - kLinkTolerance), y = BucketOf(p.y - kLinkTolerance),
                       z = BucketOf(p.z - kLinkTolerance);
    if (x != BucketOf(p.x + kLinkTolerance) || y != BucketOf(p.y + kLinkTolerance) ||
        z != BucketOf(p.z + kLinkTolerance))
      return kSpread;
    return BucketKey(x, y, z);
  }

 private:
  double FScale;
};

// The same for either order of the two buckets.
std::uint64_t PairKey(std::uint64_t a, std::uint64_t b) {
  if (a > b) std::swap(a, b);
  std::uint64_t h = a ^ (b * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

// Every wall of every cell (entry 3i + w is wall w of cell i) filed under
// the buckets of its two ends in an open-addressed table. A slot holds the
// key's upper half and the entry side by side, so a probe reads one cache
// line and nothing else: a slot pointing elsewhere (a chain, a key array)
// costs a second miss per wall, and the table is read at random. Entries
// fit the lower 32 bits: 2^32 / 3 cells would take hundreds of gigabytes.
class TWallBuckets {
 public:
  // table: the mesh's memory for the slots, kept between calls (fresh pages
  // cost more than the linking itself).
  // walls: per cell its three corners' sole buckets (or kSpread), then its
  // three walls' keys, kept likewise.
  TWallBuckets(const std::vector<std::unique_ptr<TVENavMeshCell>>& cells, std::vector<std::uint64_t>& table,
               std::vector<std::uint64_t>& walls)
      : FGrid(cells) {
    const std::size_t entries = cells.size() * 3;
    std::size_t size = 16;
    while (size < 2 * entries) size *= 2;
    FMask = size - 1;
    table.assign(size, kEmpty);
    FSlots = table.data();
    walls.resize(cells.size() * 6);
    FWalls = walls.data();
    const TCornerGrid& grid = FGrid;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const TVENavMeshCell& cell = *cells[i];
      std::uint64_t* own = FWalls + 6 * i;
      std::uint64_t corner[3];
      if (!Finite(cell.Point(0)) || !Finite(cell.Point(1)) || !Finite(cell.Point(2))) {
        // Filed all the same (a NaN corner is near nothing), never found.
        std::fill_n(own, 3, kSpread);
        for (int k = 0; k < 3; ++k) corner[k] = grid.PointBucket(cell.Point(k));
      } else {
        for (int k = 0; k < 3; ++k) {
          own[k] = grid.SoleBucket(cell.Point(k));
          corner[k] = own[k] != kSpread ? own[k] : grid.PointBucket(cell.Point(k));
        }
      }
      for (int w = 0; w < 3; ++w) own[3 + w] = PairKey(corner[w], corner[(w + 1) % 3]);
    }
    // Filed once every key is known, so the slots can be asked for ahead:
    // the table is written at random.
    constexpr std::size_t kAhead = 16;
    for (std::size_t e = 0; e < entries; ++e) {
      if (e + kAhead < entries) __builtin_prefetch(&FSlots[KeyOf(e + kAhead) & FMask], 1);
      const std::uint64_t key = KeyOf(e);
      std::size_t s = key & FMask;
      while (FSlots[s] != kEmpty) s = (s + 1) & FMask;
      FSlots[s] = (key & kCheckMask) | e;
    }
  }

  // Asks the cache for the slots of cell i's walls.
  void Prefetch(std::size_t i) const {
    for (std::size_t w = 0; w < 3; ++w) __builtin_prefetch(&FSlots[KeyOf(3 * i + w) & FMask]);
  }

  // Calls visit(cell) for every cell with a wall whose ends lie in the
  // buckets near the ends of wall w of cell i (more may come: the exact
  // test decides).
  template <class Visit>
  void Walls(const TVENavMeshCell& cell, std::size_t i, int w, Visit visit) const {
    const std::uint64_t* own = FWalls + 6 * i;
    const int w2 = (w + 1) % 3;
    if (own[w] != kSpread && own[w2] != kSpread) {
      // Every point near either end lies in its bucket: the wall's own key.
      Find(own[3 + std::size_t(w)], visit);
      return;
    }
    if (!Finite(cell.Point(w)) || !Finite(cell.Point(w2))) return;
    std::uint64_t b1[8], b2[8];
    const int n1 = FGrid.BucketsNear(cell.Point(w), b1), n2 = FGrid.BucketsNear(cell.Point(w2), b2);
    for (int a = 0; a < n1; ++a)
      for (int b = 0; b < n2; ++b) Find(PairKey(b1[a], b2[b]), visit);
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  static constexpr std::uint64_t kCheckMask = 0xFFFFFFFF00000000ull;

  // The key of entry e (wall e % 3 of cell e / 3).
  std::uint64_t KeyOf(std::size_t e) const { return FWalls[6 * (e / 3) + 3 + e % 3]; }

  template <class Visit>
  void Find(std::uint64_t key, Visit& visit) const {
    const std::uint64_t check = key & kCheckMask;
    for (std::size_t s = key & FMask; FSlots[s] != kEmpty; s = (s + 1) & FMask)
      if ((FSlots[s] & kCheckMask) == check) visit(static_cast<std::int32_t>((FSlots[s] & 0xFFFFFFFFu) / 3));
  }

  TCornerGrid FGrid;
  std::uint64_t* FSlots;
  std::uint64_t* FWalls;
  std::size_t FMask = 0;
};

}  // namespace

void TVENavMesh::LinkCells() {
  // The result is that of trying every ordered pair of cells (X, Y) in list
  // order: X offers its empty walls 0, 1, 2 to Y, and the first that Y takes
  // is linked both ways. Y takes a wall only when two of its corners lie
  // within the tolerance of the wall's ends, so every other pair changes
  // nothing: X is offered, in list order, just the cells with a wall whose
  // ends lie in the buckets near the ends of one of X's empty walls.
  const std::int32_t n = Count();
  if (n < 2) return;
  const TWallBuckets buckets(FCells, FLinkTable, FLinkWalls);
  std::vector<std::int32_t> candidates;
  constexpr std::int32_t kAhead = 8;
  for (std::int32_t i = 0; i < std::min(n, kAhead); ++i) buckets.Prefetch(std::size_t(i));
  for (std::int32_t x = 0; x < n; ++x) {
    if (x + kAhead < n) buckets.Prefetch(std::size_t(x + kAhead));
    TVENavMeshCell& cell = *FCells[std::size_t(x)];
    if (cell.FLinks[0] && cell.FLinks[1] && cell.FLinks[2]) continue;
    candidates.clear();
    for (int w = 0; w < 3; ++w) {
      if (cell.FLinks[std::size_t(w)]) continue;
      buckets.Walls(cell, std::size_t(x), w, [&](std::int32_t y) {
        if (y != x) candidates.push_back(y);
      });
    }
    if (candidates.empty()) continue;
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (const std::int32_t y : candidates) {
      TVENavMeshCell* other = FCells[std::size_t(y)].get();
      for (int w = 0; w < 3; ++w) {
        if (cell.FLinks[std::size_t(w)]) continue;
        if (other->RequestLink(cell.FPoints[std::size_t(w)], cell.FPoints[std::size_t((w + 1) % 3)], &cell)) {
          cell.FLinks[std::size_t(w)] = other;
          break;
        }
      }
    }
  }
}

TGLVectorf3 TVENavMesh::GetRandomPoint() const {
  if (FCells.empty()) return {};
  auto index = static_cast<std::int32_t>(VERandom() * Count());
  index = std::min(index, Count() - 1);
  return FCells[std::size_t(index)]->GetRandomPoint();
}

TGLVectorf3 TVENavMesh::AdjustPositionForEntitySize(const TGLVectorf3& position, float radius) const {
  TGLVectorf3 result = position;
  const TVENavMeshCell* start = FindClosestCell(position);
  if (!start) return result;
  const TGLVectorf2 p = NavPoint2D(position);

  // Cells whose shared walls lie within the radius, in depth-first order.
  std::vector<const TVENavMeshCell*> gathered{start};
  std::unordered_set<const TVENavMeshCell*> seen{start};
  std::vector<std::pair<const TVENavMeshCell*, int>> stack{{start, 0}};
  while (!stack.empty()) {
    auto& [cell, wall] = stack.back();
    if (wall == 3) {
      stack.pop_back();
      continue;
    }
    const int i = wall++;
    const TVENavMeshCell* next = cell->Link(i);
    if (!next || seen.count(next) || cell->Wall(i).DistanceToPoint(p) > radius) continue;
    seen.insert(next);
    gathered.push_back(next);
    stack.emplace_back(next, 0);
  }

  std::vector<TVENavMeshLine2D> lines;
  for (const TVENavMeshCell* cell : gathered)
    for (int i = 0; i < 3; ++i)
      if (!cell->Link(i) && cell->Wall(i).DistanceToPoint(p) < radius)
        lines.emplace_back(cell->Wall(i).PointA(), cell->Wall(i).PointB());

  // Collinear pieces of one wall become one line.
  auto near2 = [](const TGLVectorf2& a, const TGLVectorf2& b) { return Vec2Distance(a, b) <= 0.001f; };
  for (std::int32_t l = static_cast<std::int32_t>(lines.size()) - 1; l >= 1; --l) {
    for (std::int32_t m = static_cast<std::int32_t>(lines.size()) - 1; m >= 0; --m) {
      if (l >= static_cast<std::int32_t>(lines.size())) break;
      if (m == l) continue;
      TVENavMeshLine2D& L = lines[std::size_t(l)];
      const TVENavMeshLine2D& M = lines[std::size_t(m)];
      if (Vec2Dot(L.Direction(), M.Direction()) < 0.99f) continue;
      if (near2(L.PointA(), M.PointB()))
        L.SetPointA(M.PointA());
      else if (near2(L.PointB(), M.PointA()))
        L.SetPointB(M.PointB());
      else
        continue;
      lines.erase(lines.begin() + m);
      if (m < l) --l;
    }
  }

  if (lines.size() >= 2) {
    // Each wall moved inward by the radius: their crossing lies at the radius from both.
    for (TVENavMeshLine2D& line : lines) line.Translate(Vec2Scale(line.Normal(), radius));
    TGLVectorf2 ip;
    const TVELineIntersect r = lines[0].Intersect(lines[1], ip);
    if (r != TVELineIntersect::liParallel && r != TVELineIntersect::liCoLinear) {
      result.x = ip.x;
      result.z = ip.y;
    }
  } else if (lines.size() == 1) {
    const TGLVectorf2 moved = Vec2Add(p, Vec2Scale(lines[0].Normal(), radius - lines[0].DistanceToPoint(p)));
    result.x = moved.x;
    result.z = moved.y;
  }
  return result;
}

TGLVectorf3 TVENavMesh::SnapPointToCell(const TVENavMeshCell& cell, float epsilon, TGLVectorf3& point) const {
  (void)epsilon;
  if (!cell.Contains(point)) {
    const TGLVectorf2 centre = NavPoint2D(cell.Center());
    const TVENavMeshCellClassify c = cell.ClassifyPathToCell(TVENavMeshLine2D(centre, NavPoint2D(point)), 0);
    if (c.Result == TVECellPathResult::prExitingCell) {
      const TGLVectorf2 inside = Vec2Add(centre, Vec2Scale(Vec2Sub(c.Intersection, centre), 0.9));
      point.x = inside.x;
      point.z = inside.y;
    } else if (c.Result == TVECellPathResult::prNoRelationship) {
      point.x = centre.x;
      point.z = centre.y;
    }
  }
  cell.ComputeHeightOnCell(point);
  return point;
}

TGLVectorf3 TVENavMesh::SnapPointToMesh(float epsilon, TGLVectorf3& point) const {
  if (const TVENavMeshCell* cell = FindClosestCell(point)) SnapPointToCell(*cell, epsilon, point);
  return point;
}

TVENavMeshCell* TVENavMesh::FindClosestCell(const TGLVectorf3& point) const {
  TVENavMeshCell* best = nullptr;
  float bestValue = kMaxSingle;
  const TGLVectorf2 p = NavPoint2D(point);
  for (const auto& cell : FCells) {
    if (!cell->Contains(p)) continue;
    const float d = std::fabs(cell->HeightOnCell(point) - point.y);
    if (d < bestValue) {
      bestValue = d;
      best = cell.get();
    }
  }
  if (best) return best;
  // Outside every cell (or only over cells without a height): the cell whose
  // boundary crossing, seen from its centre, lies nearest.
  for (const auto& cell : FCells) {
    const TVENavMeshCellClassify c = cell->ClassifyPathToCell(TVENavMeshLine2D(NavPoint2D(cell->Center()), p), 0);
    if (c.Result != TVECellPathResult::prExitingCell) continue;
    const float d = Vec3Distance(cell->PointOnCell(c.Intersection), point);
    if (d < bestValue) {
      bestValue = d;
      best = cell.get();
    }
  }
  return best;
}

namespace {

template <class ClassifyIn>
bool SightWalk(const TVENavMeshCell* startCell, const TGLVectorf3& startPos, const TGLVectorf3& endPos,
               std::int32_t cellCount, TVENavMeshDebugInfo* debugInfo, bool blockRevisit, ClassifyIn classify) {
  if (!startCell) return false;
  const TVENavMeshLine2D path(NavPoint2D(startPos), NavPoint2D(endPos));
  const TVENavMeshCell* cell = startCell;
  TVENavMeshCellClassify c = classify(*cell, path);
  std::int32_t crossed = 0;
  std::unordered_set<const TVENavMeshCell*> entered;
  if (blockRevisit) entered.insert(startCell);
  while (c.Result == TVECellPathResult::prExitingCell) {
    if (!c.Cell) {
      if (debugInfo) debugInfo->BlockedCell = crossed ? const_cast<TVENavMeshCell*>(cell) : nullptr;
      return false;
    }
    if (debugInfo) debugInfo->SightCells.push_back(c.Cell);
    cell = c.Cell;
    // A line along a shared wall could pass between two cells for ever.
    if (++crossed > cellCount) return false;
    if (blockRevisit && !entered.insert(cell).second) return false;
    c = classify(*cell, path);
  }
  if (debugInfo) debugInfo->EndCell = crossed ? const_cast<TVENavMeshCell*>(cell) : nullptr;
  return c.Result == TVECellPathResult::prEndingCell || crossed > 0;
}

}  // namespace

bool TVENavMesh::LineOfSightTest(const TVENavMeshCell* startCell, const TGLVectorf3& startPos, float epsilon,
                                 const TGLVectorf3& endPos, TVENavMeshDebugInfo* debugInfo) const {
  return SightWalk(startCell, startPos, endPos, Count(), debugInfo, false,
                   [epsilon](const TVENavMeshCell& cell, const TVENavMeshLine2D& path) {
                     return cell.ClassifyPathToCell(path, epsilon);
                   });
}

bool TVENavMesh::LineOfSightTestRadius(const TVENavMeshCell* startCell, const TGLVectorf3& startPos, float epsilon,
                                       float entityRadius, const TGLVectorf3& endPos,
                                       TVENavMeshDebugInfo* debugInfo) const {
  return SightWalk(startCell, startPos, endPos, Count(), debugInfo, true,
                   [epsilon, entityRadius](const TVENavMeshCell& cell, const TVENavMeshLine2D& path) {
                     return cell.ClassifyPathToCell(path, epsilon, entityRadius);
                   });
}

}  // namespace vesk
