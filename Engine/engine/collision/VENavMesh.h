#pragma once
// Navigation meshes: convex cells (triangles) where an entity may walk,
// linked across shared walls. Path finding works in the ground plane: a 2D
// point is (x, z) of a world point (y up), stored as (x, y) of a 2-vector;
// heights come from each cell's plane. A mesh is filled (Clear, AddFace or
// AddCell per triangle), linked once (LinkCells), then queried.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVENavMeshCell;
class TVENavMeshHeap;
class TVENavMeshWaypoint;

enum class TVELine2DPointSide : std::uint8_t { psOnLine, psLeft, psRight };
enum class TVELineIntersect : std::uint8_t {
  liCoLinear,
  liLinesIntersect,
  liSegmentsIntersect,
  liABisectsB,
  liBBisectsA,
  liParallel
};
enum class TVECellPathResult : std::uint8_t { prNoRelationship, prEndingCell, prExitingCell };

struct TVENavMeshCellClassify {
  TVECellPathResult Result = TVECellPathResult::prNoRelationship;
  std::int32_t Side = 0;
  TVENavMeshCell* Cell = nullptr;  // across wall Side; none at a border wall
  TGLVectorf2 Intersection{};
};

using TVENavMeshTriangle = std::array<TGLVectorf3, 3>;

// The life of a set of cells that die together: a mesh's cells (on Clear or
// with the mesh) or one cell made on its own. Its generation moves on when
// they die, and whoever holds a cell keeps the generation it saw, so a cell
// freed under a waypoint, node or heap reads as none, never as freed memory.
// Lives are recycled, never freed: a stale holder can always read one.
class TVENavMeshCellLife {
 public:
  constexpr TVENavMeshCellLife() = default;
  TVENavMeshCellLife(const TVENavMeshCellLife&) = delete;
  TVENavMeshCellLife& operator=(const TVENavMeshCellLife&) = delete;

  static TVENavMeshCellLife* Acquire();
  // Ends its cells and hands the life back for reuse.
  void Retire();
  void EndCells() { FGeneration.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t Generation() const { return FGeneration.load(std::memory_order_relaxed); }

  // What a holder of no cell reads.
  static const TVENavMeshCellLife None;

 private:
  std::atomic<std::uint64_t> FGeneration{0};
  TVENavMeshCellLife* FNextFree = nullptr;
};
inline constinit const TVENavMeshCellLife TVENavMeshCellLife::None{};

// A cell or a mesh held by something that may outlive it (a waypoint, node,
// heap, path, path finder or agent): it reads as the object while the life
// the object was held under lives on, and as none after. A cell is held
// under its cells' life, a mesh under its own, which ends only with the mesh
// (not when its cells go).
template <class T>
class TVENavMeshLifeRef {
 public:
  TVENavMeshLifeRef() = default;
  TVENavMeshLifeRef(T* object) { *this = object; }  // NOLINT: held as a pointer is
  TVENavMeshLifeRef& operator=(T* object) {
    FObject = object;
    FLife = object ? object->HolderLife() : &TVENavMeshCellLife::None;
    FGeneration = FLife->Generation();
    return *this;
  }

  T* Get() const { return FLife->Generation() == FGeneration ? FObject : nullptr; }
  operator T*() const { return Get(); }  // NOLINT: read as a pointer is
  T* operator->() const { return Get(); }

 private:
  T* FObject = nullptr;
  const TVENavMeshCellLife* FLife = &TVENavMeshCellLife::None;
  std::uint64_t FGeneration = 0;
};
class TVENavMesh;
using TVENavMeshCellRef = TVENavMeshLifeRef<TVENavMeshCell>;
using TVENavMeshRef = TVENavMeshLifeRef<TVENavMesh>;

// (x, z) of a world point.
constexpr TGLVectorf2 NavPoint2D(const TGLVectorf3& p) { return {p.x, p.z}; }

// A directed 2D segment A->B. Positive cross values lie on its left.
class TVENavMeshLine2D {
 public:
  TVENavMeshLine2D() = default;
  TVENavMeshLine2D(const TGLVectorf2& pointA, const TGLVectorf2& pointB) : FPointA(pointA), FPointB(pointB) {}

