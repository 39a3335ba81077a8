/*
 * Finds and follows paths across the cells of a navigation mesh. The path finder's ComputePath
 * runs an A* search from the goal cell back to the start cell. Each cell keeps its own search
 * state, marked with a session id, and a heap of pooled nodes serves as the open list. The walk
 * then follows arrival walls from the start to build a waypoint path. The funnel pulls that path
 * tight through the walls it crosses, optionally keeping corners off blocked walls, and
 * OptimizePath can drop waypoints by line of sight. The agent keeps an index into the finished
 * path and advances it as new positions are reported.
 */
#include "Engine/engine/collision/VENavPath.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "Engine/foundation/util/VEException.h"

namespace vesk {

// ---- search steps of a cell

void TVENavMeshCell::SetArrivalWall(const TVENavMeshCell* caller) {
  // WallIndexTo gives a negative index when the caller is not a neighbour; then the previous
  // arrival wall is kept.
  const int wall = WallIndexTo(caller);
  if (wall >= 0) FArrivalWall = wall;
}

bool TVENavMeshCell::QueryForPath(TVENavMeshHeap& heap, const TVENavMeshCell* caller, float arrivalCost) {
  // A session id that differs from the heap's means the fields are left over from an earlier
  // search, so they are reset here rather than in a pass over every cell.
  if (FSessionId != heap.SessionId()) {
    FSessionId = heap.SessionId();
    if (caller) {
      FOpen = true;
      // Summed in double and then squared: a caller centre 3 away and a goal 4 away give 7, so the
      // heuristic is 49.
      const double sum = double(Vec3Distance(caller->Center(), FCenter)) + Vec3Distance(heap.Goal(), FCenter);
      FHeuristic = static_cast<float>(sum * sum);
      FArrivalCost = arrivalCost;
      SetArrivalWall(caller);
    } else {
      // Only the seed cell comes without a caller; it is filed closed with zero costs, so no later
      // offer can re-cost it.
      FOpen = false;
      FArrivalCost = 0;
      FHeuristic = 0;
      FArrivalWall = 0;
    }
    // Both branches file the cell, so the seed is also popped and expanded once like any other
    // cell.
    heap.AddCell(this);
    return true;
  }
  // FHeuristic is on both sides, so this compares arrival costs alone; an open cell is re-costed
  // only when offered a cheaper arrival.
  if (FOpen && caller && arrivalCost + FHeuristic < FArrivalCost + FHeuristic) {
    FArrivalCost = arrivalCost;
    SetArrivalWall(caller);
    heap.AdjustCell(this);
    return true;
  }
  return false;
}

bool TVENavMeshCell::ProcessCell(TVENavMeshHeap& heap) {
  // A cell not filed in the current session holds stale costs and is not expanded.
  if (FSessionId != heap.SessionId()) return false;
  // Closing before offering the neighbours makes any later offer back to this cell fail the FOpen
  // test in QueryForPath.
  FOpen = false;
  // The step cost is read from FWallDistances at |i - FArrivalWall|; arriving through wall 0 and
  // leaving through link 2 uses entry 2.
  for (int i = 0; i < 3; ++i)
    if (TVENavMeshCell* next = FLinks[std::size_t(i)])
      next->QueryForPath(heap, this, FArrivalCost + FWallDistances[std::size_t(std::abs(i - FArrivalWall))]);
  return true;
}

// ---- open list

namespace {
// -1, 0 or 1 by cost alone, as TVENavMeshNode::CompareTo.
template <class Entry>
int CompareCost(const void* a, const void* b) {
  const float ca = static_cast<const Entry*>(a)->Cost, cb = static_cast<const Entry*>(b)->Cost;
  return ca < cb ? -1 : (ca == cb ? 0 : 1);
}
template <class Entry>
struct TNodeCostOrder {
  const std::vector<void*>& Items;
  int operator()(std::int32_t a, std::int32_t b) const {
    return CompareCost<Entry>(Items[std::size_t(a)], Items[std::size_t(b)]);
  }
};
}  // namespace

// The base class gets a compare callback as well, but the overrides below compare costs directly.
TVENavMeshHeap::TNodeList::TNodeList()
    : TVEMinHeapList([](TVEAbstractHeap*, void* a, void* b, int& result) { result = CompareCost<TEntry>(a, b); }) {}

int TVENavMeshHeap::TNodeList::Compare(std::int32_t indexA, std::int32_t indexB) {
  return CompareCost<TEntry>(GetItem(indexA), GetItem(indexB));
}

void TVENavMeshHeap::TNodeList::SiftDown(std::int32_t index, std::int32_t count) {
  SiftDownBy(index, count, TNodeCostOrder<TEntry>{Items()});
}

std::int32_t TVENavMeshHeap::TNodeList::SiftUp(std::int32_t index) {
  return SiftUpBy(index, TNodeCostOrder<TEntry>{Items()});
}

// A linear scan by pointer identity, so AdjustCell costs O(n) in the open list's size.
std::int32_t TVENavMeshHeap::TNodeList::IndexOfItem(const void* item) const {
  const auto it = std::find(Items().begin(), Items().end(), item);
  return it == Items().end() ? -1 : static_cast<std::int32_t>(it - Items().begin());
}

TVENavMeshHeap::TVENavMeshHeap() = default;

TVENavMeshHeap::~TVENavMeshHeap() { VEForgetHostObject(this); }

void TVENavMeshHeap::Clear() {
  // Nodes still in the list go back to the free pool for reuse; popped nodes were returned by
  // PopTop already. FLives is emptied, so life indices start again from 0.
  for (std::int32_t i = 0; i < FNodes.Count(); ++i) FFree.push_back(static_cast<TEntry*>(FNodes.GetItem(i)));
  FNodes.Clear();
  FLives.clear();
}

void TVENavMeshHeap::Initialize(std::int32_t sessionId, const TGLVectorf3& goal) {
  Clear();
  FSessionId = sessionId;
  FGoal = goal;
}

// Searches from the newest entry back and appends when nothing matches. A life seen again under a
// new generation gets a fresh entry, so older entries keep the old generation and LiveCell reports
// their cells as gone.
std::uint32_t TVENavMeshHeap::OtherLifeOf(const TVENavMeshCellLife& life) {
  const std::uint64_t generation = life.Generation();
  for (std::size_t i = FLives.size(); i-- > 0;)
    if (FLives[i].Life == &life && FLives[i].Generation == generation) return static_cast<std::uint32_t>(i);
  FLives.push_back({&life, generation});
  return static_cast<std::uint32_t>(FLives.size() - 1);
}

TVENavMeshHeap::TEntry* TVENavMeshHeap::NewNode(TVENavMeshCell* cell, float cost) {
  TEntry* node;
  if (FFree.empty()) {
    // A deque keeps the addresses of earlier elements on emplace_back, which the raw pointers in
    // FFree and FNodes depend on.
    node = &FPool.emplace_back();
  } else {
    node = FFree.back();
    FFree.pop_back();
  }
  *node = {cell, cost, LifeOf(*cell)};
  return node;
}

void TVENavMeshHeap::AddCell(TVENavMeshCell* cell) {
  // The cell keeps a pointer to its node so that AdjustCell can find it later without a search by
  // cell.
  TEntry* node = NewNode(cell, cell->TotalCost());
  cell->FNode = node;
  FNodes.Push(node);
}

TVENavMeshNode TVENavMeshHeap::Node(std::int32_t index) const {
  const auto& node = *static_cast<const TEntry*>(FNodes.GetItem(index));
  return {LiveCell(node), node.Cost};
}

void TVENavMeshHeap::AdjustCell(const TVENavMeshCell* cell) {
  // The cell remembers its node, which may belong to another heap or be gone
  // (another search): it is looked at only once found in this list.
  auto* node = static_cast<TEntry*>(const_cast<void*>(cell->FNode));
  // The remembered pointer is dereferenced only after it is found in this list, and the life check
  // then rejects a recycled node that names another cell.
  const std::int32_t i = node ? FNodes.IndexOfItem(node) : -1;
  if (i < 0 || LiveCell(*node) != cell) return;
  // Only this key changed: moving it restores the order (equal costs keep
  // no particular order either way).
  node->Cost = cell->TotalCost();
  // Update repositions the entry at index i after its key has changed.
  FNodes.Update(i);
}

TVENavMeshNode TVENavMeshHeap::Top() {
  float cost = 0;
  TVENavMeshCell* const cell = PopTop(cost);
  return {cell, cost};
}

TVENavMeshCell* TVENavMeshHeap::TopCell() {
  float cost = 0;
  return PopTop(cost);
}

TVENavMeshCell* TVENavMeshHeap::PopTop(float& cost) {
  // PopTop on the base list yields null when the list is empty.
  auto* node = static_cast<TEntry*>(FNodes.PopTop());
  if (!node) return nullptr;
  // The node is put back in the pool at once; its fields are still read below because nothing
  // takes from the pool in between.
  FFree.push_back(node);
  TVENavMeshCell* const cell = LiveCell(*node);
  cost = node->Cost;
  // Cleared so a recycled node no longer names its last cell.
  node->Cell = nullptr;
  return cell;
}

// ---- path

TVENavMeshPath::TVENavMeshPath() = default;

TVENavMeshPath::TVENavMeshPath(TVENavMesh* parent, const TGLVectorf3& startPoint, TVENavMeshCell* startCell,
                               const TGLVectorf3& endPoint, TVENavMeshCell* endCell) {
  Initialize(parent, startPoint, startCell, endPoint, endCell);
}

TVENavMeshPath::~TVENavMeshPath() {
  VEForgetHostObject(this);
  // The start and end waypoints are owned by the unique_ptrs and freed by them, not by this loop.
  for (TVENavMeshWaypoint* w : FList)
    if (!IsOwnEnd(w)) delete w;
}

void TVENavMeshPath::Initialize(TVENavMesh* parent, const TGLVectorf3& startPoint, TVENavMeshCell* startCell,
                                const TGLVectorf3& endPoint, TVENavMeshCell* endCell) {
  // Clear runs first, while the old start and end still mark which list entries must not be
  // deleted; replacing the unique_ptrs below then frees the old ends.
  Clear();
  // Clear has just put the old start back in the list, and that object is about to be freed.
  FList.clear();
  FStartPoint = std::make_unique<TVENavMeshWaypoint>(startPoint, startCell);
  FEndPoint = std::make_unique<TVENavMeshWaypoint>(endPoint, endCell);
  FOwner = parent;
  FList.push_back(FStartPoint.get());
}

void TVENavMeshPath::Clear() {
  for (TVENavMeshWaypoint* w : FList)
    if (!IsOwnEnd(w)) delete w;
  FList.clear();
  // The list is left holding only the start waypoint, or nothing before the first Initialize.
  if (FStartPoint) FList.push_back(FStartPoint.get());
}

TVENavMeshWaypoint* TVENavMeshPath::Add(const TGLVectorf3& point, TVENavMeshCell* cell) {
  auto w = std::make_unique<TVENavMeshWaypoint>(point, cell);
  FList.push_back(w.get());
  // Ownership passes to the list; Clear, Delete or the destructor frees the object.
  return w.release();
}

void TVENavMeshPath::FinishPath() {
  // Does nothing on an empty list or without an end waypoint.
  if (!FList.empty() && FList.back() != FEndPoint.get() && FEndPoint) FList.push_back(FEndPoint.get());
}

void TVENavMeshPath::Delete(std::int32_t index) {
  TVENavMeshWaypoint* w = Waypoint(index);
  // Removed from the list first; the start or end object is only unlisted here, never freed.
  FList.erase(FList.begin() + index);
  if (!IsOwnEnd(w)) delete w;
}

TVENavMeshWaypoint* TVENavMeshPath::Waypoint(std::int32_t index) const {
  // An index of 5 on a list of 3 throws "List index out of bounds (5)".
  if (index < 0 || index >= Count()) throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  return FList[std::size_t(index)];
}

std::int32_t TVENavMeshPath::IndexOf(const TVENavMeshWaypoint* waypoint) const {
  const auto it = std::find(FList.begin(), FList.end(), waypoint);
  return it == FList.end() ? -1 : static_cast<std::int32_t>(it - FList.begin());
}

template <class Sight>
TVENavMeshWaypoint* TVENavMeshPath::Furthest(TVENavMeshWaypoint* vantage, TVENavMeshDebugInfo* debugInfo,
                                             Sight sight) const {
  // Scans forward from the vantage point and returns the last waypoint seen before the first one
  // that fails the sight test.
  const std::int32_t at = IndexOf(vantage);
  // A vantage point that is last or not in the list is returned itself, which callers read as no
  // progress.
  if (vantage == Last() || at < 0) return vantage;
  std::int32_t candidate = at + 1;
  // The waypoint just after the vantage point is the fallback; it is returned even when it fails
  // the sight test itself.
  TVENavMeshWaypoint* visible = FList[std::size_t(candidate)];
  if (visible == Last()) return visible;
  if (debugInfo) debugInfo->LastTested = visible;
  while (FList[std::size_t(candidate)] != Last()) {
    TVENavMeshWaypoint* c = FList[std::size_t(candidate)];
    if (!sight(*vantage, *c)) {
      if (debugInfo) debugInfo->FirstNotVisible = c;
      return visible;
    }
    visible = c;
    ++candidate;
    if (debugInfo) debugInfo->LastTested = FList[std::size_t(candidate)];
  }
  // The last waypoint is tested only after every waypoint before it passed; with S, A, B, E and B
  // hidden from S, the result is A.
  TVENavMeshWaypoint* last = Last();
  return sight(*vantage, *last) ? last : visible;
}

TVENavMeshWaypoint* TVENavMeshPath::FurthestVisibleWayPoint(TVENavMeshWaypoint* vantagePoint, float epsilon,
                                                            TVENavMeshDebugInfo* debugInfo) const {
  const TVENavMesh* const owner = FOwner.Get();
  return Furthest(vantagePoint, debugInfo, [&](const TVENavMeshWaypoint& from, const TVENavMeshWaypoint& to) {
    // Without an owning mesh every test fails, so only the immediate next waypoint is returned.
    return owner && owner->LineOfSightTest(from.Cell, from.Position, epsilon, to.Position, debugInfo);
  });
}

TVENavMeshWaypoint* TVENavMeshPath::FurthestVisibleWayPoint(TVENavMeshWaypoint* vantagePoint, float epsilon,
                                                            float entityRadius,
                                                            TVENavMeshDebugInfo* debugInfo) const {
  const TVENavMesh* const owner = FOwner.Get();
  return Furthest(vantagePoint, debugInfo, [&](const TVENavMeshWaypoint& from, const TVENavMeshWaypoint& to) {
    return owner &&
           owner->LineOfSightTestRadius(from.Cell, from.Position, epsilon, entityRadius, to.Position, debugInfo);
  });
}

// ---- funnel

namespace {

// The z component of the 2D cross product, in double; it is positive when v turns counterclockwise
// from u.
double Cross2(const TGLVectorf2& u, const TGLVectorf2& v) { return double(u.x) * v.y - double(u.y) * v.x; }

bool Near2PerCoordinate(const TGLVectorf2& a, const TGLVectorf2& b) {
  // The two points match when each coordinate differs by at most 0.001.
  return std::fabs(double(a.x) - b.x) <= 0.001 && std::fabs(double(a.y) - b.y) <= 0.001;
}

// Where the corner moves when two border walls of different cells meet there;
// false when it stays.
bool OffsetCorner(const TVENavMeshFunnel::Portal& portal, float width, TGLVectorf2& moved) {
  const TVENavMeshCell* start = portal.Cell;
  if (!start) return false;
  const TGLVectorf2 corner = portal.Point;
  auto hasCorner = [&corner](const TVENavMeshCell& cell) {
    for (int i = 0; i < 3; ++i)
      if (Near2PerCoordinate(cell.Point2D(i), corner)) return true;
    return false;
  };
  // A portal point that is not one of its own cell's corners stays where it is.
  if (!hasCorner(*start)) return false;
  // The fan of cells around the corner, reached through links.
  std::vector<const TVENavMeshCell*> fan{start};
  std::unordered_set<const TVENavMeshCell*> seen{start};
  // Breadth-first over links, keeping only cells that share the corner; the seen set stops cycles
  // around the corner.
  for (std::size_t k = 0; k < fan.size(); ++k)
    for (int i = 0; i < 3; ++i) {
      const TVENavMeshCell* next = fan[k]->Link(i);
      if (next && hasCorner(*next) && seen.insert(next).second) fan.push_back(next);
    }
  const TVENavMeshLine2D* walls[2] = {nullptr, nullptr};
  const TVENavMeshCell* firstCell = nullptr;
  for (const TVENavMeshCell* cell : fan) {
    // The search wants two unlinked walls that touch the corner from different cells, so the first
    // wall's cell is skipped and each cell gives at most one wall.
    if (walls[0] && cell == firstCell) continue;
    for (int i = 0; i < 3; ++i) {
      const TVENavMeshLine2D& wall = cell->Wall(i);
      if (cell->Link(i)) continue;
      if (!Near2PerCoordinate(wall.PointA(), corner) && !Near2PerCoordinate(wall.PointB(), corner)) continue;
      if (!walls[0]) {
        walls[0] = &wall;
        firstCell = cell;
      } else {
        walls[1] = &wall;
      }
      break;
    }
    if (walls[1]) break;
  }
  // With fewer than two border walls at the corner, the corner is not moved.
  if (!walls[1]) return false;
  auto farEnd = [&corner](const TVENavMeshLine2D& wall) {
    return Near2PerCoordinate(wall.PointA(), corner) ? wall.PointB() : wall.PointA();
  };
  const TGLVectorf2 p1 = farEnd(*walls[0]), p2 = farEnd(*walls[1]);
  const float d = width;  // twice the radius
  TVENavMeshLine2D line1(p1, corner), line2(p2, corner);
  // Each wall line is shifted along its normal by the width, with opposite signs chosen by which
  // side of p1→corner p2 lies; the moved corner is where the two shifted lines meet.
  const float side = TVENavMeshLine2D::IsLeft(p1, corner, p2) ? -1.0f : 1.0f;
  auto offset = [](TVENavMeshLine2D& line, float by) {
    const TGLVectorf2 dir = line.Direction();
    line.Translate({-dir.y * by, dir.x * by});
  };
  offset(line1, side * d);
  offset(line2, -side * d);
  TGLVectorf2 ip;
  const TVELineIntersect r = line1.Intersect(line2, ip);
  // Parallel or collinear shifted lines have no single meeting point, so the corner stays.
  if (r == TVELineIntersect::liParallel || r == TVELineIntersect::liCoLinear) return false;
  moved = ip;
  return true;
}

}  // namespace

std::vector<TVENavMeshFunnel::Portal> TVENavMeshFunnel::Portals(const TVENavMeshPath& path) {
  std::vector<Portal> portals;
  const std::int32_t n = path.Count();
  // Waypoint throws on an empty path; Apply calls this only with more than two waypoints.
  const TVENavMeshWaypoint* first = path.Waypoint(0);
  const TVENavMeshWaypoint* last = path.Waypoint(n - 1);
  portals.push_back({NavPoint2D(first->Position), first->Cell});
  // The start point is doubled so that the first portal pair has equal left and right points.
  portals.push_back({NavPoint2D(first->Position), first->Cell});
  // Each intermediate waypoint adds the wall between its cell and the next one as a left and right
  // portal point.
  for (std::int32_t i = 1; i <= n - 2; ++i) {
    const TVENavMeshWaypoint* w = path.Waypoint(i);
    const TVENavMeshLine2D* wall = w->Cell ? w->Cell->WallTo(path.Waypoint(i + 1)->Cell) : nullptr;
    if (!wall) continue;  // cells not linked both ways: no portal to pass
    portals.push_back({wall->PointA(), w->Cell});
    portals.push_back({wall->PointB(), w->Cell});
  }
  portals.push_back({NavPoint2D(last->Position), last->Cell});
  // The end point is doubled as well, which closes the funnel on the goal.
  portals.push_back({NavPoint2D(last->Position), last->Cell});
  return portals;
}

void TVENavMeshFunnel::MovePortalsOffCorners(std::vector<Portal>& portals, float width) {
  const std::size_t count = portals.size();
  // Two passes: even positions from 2 on one side and odd positions from 3 on the other, and the
  // loop stops before the final end pair.
  for (std::size_t first : {std::size_t{2}, std::size_t{3}}) {
    std::size_t p = first;
    while (p + 2 < count) {
      // The point before moving, so that later portals at the same spot are matched against it.
      const TGLVectorf2 corner = portals[p].Point;
      TGLVectorf2 moved;
      if (!OffsetCorner(portals[p], width, moved)) {
        p += 2;
        continue;
      }
      portals[p].Point = moved;
      // The same corner further along this side moves with it.
      p += 2;
      while (p + 2 < count && Near2PerCoordinate(portals[p].Point, corner)) {
        portals[p].Point = moved;
        p += 2;
      }
    }
  }
}

std::vector<TVENavMeshFunnel::Apex> TVENavMeshFunnel::Pull(const std::vector<Portal>& portals) {
  constexpr double eps = 1e-6;
  std::vector<Apex> apexes;
  const std::size_t count = portals.size();
  if (count < 2) return apexes;
  // leftDir and rightDir start as zero vectors, whose cross products are 0, so the first portal
  // narrows both sides.
  TGLVectorf2 apex = portals[0].Point, left = portals[0].Point, right = portals[1].Point;
  std::size_t leftIndex = 0, rightIndex = 0, apexIndex = 0;
  TGLVectorf2 leftDir{}, rightDir{};
  apexes.push_back({apex, 0, portals[0].Cell});
  auto restartAt = [&](std::size_t index, std::size_t& i) {
    // The apex only ever moves forward, so the scan ends whatever the points.
    apexIndex = std::max(index, apexIndex + 2);
    i = apexIndex + 2;
  };
  for (std::size_t i = 2; i + 1 < count;) {
    const TGLVectorf2 newLeft = portals[i].Point, newRight = portals[i + 1].Point;
    const TGLVectorf2 dL = Vec2Sub(newLeft, apex), dR = Vec2Sub(newRight, apex);
    // The new right point is inside or on the current right edge, which tightens the funnel on
    // that side.
    if (Cross2(rightDir, dR) > -eps) {
      // Accepted unless it crosses over the left edge; in that case the left point becomes the new
      // apex, kind 2.
      if (Vec2Equal(apex, right) || Cross2(leftDir, dR) < eps) {
        right = newRight;
        rightDir = dR;
        rightIndex = i;
      } else {
        apex = left;
        apexes.push_back({apex, 2, portals[leftIndex].Cell});
        right = apex;
        rightIndex = leftIndex;
        leftDir = rightDir = {};
        restartAt(leftIndex, i);
        continue;
      }
    }
    // The same test mirrored for the left side; a crossing makes the right point the apex, kind 3.
    if (Cross2(leftDir, dL) < eps) {
      if (Vec2Equal(apex, left) || Cross2(rightDir, dL) > -eps) {
        left = newLeft;
        leftDir = dL;
        leftIndex = i;
      } else {
        apex = right;
        apexes.push_back({apex, 3, portals[rightIndex].Cell});
        left = apex;
        leftIndex = rightIndex;
        leftDir = rightDir = {};
        restartAt(rightIndex, i);
        continue;
      }
    }
    i += 2;
  }
  // The final portal point is always added as the end apex, kind 1.
  apexes.push_back({portals[count - 1].Point, 1, portals[count - 1].Cell});
  return apexes;
}

std::unique_ptr<TVENavMeshPath> TVENavMeshFunnel::Apply(std::unique_ptr<TVENavMeshPath> path, float width) {
  // A null path or one with two waypoints or fewer is handed back unchanged.
  if (!path || path->Count() <= 2) return path;
  std::vector<Portal> portals = Portals(*path);
  if (width > 0) MovePortalsOffCorners(portals, width);
  const std::vector<Apex> apexes = Pull(portals);
  const TVENavMeshWaypoint* start = path->StartPoint();
  const TVENavMeshWaypoint* end = path->EndPoint();
  // The new path takes the old path's ends; the old path is freed when the argument goes out of
  // scope.
  auto result = std::make_unique<TVENavMeshPath>(path->Owner(), start->Position, start->Cell, end->Position, end->Cell);
  // The start and end apexes are the path's own start and end waypoints.
  for (const Apex& a : apexes) {
    if (a.Kind == 0 || a.Kind == 1) continue;
    // An apex's x and y become the waypoint's x and z; the height is filled in by its cell when it
    // has one.
    TGLVectorf3 p{a.Point.x, 0, a.Point.y};
    if (a.Cell) a.Cell->ComputeHeightOnCell(p);
    result->Add(p, a.Cell);
  }
  result->FinishPath();
  return result;
}

// ---- path finder

TVENavMeshPathFinder::TVENavMeshPathFinder(TVENavMesh* navMesh)
    : FNavMesh(navMesh), FPath(std::make_unique<TVENavMeshPath>()), FHeap(std::make_unique<TVENavMeshHeap>()) {}

TVENavMeshPathFinder::~TVENavMeshPathFinder() { VEForgetHostObject(this); }

void TVENavMeshPathFinder::Clear() {
  FPath->Clear();
  FGoalCell = nullptr;
  FNextWaypoint = nullptr;
}

// The cell is searched in the XZ plane with y set to 0, and the caller's y is kept in the result.
TGLVectorf3 TVENavMeshPathFinder::Warp(const TGLVectorf3& newPos, float epsilon) {
  TGLVectorf3 p{newPos.x, 0, newPos.z};
  const TVENavMesh* const mesh = FNavMesh.Get();
  TVENavMeshCell* cell = mesh ? mesh->FindClosestCell(p) : nullptr;
  if (!cell) return FPosition;
  FCurrentCell = cell;
  mesh->SnapPointToCell(*cell, epsilon, p);
  SetPosition({p.x, newPos.y, p.z});
  return FPosition;
}

// Unlike Warp, only the passed position changes; its y is taken from the snapped point, which
// started at 0.
TGLVectorf3 TVENavMeshPathFinder::WarpInside(float epsilon, TGLVectorf3& position) const {
  TGLVectorf3 p{position.x, 0, position.z};
  const TVENavMesh* const mesh = FNavMesh.Get();
  const TVENavMeshCell* cell = mesh ? mesh->FindClosestCell(p) : nullptr;
  if (!cell) return position;
  mesh->SnapPointToCell(*cell, epsilon, p);
  position = p;
  return position;
}

TGLVectorf3 TVENavMeshPathFinder::CrossingPoint(const TVENavMeshCell& cell, int wallIndex,
                                                const TGLVectorf2& previous) const {
  const TVENavMeshLine2D& wall = cell.Wall(wallIndex);
  const TGLVectorf2 a = wall.PointA(), b = wall.PointB();
  // The fraction of the wall the radius covers: a wall of length 10 and a radius of 1 give 0.1, so
  // fromA lies 1 unit in from A.
  const double t = double(EntityRadius) / wall.Length();
  const TGLVectorf2 fromA = {static_cast<float>(a.x + (double(b.x) - a.x) * t),
                             static_cast<float>(a.y + (double(b.y) - a.y) * t)};
  const TGLVectorf2 fromB = {static_cast<float>(b.x + (double(a.x) - b.x) * t),
                             static_cast<float>(b.y + (double(a.y) - b.y) * t)};
  TGLVectorf2 ip;
  TGLVectorf2 point;
  // The line from the previous crossing towards the goal decides where the wall is crossed.
  switch (TVENavMeshLine2D(previous, FGoal2D).Intersect(wall, ip)) {
    case TVELineIntersect::liSegmentsIntersect: {
      const float da = Vec2Distance(ip, a), db = Vec2Distance(ip, b);
      // The hit point is used only when it lies more than the radius from both ends; otherwise the
      // inset point at the nearer end is used.
      if (da > EntityRadius && db > EntityRadius)
        point = ip;
      else
        point = da < db ? fromA : fromB;
      break;
    }
    case TVELineIntersect::liLinesIntersect:
    case TVELineIntersect::liABisectsB:
    case TVELineIntersect::liBBisectsA: {
      const TGLVectorf2 goalDir = Vec2Normalize(Vec2Sub(FGoal2D, previous));
      const TGLVectorf2 aDir = Vec2Normalize(Vec2Sub(a, previous));
      const TGLVectorf2 bDir = Vec2Normalize(Vec2Sub(b, previous));
      // When the line misses the segment, the end whose direction from the previous point is
      // closer to the goal direction is used, inset by the radius.
      point = Vec2Dot(bDir, goalDir) > Vec2Dot(aDir, goalDir) ? fromB : fromA;
      break;
    }
    default:
      // Parallel or collinear lines give no crossing, so the wall's midpoint is returned.
      return cell.WallMidpoint(wallIndex);
  }
  return cell.PointOnCell(point);
}

bool TVENavMeshPathFinder::ComputePath(const TGLVectorf3& goal, TVENavMeshDebugInfo* debugInfo) {
  Clear();
  // The held mesh and cells check their life on every read; the search reads its own.
  TVENavMesh* const mesh = FNavMesh.Get();
  if (!mesh) return false;
  TVENavMeshCell* const start = mesh->FindClosestCell(FPosition);
  FCurrentCell = start;
  if (!start) return false;
  FGoal = goal;
  FGoal2D = NavPoint2D(goal);
  TVENavMeshCell* const goalCell = mesh->FindClosestCell(goal);
  FGoalCell = goalCell;
  if (!goalCell) return false;
  // The goal's height is taken from the goal cell, so the end waypoint lies on the mesh.
  FGoal.y = goalCell->HeightOnCell(goal);

  // From the goal towards the start, so every cell's arrival wall leads on
  // towards the goal.
  FSessionId = mesh->NextSession();
  // The heap's goal is the start position, because the search runs from the goal back to the start
  // and the heuristic measures towards it.
  FHeap->Initialize(FSessionId, FPosition);
  goalCell->QueryForPath(*FHeap, nullptr, 0);
  bool found = false;
  while (!found && !FHeap->IsEmpty()) {
    TVENavMeshCell* const cell = FHeap->TopCell();
    // The search stops as soon as the start cell is popped; it is never expanded.
    if (cell == start)
      found = true;
    else
      cell->ProcessCell(*FHeap);
  }
  // Returns the remaining nodes to the pool whether or not a path was found.
  FHeap->Clear();
  if (!found) {
    FGoalCell = nullptr;
    return false;
  }

  FPath->Initialize(mesh, FPosition, start, FGoal, goalCell);
  std::unordered_set<const TVENavMeshCell*> walked;
  TVENavMeshCell* cell = start;
  TGLVectorf2 previous = FPosition2D;
  // Following arrival walls from the start leads towards the goal, and each cell adds one
  // waypoint.
  while (cell != goalCell) {
    const int wall = cell->ArrivalWall();
    TVENavMeshCell* next = cell->Link(wall);
    // A missing link ends the walk early; FinishPath below still appends the goal.
    if (!next) break;
    const TGLVectorf3 point = CrossingPoint(*cell, wall, previous);
    if (debugInfo) {
      debugInfo->CrossingPoints.push_back(point);
      debugInfo->PathCells.push_back(cell);
    }
    // Links that do not agree both ways can lead the walk in a circle.
    if (!walked.insert(cell).second) {
      FGoalCell = nullptr;
      return false;
    }
    FPath->Add(point, cell);
    previous = NavPoint2D(point);
    cell = next;
  }
  FPath->FinishPath();
  // Intermediate waypoints are moved to their cells' centres, so the crossing points remain only
  // in debugInfo.
  for (std::int32_t i = 1; i <= FPath->Count() - 2; ++i) {
    TVENavMeshWaypoint* w = FPath->Waypoint(i);
    w->Position = w->Cell->Center();
  }
  // The funnel width is twice the radius; with a radius of 0, Apply skips moving the corners.
  if (AutoOptimize) FPath = TVENavMeshFunnel::Apply(std::move(FPath), 2 * EntityRadius);
  FNextWaypoint = FPath->First();
  return true;
}

void TVENavMeshPathFinder::GotoNextWaypoint() {
  // A null next waypoint gives index -1, so this moves to the first waypoint; past the last,
  // Waypoint throws.
  FNextWaypoint = FPath->Waypoint(FPath->IndexOf(FNextWaypoint) + 1);
  FCurrentCell = FNextWaypoint->Cell;
}

void TVENavMeshPathFinder::AdjustWaypoints(float radius) {
  const TVENavMesh* const mesh = FNavMesh.Get();
  if (!mesh) return;
  // Every waypoint is adjusted, the start and end included.
  for (std::int32_t i = 0; i < FPath->Count(); ++i) {
    TVENavMeshWaypoint* w = FPath->Waypoint(i);
    w->Position = mesh->AdjustPositionForEntitySize(w->Position, radius);
  }
}

void TVENavMeshPathFinder::OptimizePath(float entityRadius) {
  TVENavMeshPath& path = *FPath;
  if (path.Count() == 0) return;
  std::unordered_set<const TVENavMeshWaypoint*> chain;
  TVENavMeshWaypoint* at = path.First();
  chain.insert(at);
  // Builds the chain of furthest-visible jumps from the first waypoint.
  while (at != path.Last()) {
    TVENavMeshWaypoint* next = path.FurthestVisibleWayPoint(at, 0.001f, entityRadius, nullptr);
    // No progress means nothing further is visible, and looping on would never end.
    if (next == at) break;
    at = next;
    chain.insert(at);
  }
  // Deleting from the back keeps the lower indices valid; index 0, the start, is kept.
  for (std::int32_t i = path.Count() - 1; i >= 1; --i)
    if (!chain.count(path.Waypoint(i))) path.Delete(i);
  // Puts the end waypoint back if it was taken out above.
  path.FinishPath();
}

TGLVectorf3 TVENavMeshPathFinder::WaypointPosition() const { return FNextWaypoint ? FNextWaypoint->Position : TGLVectorf3{}; }

TGLVectorf3 TVENavMeshPathFinder::DirectionToWaypoint() const {
  return FNextWaypoint ? Vec3Normalize(Vec3Sub(FNextWaypoint->Position, FPosition)) : TGLVectorf3{};
}

float TVENavMeshPathFinder::DistanceToWaypoint() const {
  return FNextWaypoint ? Vec3Distance(FNextWaypoint->Position, FPosition) : 0.0f;
}

// ---- agent

TVENavMeshAgent::TVENavMeshAgent(TVENavMesh* navMesh)
    : FNavMesh(navMesh), FPathFinder(std::make_unique<TVENavMeshPathFinder>(navMesh)) {}

bool TVENavMeshAgent::ComputePath(const TGLVectorf3& target) {
  FPathFinder->SetPosition(Position);
  FPathFinder->EntityRadius = EntityRadius;
  FTargetPosition = target;
  FPathFinder->Clear();
  const bool found = FPathFinder->ComputePath(target);
  // A new path is not navigated until StartNavigation, which starts at index 1 and so skips the
  // start point.
  FIndex = -1;
  if (!found) FPathFinder->Clear();
  return found;
}

TGLVectorf3 TVENavMeshAgent::Move(const TGLVectorf3& delta) {
  // With a positive radius the epsilon is the step length, at least 0.001; a step of 0.5 gives
  // 0.5. Otherwise the radius itself is used.
  const float epsilon = EntityRadius > 0 ? std::max(Vec3Length(delta), 0.001f) : EntityRadius;
  return Move(delta, epsilon);
}

TGLVectorf3 TVENavMeshAgent::Move(const TGLVectorf3& delta, float arrivalEpsilon) {
  if (IsActive() && CurrentWaypoint()) Update(Vec3Add(Position, delta), arrivalEpsilon);
  return Position;
}

bool TVENavMeshAgent::Update(const TGLVectorf3& newPosition, float arrivalEpsilon) {
  if (!IsActive()) return false;
  // The direction is left unchanged for a zero move, which avoids normalising a zero vector.
  if (!Vec3Equal(newPosition, Position)) Direction = Vec3Normalize(Vec3Sub(newPosition, Position));
  const TGLVectorf3 waypoint = CurrentWaypoint()->Position;
  const float dOld = Vec3Distance(Position, waypoint), dNew = Vec3Distance(newPosition, waypoint);
  bool advance = dNew < arrivalEpsilon;
  // When moving away, a positive dot product between (new minus waypoint) and (waypoint minus old)
  // means the step went past the waypoint, which also counts as arriving.
  if (!advance && dNew > dOld)
    advance = Vec3Dot(Vec3Normalize(Vec3Sub(newPosition, waypoint)), Vec3Normalize(Vec3Sub(waypoint, Position))) > 0;
  bool result = true;
  if (advance) {
    ++FIndex;
    // Passing the last waypoint ends navigation and returns false.
    if (FIndex >= FPathFinder->Path()->Count()) {
      FIndex = -1;
      result = false;
    }
  }
  // The position is stored whether or not the waypoint advanced.
  Position = newPosition;
  return result;
}

TGLVectorf3 TVENavMeshAgent::WaypointDirection() const {
  const TVENavMeshWaypoint* w = CurrentWaypoint();
  return w ? Vec3Normalize(Vec3Sub(w->Position, Position)) : TGLVectorf3{};
}

}  // namespace vesk
