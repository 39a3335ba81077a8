// "Vesk.System.Types": the navigation mesh classes and the debug draw
// manager, a method table of their own bound by the module's binder.
#include <cstdint>
#include <memory>
#include <string>

#include "Engine/engine/collision/VENavMesh.h"
#include "Engine/engine/collision/VENavPath.h"
#include "Engine/renderer/VEPrimitiveRenderer.h"
#include "Engine/qel/QelTryBlock.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

namespace VeskApiClasses {
// Each row pairs a script class name with its parent row, and every navigation class and the debug
// draw manager derive from the plain host object row. WriteClassify and CellWalls pass the
// NavMeshCell and NavMeshLine2D rows to QelHostHandle, so a handle made there reports these
// classes.
const TQelNativeClass NavMeshCell{"TVENavMeshCell", &QelHostClasses::Object};
const TQelNativeClass NavMeshWaypoint{"TVENavMeshWaypoint", &QelHostClasses::Object};
const TQelNativeClass NavMesh{"TVENavMesh", &QelHostClasses::Object};
const TQelNativeClass NavMeshDebugInfo{"TVENavMeshDebugInfo", &QelHostClasses::Object};
const TQelNativeClass NavMeshLine2D{"TVENavMeshLine2D", &QelHostClasses::Object};
const TQelNativeClass NavMeshHeap{"TVENavMeshHeap", &QelHostClasses::Object};
const TQelNativeClass NavMeshPath{"TVENavMeshPath", &QelHostClasses::Object};
const TQelNativeClass NavMeshNode{"TVENavMeshNode", &QelHostClasses::Object};
const TQelNativeClass NavMeshPathFinder{"TVENavMeshPathFinder", &QelHostClasses::Object};
const TQelNativeClass NavMeshAgent{"TVENavMeshAgent", &QelHostClasses::Object};
const TQelNativeClass DebugDrawManager{"TVEDebugDrawManager", &QelHostClasses::Object};
}  // namespace VeskApiClasses

// Expands to a TQelHostType specialization that maps a host C++ type to its class row here. Make
// and TVeskMeshUser read that mapping through TQelHostType<T>::Class() to tag new objects.
#define VX_HOST_TYPE(Type, Row)                                                  \
  template <>                                                                    \
  struct TQelHostType<Type> {                                                    \
    static const TQelNativeClass& Class() { return VeskApiClasses::Row; }        \
  };
// Ten specializations, one per navigation type. DebugDrawManager gets none, because its rows bind
// free functions in the draw namespace that take no object.
VX_HOST_TYPE(TVENavMeshCell, NavMeshCell)
VX_HOST_TYPE(TVENavMeshWaypoint, NavMeshWaypoint)
VX_HOST_TYPE(TVENavMesh, NavMesh)
VX_HOST_TYPE(TVENavMeshDebugInfo, NavMeshDebugInfo)
VX_HOST_TYPE(TVENavMeshLine2D, NavMeshLine2D)
VX_HOST_TYPE(TVENavMeshHeap, NavMeshHeap)
VX_HOST_TYPE(TVENavMeshPath, NavMeshPath)
VX_HOST_TYPE(TVENavMeshNode, NavMeshNode)
VX_HOST_TYPE(TVENavMeshPathFinder, NavMeshPathFinder)
VX_HOST_TYPE(TVENavMeshAgent, NavMeshAgent)
#undef VX_HOST_TYPE