  // The cross value of c against a->b is greater than 0.
  static bool IsLeft(const TGLVectorf2& a, const TGLVectorf2& b, const TGLVectorf2& c);

  const TGLVectorf2& PointA() const { return FPointA; }
  const TGLVectorf2& PointB() const { return FPointB; }
  void SetPointA(const TGLVectorf2& p) {
    FPointA = p;
    FNormalValid = false;
  }
  void SetPointB(const TGLVectorf2& p) {
    FPointB = p;
    FNormalValid = false;
  }
  // Moves both points; the normal stays.
  void Translate(const TGLVectorf2& delta);

  float Cross(const TGLVectorf2& p) const;
  float SignedDistance(const TGLVectorf2& point) const;
  TVELine2DPointSide GetSide(const TGLVectorf2& c, float epsilon) const;
  // Against the line moved by Normal * normalMove.
  TVELine2DPointSide GetSide(const TGLVectorf2& c, float epsilon, float normalMove) const;
  // The intersection point is written unless the lines are parallel or collinear.
  TVELineIntersect Intersect(const TVENavMeshLine2D& other, TGLVectorf2& intersectionPoint) const;
  TVELineIntersect Intersect(const TVENavMeshLine2D& other, float normalMove, float otherNormalMove,
                             TGLVectorf2& intersectionPoint) const;
  float DistanceToPoint(const TGLVectorf2& point) const;

  float Length() const { return Vec2Distance(FPointA, FPointB); }
  TGLVectorf2 Direction() const { return Vec2Normalize(Vec2Sub(FPointB, FPointA)); }
  // (d.y, -d.x) of the direction d: for a cell wall it points into the cell.
  const TGLVectorf2& Normal() const;

 private:
  TVENavMeshLine2D Moved(float normalMove) const;

  TGLVectorf2 FPointA{}, FPointB{};
  mutable TGLVectorf2 FNormal{};
  mutable bool FNormalValid = false;
};

// What a search or a sight test did, for drawing and tests. Its cells are
// plain pointers: read them before the mesh changes.
class TVENavMeshDebugInfo {
 public:
  void Clear();

  std::vector<TGLVectorf3> CrossingPoints;     // wall crossings while a path was built
  std::vector<TVENavMeshCell*> PathCells;      // the cells the path passes
  std::vector<TVENavMeshCell*> SightCells;     // the cells a sight test passed
  TVENavMeshWaypoint* FirstNotVisible = nullptr;
  TVENavMeshWaypoint* LastTested = nullptr;
  TVENavMeshCell* BlockedCell = nullptr;       // where a sight test met a border wall
  TVENavMeshCell* EndCell = nullptr;           // where the last sight test ended
};

// One triangle of a mesh. Corners are kept so that the interior lies on the
// right of every wall (wall 0 = A->B, 1 = B->C, 2 = C->A) and each wall's
// normal points into the cell. A cell made on its own has a life of its
// own; a mesh's cells share the mesh's.
class TVENavMeshCell {
 public:
  TVENavMeshCell() : FOwnsLife(true), FLife(TVENavMeshCellLife::Acquire()) {}
  TVENavMeshCell(const TGLVectorf3& pointA, const TGLVectorf3& pointB, const TGLVectorf3& pointC) : TVENavMeshCell() {
    Initialize(pointA, pointB, pointC);
  }
  TVENavMeshCell(const TVENavMeshCell&) = delete;
  TVENavMeshCell& operator=(const TVENavMeshCell&) = delete;
  // Scripts may hold the cell and its walls.
  ~TVENavMeshCell() {
    VEForgetHostObject(this);
    for (const TVENavMeshLine2D& wall : FWalls) VEForgetHostObject(&wall);
    if (FOwnsLife) FLife->Retire();
  }

