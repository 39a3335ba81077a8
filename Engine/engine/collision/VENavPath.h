#pragma once
// Path finding on a navigation mesh: an A* search over the cells (from the
// goal towards the start, open list in a binary heap, search state in the
// cells told apart by session id), the waypoint path it leaves, string
// pulling through the crossed walls (the funnel), removal of waypoints by line
// of sight, and an agent that steps along a path. Waypoints, nodes and heaps
// read a cell freed under them (the mesh cleared, rebuilt or freed) as none;
// paths, path finders and agents read a freed mesh as none, and then act as
// ones made without a mesh.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "Engine/engine/collision/VEMinMaxHeap.h"
#include "Engine/engine/collision/VENavMesh.h"

namespace vesk {

class TVENavMeshNode {
 public:
  TVENavMeshNode() = default;
  TVENavMeshNode(TVENavMeshCell* cell, float cost) : Cell(cell), Cost(cost) {}
  // -1, 0 or 1 by cost alone.
  int CompareTo(const TVENavMeshNode& node) const { return Cost < node.Cost ? -1 : (Cost == node.Cost ? 0 : 1); }

  TVENavMeshCellRef Cell;
  float Cost = 0;
};

// The search's open list; owns its nodes, which it keeps in a pool of its
// own and hands out by value. A node keeps its cell plainly, with the index
// of the cell's life among the few the list has seen, so that it stays as
// small as a pointer and a cost.
class TVENavMeshHeap {
 public:
  TVENavMeshHeap();
  ~TVENavMeshHeap();
  TVENavMeshHeap(const TVENavMeshHeap&) = delete;
  TVENavMeshHeap& operator=(const TVENavMeshHeap&) = delete;

  void Clear();
  void Initialize(std::int32_t sessionId, const TGLVectorf3& goal);
  void AddCell(TVENavMeshCell* cell);
  // The cell's node takes its new total cost; nothing without a node.
  void AdjustCell(const TVENavMeshCell* cell);
  // Takes the cheapest node out; a node without a cell when empty or when
  // its cell was freed.
  TVENavMeshNode Top();
  // Top's cell alone.
  TVENavMeshCell* TopCell();

  bool IsEmpty() const { return FNodes.IsEmpty(); }
  std::int32_t Count() const { return FNodes.Count(); }
  TVENavMeshNode Node(std::int32_t index) const;
  std::int32_t SessionId() const { return FSessionId; }
  const TGLVectorf3& Goal() const { return FGoal; }

 private:
  // Compares the nodes' costs directly (no compare event per step).
  class TNodeList : public TVEMinHeapList {
   public:
    TNodeList();
    int Compare(std::int32_t indexA, std::int32_t indexB) override;
    std::int32_t IndexOfItem(const void* item) const;

   protected:
    void SiftDown(std::int32_t index, std::int32_t count) override;
    std::int32_t SiftUp(std::int32_t index) override;
  };
  // Takes the cheapest node out: its live cell (none when empty or freed) and its cost.
  TVENavMeshCell* PopTop(float& cost);
  struct TEntry {
    TVENavMeshCell* Cell = nullptr;
    float Cost = 0;
    std::uint32_t Life = 0;  // in FLives
  };
  struct TLifeSeen {
    const TVENavMeshCellLife* Life;
    std::uint64_t Generation;
  };
  TEntry* NewNode(TVENavMeshCell* cell, float cost);
  // A search files the cells of one mesh: the last life seen is the one.
  std::uint32_t LifeOf(const TVENavMeshCell& cell) {
    const TVENavMeshCellLife* life = cell.FLife;
    if (!FLives.empty() && FLives.back().Life == life && FLives.back().Generation == life->Generation())
      return static_cast<std::uint32_t>(FLives.size() - 1);
    return OtherLifeOf(*life);
  }
  std::uint32_t OtherLifeOf(const TVENavMeshCellLife& life);
  TVENavMeshCell* LiveCell(const TEntry& entry) const {
    const TLifeSeen& seen = FLives[entry.Life];
    return seen.Life->Generation() == seen.Generation ? entry.Cell : nullptr;
  }