namespace veskScriptApiTypes {

namespace {

namespace nav {

using D = TQelExecutionData;
using U32 = std::uint32_t;
using V2 = TGLVectorf2;
using V3 = TGLVectorf3;
using V4 = TGLVectorf4;
using Line = TVENavMeshLine2D;
using Cell = TVENavMeshCell;
using Mesh = TVENavMesh;
using Waypoint = TVENavMeshWaypoint;
using Path = TVENavMeshPath;
using Node = TVENavMeshNode;
using Heap = TVENavMeshHeap;
using Finder = TVENavMeshPathFinder;
using Agent = TVENavMeshAgent;
using Info = TVENavMeshDebugInfo;
using Obj = std::shared_ptr<TQelHostObject>;

// A script-made object that points at a mesh keeps the script's mesh alive
// (declared first, so it goes after the object).
template <class T>
struct TVeskMeshUser final : TVeskKeptBase {
  // The first argument becomes the mesh owner, and every later argument goes to T's own
  // constructor. Because Mesh is declared before value, the owner is already held when T is built
  // from the raw mesh pointer.
  template <class... A>
  explicit TVeskMeshUser(Obj mesh, A&&... a) : Mesh(std::move(mesh)), value(std::forward<A>(a)...) {
    // Tags the object with the same class row that TQelHostType<T> reports. The object then
    // carries its class just as one built by Make does.
    HostClass = &TQelHostType<T>::Class();
  }
  // Hands out the held T through the TVeskKeptBase interface, so the object can be used wherever a
  // plain kept object is expected.
  void* Value() override { return &value; }
  // Shared owner of the mesh's host object. It is null for a path built by Create[0], or when
  // handle 0 is given as the mesh; PathInitialize may replace it later.
  Obj Mesh;
  // The wrapped host value, built in place from the forwarded constructor arguments.
  T value;
};

// Builds a TVeskKept<T> in a shared_ptr and forwards the arguments to T's constructor. It tags the
// result with T's class row and keeps no other object alive; for that, TVeskMeshUser is used.
template <class T, class... A>
Obj Make(A&&... a) {
  // make_shared puts the control block and the kept object in one allocation.
  auto o = std::make_shared<TVeskKept<T>>(std::forward<A>(a)...);
  // Without this tag the new object would carry no class row for the script side.
  o->HostClass = &TQelHostType<T>::Class();
  return o;
}

// Lines
Obj LineCreate(V2 a, V2 b) { return Make<Line>(a, b); }
// Moves the line in place by delta.
void LineTranslate(Line& l, V2 delta) { l.Translate(delta); }
float LineSignedDistance(Line& l, V2 p) { return l.SignedDistance(p); }
// GetSide returns an enumeration, which is cast to a 32-bit integer so the script receives a plain
// ordinal. The second overload adds a move amount, which is passed through as given.
std::int32_t LineSide0(Line& l, V2 p, float eps) { return static_cast<std::int32_t>(l.GetSide(p, eps)); }
std::int32_t LineSide1(Line& l, V2 p, float eps, float move) {
  return static_cast<std::int32_t>(l.GetSide(p, eps, move));
}
// The intersection kind comes back as an integer, and the crossing point is written through the
// reference into the caller's variable.
std::int32_t LineIntersect0(Line& l, Line& other, V2& point) { return static_cast<std::int32_t>(l.Intersect(other, point)); }
// Same as Intersect[0], with one move amount for each line passed to the host call in that order.
std::int32_t LineIntersect1(Line& l, Line& other, float move, float otherMove, V2& point) {
  return static_cast<std::int32_t>(l.Intersect(other, move, otherMove, point));
}
float LineDistance(Line& l, V2 p) { return l.DistanceToPoint(p); }
V2 LinePointA(Line& l) { return l.PointA(); }
V2 LinePointB(Line& l) { return l.PointB(); }
// Point changes go through the host setters rather than touching fields directly, so any values
// the line derives from its points are kept by the host class.
void LineSetPointA(Line& l, V2 p) { l.SetPointA(p); }
void LineSetPointB(Line& l, V2 p) { l.SetPointB(p); }
// Normal, Length and Direction are fetched from the host on every read, so they follow the current
// points.
V2 LineNormal(Line& l) { return l.Normal(); }
float LineLength(Line& l) { return l.Length(); }
V2 LineDirection(Line& l) { return l.Direction(); }

// Cells
Obj CellCreate1(V3 a, V3 b, V3 c) { return Make<Cell>(a, b, c); }
// Re-seats the three corners of an existing cell; Create[1] builds a new one from the same three
// points.
void CellInitialize(Cell& cell, V3 a, V3 b, V3 c) { cell.Initialize(a, b, c); }
float CellHeight(Cell& cell, V3 p) { return cell.HeightOnCell(p); }
// p is taken by reference so the host call can change the caller's vector, and the script sees it
// as a var parameter.
void CellComputeHeight(Cell& cell, V3& p) { cell.ComputeHeightOnCell(p); }
// Two overloads: Contains[0] tests a 2-vector and Contains[1] tests a 3-vector.
bool CellContains0(Cell& cell, V2 p) { return cell.Contains(p); }
bool CellContains1(Cell& cell, V3 p) { return cell.Contains(p); }
V3 CellRandom(Cell& cell) { return cell.GetRandomPoint(); }
V3 CellCenter(Cell& cell) { return cell.Center(); }
// The arrival cost, heuristic and total cost are read from the cell's search state and never
// computed here.
float CellArrivalCost(Cell& cell) { return cell.ArrivalCost(); }
float CellHeuristic(Cell& cell) { return cell.Heuristic(); }
float CellTotalCost(Cell& cell) { return cell.TotalCost(); }
std::int32_t CellArrivalWall(Cell& cell) { return cell.ArrivalWall(); }
std::int32_t CellSessionId(Cell& cell) { return cell.SessionId(); }
// Writes the cell's session id directly; nothing here checks it against the heap's session.
void CellSetSessionId(Cell& cell, std::int32_t id) { cell.SetSessionId(id); }
// TVENavMeshCellClassify: Result, Side, Cell (4 bytes each), Intersection.
void WriteClassify(D& d, TQelRecordRef out, const TVENavMeshCellClassify& c) {
  // Record layout: Result at 0, Side at 4, the cell handle at 8, and the intersection 2-vector
  // from 12. The intersection is written first, the three 4-byte slots after it.
  out.Set<V2>(12, c.Intersection);
  // The result enumeration is stored as a 32-bit integer.
  out.Set<std::int32_t>(0, static_cast<std::int32_t>(c.Result));
  out.Set<std::int32_t>(4, c.Side);
  // The cell the host reports is stored as a handle of class TVENavMeshCell, not as a raw pointer.
  out.Set<U32>(8, QelHostHandle(d, c.Cell, VeskApiClasses::NavMeshCell));
}
// self and path are script handles resolved with VeskObject. The classification comes back as a
// struct and is unpacked into the caller's record by WriteClassify.
void CellClassify0(D& d, U32 self, U32 path, float eps, TQelRecordRef out) {
  const Cell& cell = *VeskObject<Cell>(d, self);
  WriteClassify(d, out, cell.ClassifyPathToCell(*VeskObject<Line>(d, path), eps));
}
// The overload with move forwards the extra amount to ClassifyPathToCell and fills the record the
// same way.
void CellClassify1(D& d, U32 self, U32 path, float eps, float move, TQelRecordRef out) {
  const Cell& cell = *VeskObject<Cell>(d, self);
  WriteClassify(d, out, cell.ClassifyPathToCell(*VeskObject<Line>(d, path), eps, move));
}
// The three walls as handles; the midpoints as three 3-vectors.
void CellWalls(D& d, U32 self, TQelRecordRef out) {
  // Read-only access to the cell, so the walls come back as const references.
  const Cell& cell = *VeskObject<Cell>(d, self);
  // Reads the last handle slot (offset 8) before any of the three writes.
  out.Get<U32>(8);
  // Wall i is written at offset i*4, so walls 0, 1 and 2 land at 0, 4 and 8. const_cast is needed
  // because QelHostHandle takes a mutable pointer, and each handle addresses a line stored inside
  // the cell itself.
  for (int i = 0; i < 3; ++i)
    out.Set<U32>(static_cast<U32>(i) * 4, QelHostHandle(d, const_cast<Line*>(&cell.Wall(i)), VeskApiClasses::NavMeshLine2D));
}
// Midpoint i lands at offset i*12, so at 0, 12 and 24, one 3-vector per wall.
void CellWallMidpoints(D& d, U32 self, TQelRecordRef out) {
  const Cell& cell = *VeskObject<Cell>(d, self);
  // Reads the last 3-vector slot (offset 24) before the writes.
  out.Get<V3>(24);
  // Each midpoint comes from WallMidpoint(i) on the host cell.
  for (int i = 0; i < 3; ++i) out.Set<V3>(static_cast<U32>(i) * 12, cell.WallMidpoint(i));
}

// Waypoints
Obj WaypointCreate1(V3 p, Cell* cell) { return Make<Waypoint>(p, cell); }
// Position and Cell are plain fields, read and written directly.
V3 WaypointPosition(Waypoint& w) { return w.Position; }
void WaypointSetPosition(Waypoint& w, V3 p) { w.Position = p; }
Cell* WaypointCell(Waypoint& w) { return w.Cell; }
// Stores the raw cell pointer; the waypoint does not keep the cell's host object alive.
void WaypointSetCell(Waypoint& w, Cell* c) { w.Cell = c; }

// Paths (a script's path keeps the mesh it was last given)
Obj PathCreate0() { return std::make_shared<TVeskMeshUser<Path>>(nullptr); }
// Builds a TVeskMeshUser<Path> and returns its handle from KeepHostObject. The arguments after the
// owner go to Path's constructor: mesh, start, start cell, end, end cell. start and end are
// 3-vectors read from offset 0 of their records.
U32 PathCreate1(D& d, U32 mesh, TQelRecordRef start, U32 startCell, TQelRecordRef end, U32 endCell) {
  // The trailing true is used for every argument here that may be handle 0. For mesh, handle 0
  // also leaves the path with no owner.
  Mesh* m = VeskObject<Mesh>(d, mesh, true);
  auto o = std::make_shared<TVeskMeshUser<Path>>(mesh ? d.HostObject(mesh) : nullptr, m, start.Get<V3>(0),
                                                  VeskObject<Cell>(d, startCell, true), end.Get<V3>(0),
                                                  VeskObject<Cell>(d, endCell, true));
  // The script receives a handle to the kept object, not the shared_ptr itself.
  return d.KeepHostObject(std::move(o));
}
// Resolves every argument before touching the path, then swaps the kept mesh, and only then
// re-initializes the host path. The path therefore gets its new mesh pointer while the new owner
// is already held.
void PathInitialize(D& d, U32 self, U32 mesh, TQelRecordRef start, U32 startCell, TQelRecordRef end, U32 endCell) {
  // self is looked up without the true flag, unlike the mesh and cell arguments.
  Path& p = *VeskObject<Path>(d, self);
  Mesh* m = VeskObject<Mesh>(d, mesh, true);
  const V3 a = start.Get<V3>(0), b = end.Get<V3>(0);
  Cell* ca = VeskObject<Cell>(d, startCell, true);
  Cell* cb = VeskObject<Cell>(d, endCell, true);
  // A path the script made keeps its new mesh alive.
  // Paths are kept only through TVeskMeshUser; a host's path keeps nothing.
  if (const Obj kept = d.HostObject(self)) static_cast<TVeskMeshUser<Path>&>(*kept).Mesh = mesh ? d.HostObject(mesh) : nullptr;
  // Argument order differs from the script call: mesh, start, start cell, end, end cell.
  p.Initialize(m, a, ca, b, cb);
}
void PathClear(Path& p) { p.Clear(); }
// Adds a waypoint at point in the given cell and returns the host's waypoint pointer to the
// script.
Waypoint* PathAdd(Path& p, V3 point, Cell* cell) { return p.Add(point, cell); }
// FinishPath is called after the waypoints have been added with Add.
void PathFinish(Path& p) { p.FinishPath(); }
// The vantage is passed by address. The three overloads add, in turn, a debug info object and then
// an entity radius before it.
Waypoint* PathFurthest0(Path& p, Waypoint& vantage, float eps) { return p.FurthestVisibleWayPoint(&vantage, eps); }
Waypoint* PathFurthest1(Path& p, Waypoint& vantage, float eps, Info* info) {
  return p.FurthestVisibleWayPoint(&vantage, eps, info);
}
Waypoint* PathFurthest2(Path& p, Waypoint& vantage, float eps, float radius, Info* info) {
  return p.FurthestVisibleWayPoint(&vantage, eps, radius, info);
}
// A class-level row: it takes three points and no path object.
bool PathIsLeft(V3 a, V3 b, V3 c) { return Path::IsLeft(a, b, c); }
Waypoint* PathFirst(Path& p) { return p.First(); }
Waypoint* PathLast(Path& p) { return p.Last(); }
// The index is forwarded to the host as given.
Waypoint* PathWaypoint(Path& p, std::int32_t i) { return p.Waypoint(i); }
std::int32_t PathCount(Path& p) { return p.Count(); }
// Owner, StartPoint and EndPoint return the host's raw pointers, which the binder turns into
// script values.
Mesh* PathOwner(Path& p) { return p.Owner(); }
Waypoint* PathStart(Path& p) { return p.StartPoint(); }
Waypoint* PathEnd(Path& p) { return p.EndPoint(); }

// Meshes
void MeshClear(Mesh& m) { m.Clear(); }
// Both add one triangle from three corners and return the new cell; AddCell and AddFace are
// separate host calls.
Cell* MeshAddCell(Mesh& m, V3 a, V3 b, V3 c) { return m.AddCell(a, b, c); }
Cell* MeshAddFace(Mesh& m, V3 a, V3 b, V3 c) { return m.AddFace(a, b, c); }
// LinkCells is a separate step from adding cells, so it is left to the caller.
void MeshLink(Mesh& m) { m.LinkCells(); }
V3 MeshRandom(Mesh& m) { return m.GetRandomPoint(); }
// Returns a position moved to allow for an entity of the given radius.
V3 MeshAdjust(Mesh& m, V3 p, float radius) { return m.AdjustPositionForEntitySize(p, radius); }
// Returns a vector and also takes p by reference, so the host may change the caller's point as
// well.
V3 MeshSnapToCell(Mesh& m, Cell& cell, float eps, V3& p) { return m.SnapPointToCell(cell, eps, p); }
V3 MeshSnapToMesh(Mesh& m, float eps, V3& p) { return m.SnapPointToMesh(eps, p); }
Cell* MeshClosest(Mesh& m, V3 p) { return m.FindClosestCell(p); }
// The host list does not check its index.
Cell* MeshCells(Mesh& m, std::int32_t i) {
  if (i < 0 || i >= m.Count()) throw ERangeError("List index out of bounds (" + std::to_string(i) + ")");
  return m.Cells(i);
}
std::int32_t MeshCount(Mesh& m) { return m.Count(); }

// Nodes
Obj NodeCreate1(Cell* cell, float cost) { return Make<Node>(cell, cost); }
// CompareTo's result is passed straight through as an integer.
std::int32_t NodeCompare(Node& n, Node& other) { return n.CompareTo(other); }
Cell* NodeCell(Node& n) { return n.Cell; }
// Cell and Cost are plain fields of the node.
void NodeSetCell(Node& n, Cell* c) { n.Cell = c; }
float NodeCost(Node& n) { return n.Cost; }
void NodeSetCost(Node& n, float c) { n.Cost = c; }

// Path finders and agents keep the script's mesh alive.
template <class T>
U32 MeshUserCreate(D& d, U32 mesh) {
  // The mesh handle is resolved without the true flag, so a mesh is required here, unlike the
  // optional mesh of PathCreate1.
  Mesh& m = *VeskObject<Mesh>(d, mesh);
  // The new finder or agent is built from the raw mesh pointer, while TVeskMeshUser holds the
  // mesh's host object for as long as it lives.
  return d.KeepHostObject(std::make_shared<TVeskMeshUser<T>>(d.HostObject(mesh), &m));
}
void FinderClear(Finder& f) { f.Clear(); }
// Returns a warped position for p.
V3 FinderWarp(Finder& f, V3 p, float eps) { return f.Warp(p, eps); }
// p is taken by reference, so the host may change the caller's point as well as return a vector.
V3 FinderWarpInside(Finder& f, float eps, V3& p) { return f.WarpInside(eps, p); }
// The second overload adds a debug info object to ComputePath.
bool FinderCompute0(Finder& f, V3 goal) { return f.ComputePath(goal); }
bool FinderCompute1(Finder& f, V3 goal, Info* info) { return f.ComputePath(goal, info); }
// GotoNextWaypoint advances the finder along its current path.
void FinderNext(Finder& f) { f.GotoNextWaypoint(); }
void FinderAdjust(Finder& f, float radius) { f.AdjustWaypoints(radius); }
void FinderOptimize(Finder& f, float radius) { f.OptimizePath(radius); }
bool FinderAtGoal(Finder& f) { return f.IsAtGoalWaypoint(); }
V3 FinderWaypointPosition(Finder& f) { return f.WaypointPosition(); }
V3 FinderDirection(Finder& f) { return f.DirectionToWaypoint(); }
float FinderDistance(Finder& f) { return f.DistanceToWaypoint(); }
V3 FinderPosition(Finder& f) { return f.Position(); }
void FinderSetPosition(Finder& f, V3 p) { f.SetPosition(p); }
Waypoint* FinderNextWaypoint(Finder& f) { return f.NextWaypoint(); }
Path* FinderPath(Finder& f) { return f.Path(); }
// EntityRadius and AutoOptimize are plain fields on the finder, read and written directly.
float FinderRadius(Finder& f) { return f.EntityRadius; }
void FinderSetRadius(Finder& f, float r) { f.EntityRadius = r; }
bool FinderAutoOptimize(Finder& f) { return f.AutoOptimize; }
void FinderSetAutoOptimize(Finder& f, bool v) { f.AutoOptimize = v; }

// The open list
void HeapClear(Heap& h) { h.Clear(); }
// Sets the heap's session id and goal.
void HeapInitialize(Heap& h, std::int32_t session, V3 goal) { h.Initialize(session, goal); }
// The cell is passed to the host by address.
void HeapAddCell(Heap& h, Cell& c) { h.AddCell(&c); }
void HeapAdjustCell(Heap& h, Cell& c) { h.AdjustCell(&c); }
std::int32_t HeapSessionId(Heap& h) { return h.SessionId(); }
V3 HeapGoal(Heap& h) { return h.Goal(); }
// The node taken out, as a new object of the script's.
Obj HeapTop(Heap& h) {
  // Top is taken by value.
  const Node n = h.Top();
  // The copy's cell and cost become a new node of the script's own, so changing it leaves the heap
  // untouched.
  return Make<Node>(n.Cell, n.Cost);
}
bool HeapIsEmpty(Heap& h) { return h.IsEmpty(); }

// ComputePath on the agent takes only the target, unlike the finder's overloads.
bool AgentCompute(Agent& a, V3 target) { return a.ComputePath(target); }
void AgentStart(Agent& a) { a.StartNavigation(); }
// Move returns a vector; the second overload adds a tolerance passed straight through.
V3 AgentMove0(Agent& a, V3 delta) { return a.Move(delta); }
V3 AgentMove1(Agent& a, V3 delta, float eps) { return a.Move(delta, eps); }
// Update takes the current position and a tolerance and returns the host's flag.
bool AgentUpdate(Agent& a, V3 p, float eps) { return a.Update(p, eps); }
// 3-vector fields: stored as they are, nothing recomputed.
V3 AgentDirection(Agent& a) { return a.Direction; }
void AgentSetDirection(Agent& a, V3 v) { a.Direction = v; }
// Unlike the stored Direction field, WaypointDirection is a host call made on every read.
V3 AgentWaypointDirection(Agent& a) { return a.WaypointDirection(); }
Waypoint* AgentCurrent(Agent& a) { return a.CurrentWaypoint(); }
bool AgentActive(Agent& a) { return a.IsActive(); }
bool AgentHasPath(Agent& a) { return a.HasPath(); }
float AgentRadius(Agent& a) { return a.EntityRadius; }
void AgentSetRadius(Agent& a, float r) { a.EntityRadius = r; }
// NavMesh and PathFinder return the agent's raw pointers.
Mesh* AgentMesh(Agent& a) { return a.NavMesh(); }
Finder* AgentFinder(Agent& a) { return a.PathFinder(); }
V3 AgentTarget(Agent& a) { return a.TargetPosition(); }
// Position is a plain field here, while TargetPosition is read through a host call.
V3 AgentPosition(Agent& a) { return a.Position; }
void AgentSetPosition(Agent& a, V3 v) { a.Position = v; }

}  // namespace nav

// The process-wide debug draw manager; the shorter overloads supply the
// defaults (width 1, cross 0.3, sphere 0.2, no duration, depth-tested).
namespace draw {
using V3 = TGLVectorf3;
using V4 = TGLVectorf4;
// Each shape has four overloads. Overload 3 takes everything; 2 drops depth (true); 1 also drops
// the duration (0); 0 also drops the size, using these constants. Example: Line0(a, b, c) calls
// Line3(a, b, c, 1, 0, true).
constexpr float kWidth = 1.0f, kCross = 0.3f, kSphere = 0.2f;
// Enabled and Locked are fields on the shared manager, fetched anew on every call.
bool Enabled() { return GetDebugDrawManager().Enabled; }
void SetEnabled(bool v) { GetDebugDrawManager().Enabled = v; }
bool Locked() { return GetDebugDrawManager().Locked; }
void SetLocked(bool v) { GetDebugDrawManager().Locked = v; }
// The full form is the only line overload that calls the manager; the others route through it. Its
// row is ClassLevel, while the shorter overloads are bound as Adapter rows.
void Line3(V3 a, V3 b, V4 c, float w, float t, bool depth) { GetDebugDrawManager().AddLine(a, b, c, w, t, depth); }
// Fills in depth testing (true).
void Line2(V3 a, V3 b, V4 c, float w, float t) { Line3(a, b, c, w, t, true); }
// Fills in no duration (0) and depth testing.
void Line1(V3 a, V3 b, V4 c, float w) { Line3(a, b, c, w, 0, true); }
// Fills in width kWidth, no duration and depth testing.
void Line0(V3 a, V3 b, V4 c) { Line3(a, b, c, kWidth, 0, true); }
// The full form of the cross; s is the cross size, with kCross used by Cross0.
void Cross3(V3 p, V4 c, float s, float t, bool depth) { GetDebugDrawManager().AddCross(p, c, s, t, depth); }
void Cross2(V3 p, V4 c, float s, float t) { Cross3(p, c, s, t, true); }
void Cross1(V3 p, V4 c, float s) { Cross3(p, c, s, 0, true); }
void Cross0(V3 p, V4 c) { Cross3(p, c, kCross, 0, true); }
// The full form of the sphere; r is the radius, with kSphere used by Sphere0.
void Sphere3(V3 p, V4 c, float r, float t, bool depth) { GetDebugDrawManager().AddSphere(p, c, r, t, depth); }
void Sphere2(V3 p, V4 c, float r, float t) { Sphere3(p, c, r, t, true); }
void Sphere1(V3 p, V4 c, float r) { Sphere3(p, c, r, 0, true); }
void Sphere0(V3 p, V4 c) { Sphere3(p, c, kSphere, 0, true); }
// The triangle's colour is col, because c names the third corner; w is the line width.
void Triangle3(V3 a, V3 b, V3 c, V4 col, float w, float t, bool depth) {
  GetDebugDrawManager().AddTriangle(a, b, c, col, w, t, depth);
}
void Triangle2(V3 a, V3 b, V3 c, V4 col, float w, float t) { Triangle3(a, b, c, col, w, t, true); }
void Triangle1(V3 a, V3 b, V3 c, V4 col, float w) { Triangle3(a, b, c, col, w, 0, true); }
// Uses kWidth, no duration and depth testing.
void Triangle0(V3 a, V3 b, V3 c, V4 col) { Triangle3(a, b, c, col, kWidth, 0, true); }
// lo and hi are the two corners of the axis-aligned box handed to AddAABB.
void Box3(V3 lo, V3 hi, V4 c, float w, float t, bool depth) { GetDebugDrawManager().AddAABB(lo, hi, c, w, t, depth); }
void Box2(V3 lo, V3 hi, V4 c, float w, float t) { Box3(lo, hi, c, w, t, true); }
void Box1(V3 lo, V3 hi, V4 c, float w) { Box3(lo, hi, c, w, 0, true); }
// Uses kWidth, no duration and depth testing.
void Box0(V3 lo, V3 hi, V4 c) { Box3(lo, hi, c, kWidth, 0, true); }
}  // namespace draw

using K = TQelRowKind;
using namespace nav;

// The navigation classes, then the debug draw manager, as the module's
// method table ends.
constexpr TQelMethodRow kNavigation[] = {
    VeskRecordRow<&LineCreate>(u"TVENavMeshLine2D.Create[0]", K::Constructor),
    VeskRecordRow<&Line::IsLeft>(u"TVENavMeshLine2D.IsLeft[0]", K::ClassLevel),
    VeskRecordRow<&LineTranslate>(u"TVENavMeshLine2D.Translate[0]", K::Forward),
    VeskRecordRow<&LineSignedDistance>(u"TVENavMeshLine2D.SignedDistance[0]", K::Forward),
    VeskRecordRow<&LineSide0>(u"TVENavMeshLine2D.GetSide[0]", K::Forward),
    VeskRecordRow<&LineSide1>(u"TVENavMeshLine2D.GetSide[1]", K::Forward),
    VeskRecordRow<&LineIntersect0>(u"TVENavMeshLine2D.Intersect[0]", K::Forward),
    VeskRecordRow<&LineIntersect1>(u"TVENavMeshLine2D.Intersect[1]", K::Forward),
    VeskRecordRow<&LineDistance>(u"TVENavMeshLine2D.DistanceToPoint[0]", K::Forward),
    VeskRecordRow<&LinePointA>(u"TVENavMeshLine2D.|GetPointA[0]", K::FieldRead),
    VeskRecordRow<&LinePointB>(u"TVENavMeshLine2D.|GetPointB[0]", K::FieldRead),
    VeskRecordRow<&LineSetPointA>(u"TVENavMeshLine2D.|SetPointA[0]", K::Forward),
    VeskRecordRow<&LineSetPointB>(u"TVENavMeshLine2D.|SetPointB[0]", K::Forward),
    VeskRecordRow<&LineNormal>(u"TVENavMeshLine2D.|GetNormal[0]", K::Forward),
    VeskRecordRow<&LineLength>(u"TVENavMeshLine2D.|GetLength[0]", K::Forward),
    VeskRecordRow<&LineDirection>(u"TVENavMeshLine2D.|GetDirection[0]", K::Forward),

    VeskConstructor<Cell>(u"TVENavMeshCell.Create[0]"),
    VeskRecordRow<&CellCreate1>(u"TVENavMeshCell.Create[1]", K::Constructor),
    VeskRecordRow<&CellInitialize>(u"TVENavMeshCell.Initialize[0]", K::Forward),
    VeskRecordRow<&Cell::IsLeft>(u"TVENavMeshCell.IsLeft[0]", K::ClassLevel),
    VeskRecordRow<&CellHeight>(u"TVENavMeshCell.HeightOnCell[0]", K::Forward),
    VeskRecordRow<&CellComputeHeight>(u"TVENavMeshCell.ComputeHeightOnCell[0]", K::Forward),
    VeskRecordRow<&CellContains0>(u"TVENavMeshCell.Contains[0]", K::Forward),
    VeskRecordRow<&CellContains1>(u"TVENavMeshCell.Contains[1]", K::Forward),
    {u"TVENavMeshCell.ClassifyPathToCell[0]", K::Forward, &VeskNative<&CellClassify0>},
    {u"TVENavMeshCell.ClassifyPathToCell[1]", K::Forward, &VeskNative<&CellClassify1>},
    VeskRecordRow<&CellRandom>(u"TVENavMeshCell.GetRandomPoint[0]", K::Forward),
    VeskRecordRow<&CellCenter>(u"TVENavMeshCell.|GetCenter[0]", K::FieldRead),
    {u"TVENavMeshCell.|GetWalls[0]", K::FieldRead, &VeskNative<&CellWalls>},
    {u"TVENavMeshCell.|GetWallMidpoints[0]", K::FieldRead, &VeskNative<&CellWallMidpoints>},
    VeskRecordRow<&CellArrivalCost>(u"TVENavMeshCell.|GetArrivalCost[0]", K::FieldRead),
    VeskRecordRow<&CellHeuristic>(u"TVENavMeshCell.|GetHeuristic[0]", K::FieldRead),
    VeskRecordRow<&CellTotalCost>(u"TVENavMeshCell.|GetTotalCost[0]", K::Forward),
    VeskRecordRow<&CellArrivalWall>(u"TVENavMeshCell.|GetArrivalWall[0]", K::FieldRead),
    VeskRecordRow<&CellSessionId>(u"TVENavMeshCell.|GetSessionId[0]", K::FieldRead),
    VeskRecordRow<&CellSetSessionId>(u"TVENavMeshCell.|SetSessionId[0]", K::FieldWrite),

    VeskConstructor<Waypoint>(u"TVENavMeshWaypoint.Create[0]"),
    VeskRecordRow<&WaypointCreate1>(u"TVENavMeshWaypoint.Create[1]", K::Constructor),
    VeskRecordRow<&WaypointPosition>(u"TVENavMeshWaypoint.|GetPosition[0]", K::FieldRead),
    VeskRecordRow<&WaypointSetPosition>(u"TVENavMeshWaypoint.|SetPosition[0]", K::FieldWrite),
    VeskRecordRow<&WaypointCell>(u"TVENavMeshWaypoint.|GetCell[0]", K::FieldRead),
    VeskRecordRow<&WaypointSetCell>(u"TVENavMeshWaypoint.|SetCell[0]", K::FieldWrite),

    VeskRecordRow<&PathCreate0>(u"TVENavMeshPath.Create[0]", K::Constructor),
    {u"TVENavMeshPath.Create[1]", K::Constructor, &VeskNative<&PathCreate1>},
    {u"TVENavMeshPath.Initialize[0]", K::Forward, &VeskNative<&PathInitialize>},
    VeskRecordRow<&PathClear>(u"TVENavMeshPath.Clear[0]", K::Forward),
    VeskRecordRow<&PathAdd>(u"TVENavMeshPath.Add[0]", K::Forward),
    VeskRecordRow<&PathFinish>(u"TVENavMeshPath.FinishPath[0]", K::Forward),
    VeskRecordRow<&PathFurthest0>(u"TVENavMeshPath.FurthestVisibleWayPoint[0]", K::Forward),
    VeskRecordRow<&PathFurthest1>(u"TVENavMeshPath.FurthestVisibleWayPoint[1]", K::Forward),
    VeskRecordRow<&PathFurthest2>(u"TVENavMeshPath.FurthestVisibleWayPoint[2]", K::Forward),
    VeskRecordRow<&PathIsLeft>(u"TVENavMeshPath.IsLeft[0]", K::ClassLevel),
    VeskRecordRow<&PathFirst>(u"TVENavMeshPath.|GetFirst[0]", K::Forward),
    VeskRecordRow<&PathLast>(u"TVENavMeshPath.|GetLast[0]", K::Forward),
    VeskRecordRow<&PathWaypoint>(u"TVENavMeshPath.|GetWaypoint[0]", K::Forward),
    VeskRecordRow<&PathCount>(u"TVENavMeshPath.|GetCount[0]", K::Forward),
    VeskRecordRow<&PathOwner>(u"TVENavMeshPath.|GetOwner[0]", K::FieldRead),
    VeskRecordRow<&PathStart>(u"TVENavMeshPath.|GetStartPoint[0]", K::FieldRead),
    VeskRecordRow<&PathEnd>(u"TVENavMeshPath.|GetEndPoint[0]", K::FieldRead),

    VeskConstructor<Mesh>(u"TVENavMesh.Create[0]"),
    VeskRecordRow<&MeshClear>(u"TVENavMesh.Clear[0]", K::Forward),
    VeskRecordRow<&MeshAddCell>(u"TVENavMesh.AddCell[0]", K::Forward),
    VeskRecordRow<&MeshAddFace>(u"TVENavMesh.AddFace[0]", K::Forward),
    VeskRecordRow<&MeshLink>(u"TVENavMesh.LinkCells[0]", K::Forward),
    VeskRecordRow<&MeshRandom>(u"TVENavMesh.GetRandomPoint[0]", K::Forward),
    VeskRecordRow<&MeshAdjust>(u"TVENavMesh.AdjustPositionForEntitySize[0]", K::Forward),
    VeskRecordRow<&MeshSnapToCell>(u"TVENavMesh.SnapPointToCell[0]", K::Forward),
    VeskRecordRow<&MeshSnapToMesh>(u"TVENavMesh.SnapPointToMesh[0]", K::Forward),
    VeskRecordRow<&MeshClosest>(u"TVENavMesh.FindClosestCell[0]", K::Forward),
    VeskRecordRow<&MeshCells>(u"TVENavMesh.|GetCells[0]", K::Forward),
    VeskRecordRow<&MeshCount>(u"TVENavMesh.|GetCount[0]", K::Forward),

    VeskConstructor<Node>(u"TVENavMeshNode.Create[0]"),
    VeskRecordRow<&NodeCreate1>(u"TVENavMeshNode.Create[1]", K::Constructor),
    VeskRecordRow<&NodeCompare>(u"TVENavMeshNode.CompareTo[0]", K::Forward),
    VeskRecordRow<&NodeCell>(u"TVENavMeshNode.|GetCell[0]", K::FieldRead),
    VeskRecordRow<&NodeSetCell>(u"TVENavMeshNode.|SetCell[0]", K::FieldWrite),
    VeskRecordRow<&NodeCost>(u"TVENavMeshNode.|GetCost[0]", K::FieldRead),
    VeskRecordRow<&NodeSetCost>(u"TVENavMeshNode.|SetCost[0]", K::FieldWrite),

    {u"TVENavMeshPathFinder.Create[0]", K::Constructor, &VeskNative<&MeshUserCreate<Finder>>},
    VeskRecordRow<&FinderClear>(u"TVENavMeshPathFinder.Clear[0]", K::Forward),
    VeskRecordRow<&FinderWarp>(u"TVENavMeshPathFinder.Warp[0]", K::Forward),
    VeskRecordRow<&FinderWarpInside>(u"TVENavMeshPathFinder.WarpInside[0]", K::Forward),
    VeskRecordRow<&FinderCompute0>(u"TVENavMeshPathFinder.ComputePath[0]", K::Forward),
    VeskRecordRow<&FinderCompute1>(u"TVENavMeshPathFinder.ComputePath[1]", K::Forward),
    VeskRecordRow<&FinderNext>(u"TVENavMeshPathFinder.GotoNextWaypoint[0]", K::Forward),
    VeskRecordRow<&FinderAdjust>(u"TVENavMeshPathFinder.AdjustWaypoints[0]", K::Forward),
    VeskRecordRow<&FinderOptimize>(u"TVENavMeshPathFinder.OptimizePath[0]", K::Forward),
    VeskRecordRow<&FinderAtGoal>(u"TVENavMeshPathFinder.|GetIsAtGoalWaypoint[0]", K::Forward),
    VeskRecordRow<&FinderWaypointPosition>(u"TVENavMeshPathFinder.|GetWaypointPosition[0]", K::Forward),
    VeskRecordRow<&FinderDirection>(u"TVENavMeshPathFinder.|GetDirectionToWaypoint[0]", K::Forward),
    VeskRecordRow<&FinderDistance>(u"TVENavMeshPathFinder.|GetDistanceToWaypoint[0]", K::Forward),
    VeskRecordRow<&FinderPosition>(u"TVENavMeshPathFinder.|GetPosition[0]", K::Forward),
    VeskRecordRow<&FinderSetPosition>(u"TVENavMeshPathFinder.|SetPosition[0]", K::Forward),
    VeskRecordRow<&FinderNextWaypoint>(u"TVENavMeshPathFinder.|GetNextWaypoint[0]", K::FieldRead),
    VeskRecordRow<&FinderPath>(u"TVENavMeshPathFinder.|GetPath[0]", K::FieldRead),
    VeskRecordRow<&FinderRadius>(u"TVENavMeshPathFinder.|GetEntityRadius[0]", K::FieldRead),
    VeskRecordRow<&FinderSetRadius>(u"TVENavMeshPathFinder.|SetEntityRadius[0]", K::FieldWrite),
    VeskRecordRow<&FinderAutoOptimize>(u"TVENavMeshPathFinder.|GetAutoOptimize[0]", K::FieldRead),
    VeskRecordRow<&FinderSetAutoOptimize>(u"TVENavMeshPathFinder.|SetAutoOptimize[0]", K::FieldWrite),

    VeskConstructor<Heap>(u"TVENavMeshHeap.Create[0]"),
    VeskRecordRow<&HeapClear>(u"TVENavMeshHeap.Clear[0]", K::Forward),
    VeskRecordRow<&HeapInitialize>(u"TVENavMeshHeap.Initialize[0]", K::Forward),
    VeskRecordRow<&HeapAddCell>(u"TVENavMeshHeap.AddCell[0]", K::Forward),
    VeskRecordRow<&HeapAdjustCell>(u"TVENavMeshHeap.AdjustCell[0]", K::Forward),
    VeskRecordRow<&HeapSessionId>(u"TVENavMeshHeap.|GetSessionId[0]", K::FieldRead),
    VeskRecordRow<&HeapGoal>(u"TVENavMeshHeap.|GetGoal[0]", K::FieldRead),
    VeskRecordRow<&HeapTop>(u"TVENavMeshHeap.|GetTop[0]", K::Forward),
    VeskRecordRow<&HeapIsEmpty>(u"TVENavMeshHeap.|GetIsEmpty[0]", K::Forward),

    {u"TVENavMeshAgent.Create[0]", K::Constructor, &VeskNative<&MeshUserCreate<Agent>>},
    VeskRecordRow<&AgentCompute>(u"TVENavMeshAgent.ComputePath[0]", K::Forward),
    VeskRecordRow<&AgentStart>(u"TVENavMeshAgent.StartNavigation[0]", K::Forward),
    VeskRecordRow<&AgentMove0>(u"TVENavMeshAgent.Move[0]", K::Forward),
    VeskRecordRow<&AgentMove1>(u"TVENavMeshAgent.Move[1]", K::Forward),
    VeskRecordRow<&AgentUpdate>(u"TVENavMeshAgent.Update[0]", K::Forward),
    VeskRecordRow<&AgentDirection>(u"TVENavMeshAgent.|GetDirection[0]", K::FieldRead),
    VeskRecordRow<&AgentSetDirection>(u"TVENavMeshAgent.|SetDirection[0]", K::FieldWrite),
    VeskRecordRow<&AgentWaypointDirection>(u"TVENavMeshAgent.|GetWaypointDirection[0]", K::Forward),
    VeskRecordRow<&AgentCurrent>(u"TVENavMeshAgent.|GetCurrentWaypoint[0]", K::Forward),
    VeskRecordRow<&AgentActive>(u"TVENavMeshAgent.|GetIsActive[0]", K::Forward),
    VeskRecordRow<&AgentHasPath>(u"TVENavMeshAgent.|GetHasPath[0]", K::Forward),
    VeskRecordRow<&AgentRadius>(u"TVENavMeshAgent.|GetEntityRadius[0]", K::FieldRead),
    VeskRecordRow<&AgentSetRadius>(u"TVENavMeshAgent.|SetEntityRadius[0]", K::FieldWrite),
    VeskRecordRow<&AgentMesh>(u"TVENavMeshAgent.|GetNavMesh[0]", K::FieldRead),
    VeskRecordRow<&AgentFinder>(u"TVENavMeshAgent.|GetPathFinder[0]", K::FieldRead),
    VeskRecordRow<&AgentTarget>(u"TVENavMeshAgent.|GetTargetPosition[0]", K::FieldRead),
    VeskRecordRow<&AgentPosition>(u"TVENavMeshAgent.|GetPosition[0]", K::FieldRead),
    VeskRecordRow<&AgentSetPosition>(u"TVENavMeshAgent.|SetPosition[0]", K::FieldWrite),

    VeskRecordRow<&draw::Enabled>(u"TVEDebugDrawManager.|GetEnabled[0]", K::ClassLevel),
    VeskRecordRow<&draw::SetEnabled>(u"TVEDebugDrawManager.|SetEnabled[0]", K::ClassLevel),
    VeskRecordRow<&draw::Locked>(u"TVEDebugDrawManager.|GetLocked[0]", K::ClassLevel),
    VeskRecordRow<&draw::SetLocked>(u"TVEDebugDrawManager.|SetLocked[0]", K::ClassLevel),
    VeskRecordRow<&draw::Line0>(u"TVEDebugDrawManager.AddLine[0]", K::Adapter),
    VeskRecordRow<&draw::Line1>(u"TVEDebugDrawManager.AddLine[1]", K::Adapter),
    VeskRecordRow<&draw::Line2>(u"TVEDebugDrawManager.AddLine[2]", K::Adapter),
    VeskRecordRow<&draw::Line3>(u"TVEDebugDrawManager.AddLine[3]", K::ClassLevel),
    VeskRecordRow<&draw::Cross0>(u"TVEDebugDrawManager.AddCross[0]", K::Adapter),
    VeskRecordRow<&draw::Cross1>(u"TVEDebugDrawManager.AddCross[1]", K::Adapter),
    VeskRecordRow<&draw::Cross2>(u"TVEDebugDrawManager.AddCross[2]", K::Adapter),
    VeskRecordRow<&draw::Cross3>(u"TVEDebugDrawManager.AddCross[3]", K::ClassLevel),
    VeskRecordRow<&draw::Sphere0>(u"TVEDebugDrawManager.AddSphere[0]", K::Adapter),
    VeskRecordRow<&draw::Sphere1>(u"TVEDebugDrawManager.AddSphere[1]", K::Adapter),
    VeskRecordRow<&draw::Sphere2>(u"TVEDebugDrawManager.AddSphere[2]", K::Adapter),
    VeskRecordRow<&draw::Sphere3>(u"TVEDebugDrawManager.AddSphere[3]", K::ClassLevel),
    VeskRecordRow<&draw::Triangle0>(u"TVEDebugDrawManager.AddTriangle[0]", K::Adapter),
    VeskRecordRow<&draw::Triangle1>(u"TVEDebugDrawManager.AddTriangle[1]", K::Adapter),
    VeskRecordRow<&draw::Triangle2>(u"TVEDebugDrawManager.AddTriangle[2]", K::Adapter),
    VeskRecordRow<&draw::Triangle3>(u"TVEDebugDrawManager.AddTriangle[3]", K::ClassLevel),
    VeskRecordRow<&draw::Box0>(u"TVEDebugDrawManager.AddAABB[0]", K::Adapter),
    VeskRecordRow<&draw::Box1>(u"TVEDebugDrawManager.AddAABB[1]", K::Adapter),
    VeskRecordRow<&draw::Box2>(u"TVEDebugDrawManager.AddAABB[2]", K::Adapter),
    VeskRecordRow<&draw::Box3>(u"TVEDebugDrawManager.AddAABB[3]", K::ClassLevel),
};

}  // namespace

// Ties the module name to the navigation and debug draw rows; the last two lists are empty.
const TQelModuleTable NavigationTable{kModule, kNavigation, {}, {}};

}  // namespace veskScriptApiTypes

}  // namespace vesk