  void Initialize(const TGLVectorf3& pointA, const TGLVectorf3& pointB, const TGLVectorf3& pointC);
  static bool IsLeft(const TGLVectorf3& a, const TGLVectorf3& b, const TGLVectorf3& c);

  float HeightOnCell(const TGLVectorf3& point) const;
  void ComputeHeightOnCell(TGLVectorf3& point) const { point.y = HeightOnCell(point); }
  // Points on a wall count as inside.
  bool Contains(const TGLVectorf2& point) const;
  bool Contains(const TGLVectorf3& point) const { return Contains(NavPoint2D(point)); }
  TVENavMeshCellClassify ClassifyPathToCell(const TVENavMeshLine2D& motionPath, float epsilon) const;
  // Against walls moved along their normals (into the cell for a positive move).
  TVENavMeshCellClassify ClassifyPathToCell(const TVENavMeshLine2D& motionPath, float epsilon,
                                            float normalMove) const;
  TGLVectorf3 GetRandomPoint() const;

  const TGLVectorf3& Point(int i) const { return FPoints[static_cast<std::size_t>(i)]; }
  const TGLVectorf2& Point2D(int i) const { return FPoints2D[static_cast<std::size_t>(i)]; }
  const TVENavMeshLine2D& Wall(int i) const { return FWalls[static_cast<std::size_t>(i)]; }
  TVENavMeshCell* Link(int i) const { return FLinks[static_cast<std::size_t>(i)]; }
  const TGLVectorf4& Plane() const { return FPlane; }
  const TGLVectorf3& Center() const { return FCenter; }
  const TGLVectorf3& WallMidpoint(int i) const { return FWallMidpoints[static_cast<std::size_t>(i)]; }
  float WallDistance(int i) const { return FWallDistances[static_cast<std::size_t>(i)]; }

  // The wall whose link is the neighbour; -1 for none.
  int WallIndexTo(const TVENavMeshCell* neighbour) const;
  const TVENavMeshLine2D* WallTo(const TVENavMeshCell* neighbour) const;
  TGLVectorf3 PointOnCell(const TGLVectorf2& point) const;

  // Search state, told apart between searches by the session id.
  std::int32_t SessionId() const { return FSessionId; }
  void SetSessionId(std::int32_t id) { FSessionId = id; }
  float ArrivalCost() const { return FArrivalCost; }
  float Heuristic() const { return FHeuristic; }
  float TotalCost() const { return FArrivalCost + FHeuristic; }
  std::int32_t ArrivalWall() const { return FArrivalWall; }
  bool IsOpen() const { return FOpen; }
  // One search step into this cell from the caller (none where the search starts).
  bool QueryForPath(TVENavMeshHeap& heap, const TVENavMeshCell* caller, float arrivalCost);
  // Closes the cell and offers each linked neighbour the way through it.
  bool ProcessCell(TVENavMeshHeap& heap);

 private:
  friend class TVENavMesh;
  friend class TVENavMeshHeap;
  template <class>
  friend class TVENavMeshLifeRef;
  TVENavMeshCell(TVENavMeshCellLife* meshLife, const TGLVectorf3& pointA, const TGLVectorf3& pointB,
                 const TGLVectorf3& pointC)
      : FLife(meshLife) {
    Initialize(pointA, pointB, pointC);
  }
  // Takes the wall (p1, p2) of another cell when both are corners of this
  // one; links the matching wall to it.
  bool RequestLink(const TGLVectorf3& p1, const TGLVectorf3& p2, TVENavMeshCell* caller);
  void SetArrivalWall(const TVENavMeshCell* caller);
  const TVENavMeshCellLife* HolderLife() const { return FLife; }