  TNodeList FNodes;
  std::deque<TEntry> FPool;  // stable addresses
  std::vector<TEntry*> FFree;
  std::vector<TLifeSeen> FLives;  // of the cells filed since Clear
  std::int32_t FSessionId = 0;
  TGLVectorf3 FGoal{};
};

class TVENavMeshWaypoint {
 public:
  TVENavMeshWaypoint() = default;
  TVENavMeshWaypoint(const TGLVectorf3& position, TVENavMeshCell* cell) : Position(position), Cell(cell) {}
  TVENavMeshWaypoint(const TVENavMeshWaypoint&) = delete;
  TVENavMeshWaypoint& operator=(const TVENavMeshWaypoint&) = delete;
  ~TVENavMeshWaypoint() { VEForgetHostObject(this); }

  TGLVectorf3 Position{};
  TVENavMeshCellRef Cell;  // not owned
};

// A list of waypoints from StartPoint to EndPoint. The path owns every
// waypoint; StartPoint and EndPoint are held apart from the list's others.
class TVENavMeshPath {
 public:
  TVENavMeshPath();
  TVENavMeshPath(TVENavMesh* parent, const TGLVectorf3& startPoint, TVENavMeshCell* startCell,
                 const TGLVectorf3& endPoint, TVENavMeshCell* endCell);
  ~TVENavMeshPath();
  TVENavMeshPath(const TVENavMeshPath&) = delete;
  TVENavMeshPath& operator=(const TVENavMeshPath&) = delete;

  // Leaves the list holding the new start waypoint.
  void Initialize(TVENavMesh* parent, const TGLVectorf3& startPoint, TVENavMeshCell* startCell,
                  const TGLVectorf3& endPoint, TVENavMeshCell* endCell);
  void Clear();
  TVENavMeshWaypoint* Add(const TGLVectorf3& point, TVENavMeshCell* cell);
  // Appends the end waypoint unless it is last already.
  void FinishPath();
  // Takes a waypoint out of the list and frees it (never the start or end object).
  void Delete(std::int32_t index);

  TVENavMeshWaypoint* FurthestVisibleWayPoint(TVENavMeshWaypoint* vantagePoint, float epsilon,
                                              TVENavMeshDebugInfo* debugInfo = nullptr) const;
  TVENavMeshWaypoint* FurthestVisibleWayPoint(TVENavMeshWaypoint* vantagePoint, float epsilon, float entityRadius,
                                              TVENavMeshDebugInfo* debugInfo) const;
  static bool IsLeft(const TGLVectorf3& a, const TGLVectorf3& b, const TGLVectorf3& c) {
    return TVENavMeshCell::IsLeft(a, b, c);
  }

  TVENavMeshWaypoint* First() const { return FList.empty() ? nullptr : FList.front(); }
  TVENavMeshWaypoint* Last() const { return FList.empty() ? nullptr : FList.back(); }
  // ERangeError "List index out of bounds (i)" outside the list.
  TVENavMeshWaypoint* Waypoint(std::int32_t index) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(FList.size()); }
  std::int32_t IndexOf(const TVENavMeshWaypoint* waypoint) const;
  TVENavMesh* Owner() const { return FOwner.Get(); }
  TVENavMeshWaypoint* StartPoint() const { return FStartPoint.get(); }
  TVENavMeshWaypoint* EndPoint() const { return FEndPoint.get(); }

 private:
  template <class Sight>
  TVENavMeshWaypoint* Furthest(TVENavMeshWaypoint* vantage, TVENavMeshDebugInfo* debugInfo, Sight sight) const;
  bool IsOwnEnd(const TVENavMeshWaypoint* w) const { return w == FStartPoint.get() || w == FEndPoint.get(); }

  TVENavMeshRef FOwner;
  std::unique_ptr<TVENavMeshWaypoint> FStartPoint;
  std::unique_ptr<TVENavMeshWaypoint> FEndPoint;
  std::vector<TVENavMeshWaypoint*> FList;
};

// String pulling through the walls a path crosses.
class TVENavMeshFunnel {
 public:
  struct Portal {
    TGLVectorf2 Point{};
    TVENavMeshCell* Cell = nullptr;
  };
  // 0 start, 1 end, 2 the left point became the apex, 3 the right point.
  struct Apex {
    TGLVectorf2 Point{};
    std::int32_t Kind = 0;
    TVENavMeshCell* Cell = nullptr;
  };

  // A new path through the apexes, or the path itself when it has two
  // waypoints or fewer. width > 0 keeps the corners that far from blocked walls.
  static std::unique_ptr<TVENavMeshPath> Apply(std::unique_ptr<TVENavMeshPath> path, float width);
  // The portal points (left at even, right at odd positions) and the apexes.
  static std::vector<Portal> Portals(const TVENavMeshPath& path);
  static void MovePortalsOffCorners(std::vector<Portal>& portals, float width);
  static std::vector<Apex> Pull(const std::vector<Portal>& portals);
};

class TVENavMeshPathFinder {
 public:
  explicit TVENavMeshPathFinder(TVENavMesh* navMesh);
  ~TVENavMeshPathFinder();
  TVENavMeshPathFinder(const TVENavMeshPathFinder&) = delete;
  TVENavMeshPathFinder& operator=(const TVENavMeshPathFinder&) = delete;

  void Clear();
  // With no cell near, Position and the current cell stay as they are.
  TGLVectorf3 Warp(const TGLVectorf3& newPos, float epsilon);
  TGLVectorf3 WarpInside(float epsilon, TGLVectorf3& position) const;
  bool ComputePath(const TGLVectorf3& goal, TVENavMeshDebugInfo* debugInfo = nullptr);
  // ERangeError at the last waypoint.
  void GotoNextWaypoint();
  void AdjustWaypoints(float radius);
  void OptimizePath(float entityRadius);

  bool IsAtGoalWaypoint() const { return FNextWaypoint && FNextWaypoint == FPath->Last(); }
  TVENavMeshWaypoint* NextWaypoint() const { return FNextWaypoint; }
  // Without a next waypoint: the zero vector and 0.
  TGLVectorf3 WaypointPosition() const;
  TGLVectorf3 DirectionToWaypoint() const;
  float DistanceToWaypoint() const;
  TVENavMeshPath* Path() const { return FPath.get(); }
  TVENavMesh* NavMesh() const { return FNavMesh.Get(); }
  TVENavMeshCell* CurrentCell() const { return FCurrentCell.Get(); }
  TVENavMeshCell* GoalCell() const { return FGoalCell.Get(); }
  const TGLVectorf3& Goal() const { return FGoal; }
  std::int32_t SessionId() const { return FSessionId; }

  const TGLVectorf3& Position() const { return FPosition; }
  void SetPosition(const TGLVectorf3& value) {
    FPosition = value;
    FPosition2D = NavPoint2D(value);
  }
  float EntityRadius = 0;
  bool AutoOptimize = true;

 private:
  TGLVectorf3 CrossingPoint(const TVENavMeshCell& cell, int wall, const TGLVectorf2& previous) const;

  TVENavMeshRef FNavMesh;
  std::unique_ptr<TVENavMeshPath> FPath;
  std::unique_ptr<TVENavMeshHeap> FHeap;
  TGLVectorf3 FPosition{};
  TGLVectorf2 FPosition2D{};
  TVENavMeshCellRef FCurrentCell;
  TGLVectorf3 FGoal{};
  TGLVectorf2 FGoal2D{};
  TVENavMeshCellRef FGoalCell;
  TVENavMeshWaypoint* FNextWaypoint = nullptr;
  std::int32_t FSessionId = 0;
};

class TVENavMeshAgent {
 public:
  explicit TVENavMeshAgent(TVENavMesh* navMesh);

  bool ComputePath(const TGLVectorf3& target);
  void StartNavigation() { FIndex = HasPath() ? 1 : -1; }
  TGLVectorf3 Move(const TGLVectorf3& delta);
  TGLVectorf3 Move(const TGLVectorf3& delta, float arrivalEpsilon);
  // False once the last waypoint is reached or when not navigating.
  bool Update(const TGLVectorf3& newPosition, float arrivalEpsilon);

  TGLVectorf3 WaypointDirection() const;
  TVENavMeshWaypoint* CurrentWaypoint() const { return IsActive() ? FPathFinder->Path()->Waypoint(FIndex) : nullptr; }
  TVENavMesh* NavMesh() const { return FNavMesh.Get(); }
  TVENavMeshPathFinder* PathFinder() const { return FPathFinder.get(); }
  bool IsActive() const { return FIndex >= 0 && FIndex < FPathFinder->Path()->Count(); }
  bool HasPath() const { return FPathFinder->Path()->Count() > 1; }
  std::int32_t WaypointIndex() const { return FIndex; }
  const TGLVectorf3& TargetPosition() const { return FTargetPosition; }

  TGLVectorf3 Direction{0, 0, -1};
  float EntityRadius = 0;
  TGLVectorf3 Position{};

 private:
  TVENavMeshRef FNavMesh;
  std::unique_ptr<TVENavMeshPathFinder> FPathFinder;
  TGLVectorf3 FTargetPosition{};
  std::int32_t FIndex = -1;
};

}  // namespace vesk