  // A search reads the first cache line of every cell it reaches (the links,
  // the state, the crossing costs), then the centre; the point tests read
  // the 2D corners and the plane. The rest is read per path or per query.
  std::array<TVENavMeshCell*, 3> FLinks{};
  const void* FNode = nullptr;  // its entry in the open list of its session
  std::int32_t FSessionId = 0;
  float FArrivalCost = 0;
  float FHeuristic = 0;
  std::int32_t FArrivalWall = 0;
  bool FOpen = false;
  bool FOwnsLife = false;
  std::array<float, 3> FWallDistances{};
  TGLVectorf3 FCenter{};
  std::array<TGLVectorf2, 3> FPoints2D{};
  // Read with the centre when a search files the cell.
  TVENavMeshCellLife* FLife;
  TGLVectorf4 FPlane{};
  std::array<TGLVectorf3, 3> FPoints{};
  std::array<TVENavMeshLine2D, 3> FWalls{};
  std::array<TGLVectorf3, 3> FWallMidpoints{};
};

class TVENavMesh {
 public:
  TVENavMesh() : FLife(TVENavMeshCellLife::Acquire()), FOwnLife(TVENavMeshCellLife::Acquire()) {}
  ~TVENavMesh();
  TVENavMesh(const TVENavMesh&) = delete;
  TVENavMesh& operator=(const TVENavMesh&) = delete;

  void Clear();
  TVENavMeshCell* AddCell(const TGLVectorf3& pointA, const TGLVectorf3& pointB, const TGLVectorf3& pointC);
  // Ignores degenerate triangles (two corners equal within 1e-6) and corners
  // that are not finite: meshes come from level geometry and scripts.
  TVENavMeshCell* AddFace(const TGLVectorf3& vertA, const TGLVectorf3& vertB, const TGLVectorf3& vertC);
  // Links cells that share a wall (corners within 0.001); links already set stay.
  void LinkCells();

  // The zero vector for a mesh without cells.
  TGLVectorf3 GetRandomPoint() const;
  TGLVectorf3 AdjustPositionForEntitySize(const TGLVectorf3& position, float radius) const;
  TGLVectorf3 SnapPointToCell(const TVENavMeshCell& cell, float epsilon, TGLVectorf3& point) const;
  // With no cell at all the point stays as it is.
  TGLVectorf3 SnapPointToMesh(float epsilon, TGLVectorf3& point) const;
  TVENavMeshCell* FindClosestCell(const TGLVectorf3& point) const;

  TVENavMeshCell* Cells(std::int32_t index) const { return FCells[static_cast<std::size_t>(index)].get(); }
  std::int32_t Count() const { return static_cast<std::int32_t>(FCells.size()); }

  std::int32_t NextSession() { return ++FSession; }
  bool LineOfSightTest(const TVENavMeshCell* startCell, const TGLVectorf3& startPos, float epsilon,
                       const TGLVectorf3& endPos, TVENavMeshDebugInfo* debugInfo = nullptr) const;
  // Walls moved inward by the entity's radius; entering a cell twice blocks.
  bool LineOfSightTestRadius(const TVENavMeshCell* startCell, const TGLVectorf3& startPos, float epsilon,
                             float entityRadius, const TGLVectorf3& endPos,
                             TVENavMeshDebugInfo* debugInfo = nullptr) const;

 private:
  template <class>
  friend class TVENavMeshLifeRef;
  const TVENavMeshCellLife* HolderLife() const { return FOwnLife; }

  std::vector<std::unique_ptr<TVENavMeshCell>> FCells;
  TVENavMeshCellLife* FLife;  // of every cell in FCells
  TVENavMeshCellLife* FOwnLife;  // of the mesh itself, for paths and finders that outlive it
  std::vector<std::uint64_t> FLinkTable;  // LinkCells' hash of walls, kept for the next call
  std::vector<std::uint64_t> FLinkWalls;  // LinkCells' corner buckets and wall keys, kept likewise
  std::int32_t FSession = 0;
};

}  // namespace vesk
