// Paths on navigation meshes: the search, the waypoints it leaves, the funnel,
// sight-based optimisation and the agent; and the navigation-mesh level
// object that builds a mesh from its children (records from
// tests/fixtures/scene/make_level_objects.py).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Engine/engine/collision/VENavPath.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/scene/VELNavMesh.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/foundation/util/VEException.h"
#include "level_fixtures.h"
#include "VERecordingPropertyEditor.h"

namespace vesk {
namespace {

TGLVectorf3 V3(float x, float y, float z) { return {x, y, z}; }

::testing::AssertionResult Near3(const TGLVectorf3& a, const TGLVectorf3& b, double eps = 1e-4) {
  if (Vec3SameValue(a, b, eps)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

// Unit squares at (x, z), two triangles each (split along x = z), linked.
void AddSquares(TVENavMesh& mesh, std::initializer_list<std::pair<int, int>> squares) {
  for (auto [ix, iz] : squares) {
    const float x = float(ix), z = float(iz);
    mesh.AddFace(V3(x, 0, z), V3(x + 1, 0, z), V3(x + 1, 0, z + 1));
    mesh.AddFace(V3(x, 0, z), V3(x + 1, 0, z + 1), V3(x, 0, z + 1));
  }
  mesh.LinkCells();
}

// An L: three squares along x, then two more up z from the last; the inner
// corner is (2, 1).
void LCorridor(TVENavMesh& mesh) { AddSquares(mesh, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}); }

// A path finder standing at `from`, with or without the funnel.
std::unique_ptr<TVENavMeshPathFinder> FinderAt(TVENavMesh& mesh, const TGLVectorf3& from, bool optimize) {
  auto finder = std::make_unique<TVENavMeshPathFinder>(&mesh);
  finder->AutoOptimize = optimize;
  finder->SetPosition(from);
  return finder;
}

std::vector<TGLVectorf3> Positions(const TVENavMeshPath& path) {
  std::vector<TGLVectorf3> out;
  for (int i = 0; i < path.Count(); ++i) out.push_back(path.Waypoint(i)->Position);
  return out;
}

TEST(NavPath, FunnelKeepsTheInnerCornerOfAnLShapedCorridor) {
  TVENavMesh mesh;
  LCorridor(mesh);
  TVENavMeshPathFinder finder(&mesh);
  finder.SetPosition(V3(0.5f, 3, 0.5f));
  TVENavMeshDebugInfo debug;
  ASSERT_TRUE(finder.ComputePath(V3(2.5f, 9, 2.5f), &debug));
  const std::vector<TGLVectorf3> points = Positions(*finder.Path());
  ASSERT_EQ(points.size(), 3u);
  EXPECT_TRUE(Near3(points[0], V3(0.5f, 3, 0.5f)));
  EXPECT_TRUE(Near3(points[1], V3(2, 0, 1)));
  EXPECT_TRUE(Near3(points[2], V3(2.5f, 0, 2.5f)));  // the goal takes its cell's height
  EXPECT_EQ(finder.NextWaypoint(), finder.Path()->First());
  EXPECT_EQ(finder.Path()->Last(), finder.Path()->EndPoint());
  // The walk recorded one crossing per cell it left.
  EXPECT_EQ(debug.PathCells.size(), debug.CrossingPoints.size());
  EXPECT_EQ(debug.PathCells.front(), mesh.FindClosestCell(V3(0.5f, 0, 0.5f)));

  // A radius keeps the corner off the blocked walls: both move away by the width.
  finder.EntityRadius = 0.1f;
  ASSERT_TRUE(finder.ComputePath(V3(2.5f, 0, 2.5f)));
  ASSERT_EQ(finder.Path()->Count(), 3);
  EXPECT_TRUE(Near3(finder.Path()->Waypoint(1)->Position, V3(2.2f, 0, 0.8f)));
}

TEST(NavPath, WithoutOptimizingTheWaypointsAreTheCentresOfTheCrossedCells) {
  TVENavMesh mesh;
  LCorridor(mesh);
  std::unique_ptr<TVENavMeshPathFinder> owned = FinderAt(mesh, V3(0.5f, 0, 0.5f), false);
  TVENavMeshPathFinder& finder = *owned;
  ASSERT_TRUE(finder.ComputePath(V3(2.5f, 0, 2.5f)));
  const TVENavMeshPath& path = *finder.Path();
  ASSERT_GE(path.Count(), 8);
  EXPECT_EQ(path.Waypoint(1)->Cell, finder.CurrentCell());
  for (int i = 1; i < path.Count() - 1; ++i) {
    const TVENavMeshWaypoint& w = *path.Waypoint(i);
    EXPECT_TRUE(Near3(w.Position, w.Cell->Center())) << i;
    EXPECT_GE(w.Cell->WallIndexTo(path.Waypoint(i + 1)->Cell), 0) << "waypoint " << i << " leads to a neighbour";
  }
  EXPECT_EQ(path.Last()->Cell, finder.GoalCell());
  EXPECT_TRUE(Near3(path.Last()->Position, V3(2.5f, 0, 2.5f)));

  // Optimising by sight keeps the start, the last waypoint before the corner
  // that sees past it, and the goal; every kept waypoint sees the next.
  finder.OptimizePath(0);
  ASSERT_GE(path.Count(), 3);
  ASSERT_LT(path.Count(), 8);
  EXPECT_EQ(path.First(), path.StartPoint());
  EXPECT_EQ(path.Last(), path.EndPoint());
  for (int i = 0; i + 1 < path.Count(); ++i)
    EXPECT_TRUE(mesh.LineOfSightTest(path.Waypoint(i)->Cell, path.Waypoint(i)->Position, 0.001f,
                                     path.Waypoint(i + 1)->Position))
        << i;
}

TEST(NavPath, StartAndGoalInOneCell) {
  TVENavMesh mesh;
  LCorridor(mesh);
  TVENavMeshAgent agent(&mesh);
  agent.Position = V3(0.6f, 0, 0.2f);
  ASSERT_TRUE(agent.ComputePath(V3(0.9f, 0, 0.1f)));
  const TVENavMeshPath& path = *agent.PathFinder()->Path();
  ASSERT_EQ(path.Count(), 2);
  EXPECT_EQ(path.First(), path.StartPoint());
  EXPECT_EQ(path.Last(), path.EndPoint());
  EXPECT_TRUE(agent.HasPath());
  EXPECT_FALSE(agent.IsActive());
  agent.StartNavigation();
  EXPECT_EQ(agent.WaypointIndex(), 1);
  EXPECT_EQ(agent.CurrentWaypoint(), path.EndPoint());
  EXPECT_TRUE(Near3(agent.TargetPosition(), V3(0.9f, 0, 0.1f)));
}

TEST(NavPath, AGoalOutsideTheMeshEntersThroughItsClosestCell) {
  TVENavMesh mesh;
  AddSquares(mesh, {{0, 0}, {1, 0}});
  // Lift the far square's plane so the goal's height shows where it entered.
  TVENavMesh sloped;
  sloped.AddFace(V3(0, 0, 0), V3(1, 0, 0), V3(1, 0, 1));
  sloped.AddFace(V3(0, 0, 0), V3(1, 0, 1), V3(0, 0, 1));
  sloped.AddFace(V3(1, 0, 0), V3(2, 2, 0), V3(2, 2, 1));
  sloped.AddFace(V3(1, 0, 0), V3(2, 2, 1), V3(1, 0, 1));
  sloped.LinkCells();
  TVENavMeshPathFinder finder(&sloped);
  finder.SetPosition(V3(0.2f, 0, 0.5f));
  ASSERT_TRUE(finder.ComputePath(V3(1.5f, 50, -3)));
  EXPECT_EQ(finder.GoalCell(), sloped.Cells(2));
  EXPECT_TRUE(Near3(finder.Goal(), V3(1.5f, 1, -3)));
  EXPECT_TRUE(Near3(finder.Path()->Last()->Position, V3(1.5f, 1, -3)));

  TVENavMeshPathFinder nowhere(&mesh);
  nowhere.SetPosition(V3(0.5f, 0, 0.5f));
  EXPECT_FALSE(TVENavMeshPathFinder(nullptr).ComputePath(V3(0, 0, 0)));
  TVENavMesh empty;
  TVENavMeshPathFinder lost(&empty);
  EXPECT_FALSE(lost.ComputePath(V3(0, 0, 0)));
  EXPECT_EQ(lost.NextWaypoint(), nullptr);
  EXPECT_EQ(lost.Path()->Count(), 0);
  // No cell to warp to: everything stays.
  lost.SetPosition(V3(1, 2, 3));
  EXPECT_TRUE(Near3(lost.Warp(V3(5, 5, 5), 0), V3(1, 2, 3)));
  TGLVectorf3 inside = V3(7, 7, 7);
  EXPECT_TRUE(Near3(lost.WarpInside(0, inside), V3(7, 7, 7)));
  EXPECT_TRUE(Near3(lost.WaypointPosition(), V3(0, 0, 0)));
  EXPECT_TRUE(Near3(lost.DirectionToWaypoint(), V3(0, 0, 0)));
  EXPECT_EQ(lost.DistanceToWaypoint(), 0);

  // Warping onto a mesh snaps into the closest cell and keeps the height asked for.
  // From the centre (1/3, 2/3) of the cell by x = 0 towards (-1, 0.5), 90 %
  // of the way to x = 0.
  const TGLVectorf3 warped = V3(1.0f / 30, 4, 2.0f / 3 - 0.9f * (2.0f / 3 - 0.625f));
  EXPECT_TRUE(Near3(nowhere.Warp(V3(-1, 4, 0.5f), 0), warped));
  EXPECT_EQ(nowhere.CurrentCell(), mesh.FindClosestCell(V3(0.1f, 0, 0.8f)));
  TGLVectorf3 p = V3(0.5f, 9, 0.7f);
  EXPECT_TRUE(Near3(nowhere.WarpInside(0, p), V3(0.5f, 0, 0.7f)));
  EXPECT_TRUE(Near3(nowhere.Position(), warped));
}

TEST(NavPath, TwoSearchesOnOneMeshNeedNoReset) {
  TVENavMesh mesh;
  LCorridor(mesh);
  std::unique_ptr<TVENavMeshPathFinder> owned = FinderAt(mesh, V3(0.5f, 0, 0.5f), false);
  TVENavMeshPathFinder& finder = *owned;
  ASSERT_TRUE(finder.ComputePath(V3(2.5f, 0, 2.5f)));
  const std::int32_t firstSession = finder.SessionId();
  // Back the other way, from the far end.
  finder.SetPosition(V3(2.5f, 0, 2.8f));
  ASSERT_TRUE(finder.ComputePath(V3(0.2f, 0, 0.2f)));
  EXPECT_GT(finder.SessionId(), firstSession);

  TVENavMesh fresh;
  LCorridor(fresh);
  std::unique_ptr<TVENavMeshPathFinder> once = FinderAt(fresh, V3(2.5f, 0, 2.8f), false);
  ASSERT_TRUE(once->ComputePath(V3(0.2f, 0, 0.2f)));
  const std::vector<TGLVectorf3> a = Positions(*finder.Path()), b = Positions(*once->Path());
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(Near3(a[i], b[i], 1e-6)) << i;
}

TEST(NavPath, TheLoopGuardEndsAWalkThatGoesInCircles) {
  // Three triangles on one edge: linking leaves the first and the third
  // pointing at each other and the second at the first alone, so the walk
  // from the first cell never reaches the goal cell (the second).
  TVENavMesh mesh;
  TVENavMeshCell* a = mesh.AddFace(V3(1, 0, 0), V3(0, 0, 0), V3(0.5f, 0, 1));
  TVENavMeshCell* b = mesh.AddFace(V3(0, 0, 0), V3(1, 0, 0), V3(0.5f, 0, -1));
  TVENavMeshCell* c = mesh.AddFace(V3(1, 0, 0), V3(0, 0, 0), V3(0.5f, 5, 1));
  mesh.LinkCells();
  ASSERT_EQ(a->Link(0), c);
  ASSERT_EQ(c->Link(0), a);
  ASSERT_EQ(b->Link(0), a);
  std::unique_ptr<TVENavMeshPathFinder> owned = FinderAt(mesh, V3(0.5f, 0, 0.3f), false);
  TVENavMeshPathFinder& finder = *owned;
  TVENavMeshDebugInfo debug;
  EXPECT_FALSE(finder.ComputePath(V3(0.5f, 0, -0.3f), &debug));
  EXPECT_EQ(finder.NextWaypoint(), nullptr);
  EXPECT_EQ(finder.GoalCell(), nullptr);
  EXPECT_EQ(debug.PathCells, (std::vector<TVENavMeshCell*>{a, c, a}));
  EXPECT_EQ(finder.Path()->Count(), 3);  // the start and the two waypoints added before the guard
}

TEST(NavPath, AdjustingTheLastNodeOfTheOpenListUpdatesItsCost) {
  TVENavMesh mesh;
  AddSquares(mesh, {{0, 0}, {1, 0}});
  TVENavMeshCell* from = mesh.Cells(0);
  TVENavMeshCell* near = mesh.Cells(1);
  TVENavMeshCell* far = mesh.Cells(2);
  TVENavMeshHeap heap;
  heap.Initialize(mesh.NextSession(), V3(5, 0, 0.5f));
  ASSERT_TRUE(from->QueryForPath(heap, nullptr, 0));
  ASSERT_TRUE(near->QueryForPath(heap, from, 5));
  ASSERT_TRUE(far->QueryForPath(heap, from, 100));
  ASSERT_EQ(heap.Node(heap.Count() - 1).Cell, far);
  // A cheaper arrival: the node moves up with its new cost.
  EXPECT_TRUE(far->QueryForPath(heap, from, 1));
  EXPECT_FALSE(far->QueryForPath(heap, from, 2));  // not cheaper
  EXPECT_FLOAT_EQ(far->ArrivalCost(), 1);
  std::vector<TVENavMeshCell*> order;
  while (!heap.IsEmpty()) {
    const TVENavMeshNode node = heap.Top();
    EXPECT_FLOAT_EQ(node.Cost, node.Cell->TotalCost());
    order.push_back(node.Cell);
  }
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], from);
  EXPECT_EQ(far->TotalCost() < near->TotalCost() ? order[1] : order[2], far);
  heap.AdjustCell(far);  // no node any more: nothing happens
  EXPECT_TRUE(heap.IsEmpty());
  EXPECT_EQ(heap.Top().Cell, nullptr);
}

TEST(NavPath, AgentsAdvanceByArrivingOrByPassingAWaypoint) {
  TVENavMesh mesh;
  AddSquares(mesh, {{0, 0}, {1, 0}, {2, 0}});
  TVENavMeshAgent agent(&mesh);
  agent.Position = V3(0.2f, 0, 0.5f);
  ASSERT_TRUE(agent.ComputePath(V3(2.8f, 0, 0.5f)));
  // A straight corridor: the funnel keeps the start and the goal.
  ASSERT_EQ(agent.PathFinder()->Path()->Count(), 2);
  agent.StartNavigation();
  ASSERT_EQ(agent.WaypointIndex(), 1);
  EXPECT_TRUE(Near3(agent.WaypointDirection(), V3(1, 0, 0)));

  // EntityRadius 0: arrival epsilon 0, so landing on the waypoint is no arrival...
  agent.Move(V3(2.6f, 0, 0));
  EXPECT_TRUE(Near3(agent.Position, V3(2.8f, 0, 0.5f)));
  EXPECT_EQ(agent.WaypointIndex(), 1);
  // ...moving away backwards is none either...
  EXPECT_TRUE(agent.Update(V3(2.7f, 0, 0.5f), 0.01f));
  EXPECT_TRUE(agent.Update(V3(2.5f, 0, 0.5f), 0.01f));
  EXPECT_EQ(agent.WaypointIndex(), 1);
  EXPECT_TRUE(Near3(agent.Direction, V3(-1, 0, 0)));
  // ...but passing it is, however far beyond.
  EXPECT_FALSE(agent.Update(V3(3.5f, 0, 0.5f), 0.01f));
  EXPECT_EQ(agent.WaypointIndex(), -1);
  EXPECT_FALSE(agent.IsActive());
  EXPECT_EQ(agent.CurrentWaypoint(), nullptr);
  EXPECT_FALSE(agent.Update(V3(0, 0, 0), 1));
  EXPECT_TRUE(Near3(agent.Position, V3(3.5f, 0, 0.5f)));
  EXPECT_TRUE(Near3(agent.WaypointDirection(), V3(0, 0, 0)));

  // With a radius the step length is the arrival epsilon.
  agent.Position = V3(0.2f, 0, 0.5f);
  agent.EntityRadius = 0.05f;
  ASSERT_TRUE(agent.ComputePath(V3(2.8f, 0, 0.5f)));
  agent.StartNavigation();
  agent.Move(V3(1, 0, 0));  // 1.6 short of it: farther than the step
  EXPECT_EQ(agent.WaypointIndex(), 1);
  agent.Move(V3(1, 0, 0));  // 0.6 short: within one step
  EXPECT_FALSE(agent.IsActive());
}

TEST(NavPath, GoingPastTheLastWaypointRaisesTheListsIndexError) {
  TVENavMesh mesh;
  LCorridor(mesh);
  TVENavMeshPathFinder finder(&mesh);
  finder.SetPosition(V3(0.5f, 0, 0.5f));
  ASSERT_TRUE(finder.ComputePath(V3(2.5f, 0, 2.5f)));
  ASSERT_EQ(finder.Path()->Count(), 3);
  EXPECT_FALSE(finder.IsAtGoalWaypoint());
  EXPECT_FLOAT_EQ(finder.DistanceToWaypoint(), 0);
  finder.GotoNextWaypoint();
  EXPECT_TRUE(Near3(finder.WaypointPosition(), V3(2, 0, 1)));
  EXPECT_TRUE(Near3(finder.DirectionToWaypoint(), Vec3Normalize(V3(1.5f, 0, 0.5f))));
  finder.GotoNextWaypoint();
  EXPECT_TRUE(finder.IsAtGoalWaypoint());
  EXPECT_EQ(finder.CurrentCell(), finder.GoalCell());
  try {
    finder.GotoNextWaypoint();
    ADD_FAILURE() << "no exception";
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
}

TEST(NavPath, CornersMoveOnlyWhereBorderWallsOfTwoCellsMeet) {
  TVENavMesh mesh;
  LCorridor(mesh);
  using F = TVENavMeshFunnel;
  TVENavMeshCell* below = mesh.FindClosestCell(V3(1.5f, 0, 0.9f));  // has the wall z = 1 up to (2, 1)
  std::vector<F::Portal> portals{{{0.5f, 0.5f}, below}, {{0.5f, 0.5f}, below}, {{2, 1}, below},
                                 {{2, 0}, below},       {{2, 1}, below},       {{3, 0}, below},
                                 {{2.5f, 2.5f}, below}, {{2.5f, 2.5f}, below}};
  F::MovePortalsOffCorners(portals, 0.2f);
  EXPECT_NEAR(portals[2].Point.x, 2.2, 1e-5);
  EXPECT_NEAR(portals[2].Point.y, 0.8, 1e-5);
  // The same corner later on the same side moves with it; the other side's
  // points are no corners with two border walls of different cells.
  EXPECT_TRUE(Vec2SameValue(portals[4].Point, portals[2].Point, 1e-6));
  EXPECT_TRUE(Vec2Equal(portals[3].Point, {2, 0}));

  // A lone cell: its two border walls at the corner are one cell's.
  TVENavMesh lone;
  TVENavMeshCell* cell = lone.AddFace(V3(0, 0, 0), V3(4, 0, 0), V3(0, 0, 4));
  std::vector<F::Portal> single{{{1, 1}, cell}, {{1, 1}, cell}, {{0, 0}, cell}, {{4, 0}, cell},
                                {{2, 2}, cell}, {{2, 2}, cell}};
  F::MovePortalsOffCorners(single, 0.5f);
  EXPECT_TRUE(Vec2Equal(single[2].Point, {0, 0}));
  EXPECT_TRUE(Vec2Equal(single[3].Point, {4, 0}));
}

// ---- cells that die under their holders

// A mesh's cells go all at once (cleared, rebuilt or the mesh freed); a cell
// made on its own goes alone. Whatever held one then reads none.
TEST(NavPath, WaypointsNodesAndHeapsReadNoCellOnceTheCellIsFreed) {
  struct Ending {
    const char* name;
    void (*end)(std::unique_ptr<TVENavMesh>& mesh, std::unique_ptr<TVENavMeshCell>& lone);
  } endings[] = {
      {"mesh cleared", [](auto& mesh, auto&) { mesh->Clear(); }},
      // Rebuilt: new cells where the old ones were, at the same indices.
      {"mesh rebuilt", [](auto& mesh, auto&) {
         mesh->Clear();
         AddSquares(*mesh, {{0, 0}, {1, 0}});
       }},
      {"mesh freed", [](auto& mesh, auto&) { mesh.reset(); }},
      {"lone cell freed", [](auto&, auto& lone) { lone.reset(); }},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    auto mesh = std::make_unique<TVENavMesh>();
    AddSquares(*mesh, {{0, 0}, {1, 0}});
    auto lone = std::make_unique<TVENavMeshCell>(V3(5, 0, 0), V3(6, 0, 0), V3(5, 0, 1));
    // Each holder takes a cell of the mesh and the lone cell.
    TVENavMeshWaypoint waypoint(V3(0.5f, 0, 0.5f), mesh->Cells(1));
    TVENavMeshWaypoint loneWaypoint(V3(5.2f, 0, 0.2f), lone.get());
    TVENavMeshNode node(mesh->Cells(2), 1);
    TVENavMeshNode loneNode(lone.get(), 2);
    TVENavMeshHeap heap;
    heap.Initialize(mesh->NextSession(), V3(0, 0, 0));
    for (TVENavMeshCell* cell : {mesh->Cells(0), mesh->Cells(3), lone.get()}) heap.AddCell(cell);
    const bool meshGoes = std::string(ending.name).starts_with("mesh");

    ending.end(mesh, lone);
    EXPECT_EQ(waypoint.Cell == nullptr, meshGoes);
    EXPECT_EQ(node.Cell == nullptr, meshGoes);
    EXPECT_EQ(loneWaypoint.Cell == nullptr, !meshGoes);
    EXPECT_EQ(loneNode.Cell == nullptr, !meshGoes);
    int none = 0;
    while (!heap.IsEmpty()) {
      const TVENavMeshNode top = heap.Top();
      if (!top.Cell) {
        ++none;
        continue;
      }
      // A cell still there is still whole.
      EXPECT_TRUE(std::isfinite(top.Cell->Center().x));
    }
    EXPECT_EQ(none, meshGoes ? 2 : 1);
    // A holder given a live cell again holds it.
    if (mesh && mesh->Count() > 0) {
      waypoint.Cell = mesh->Cells(0);
      EXPECT_EQ(waypoint.Cell, mesh->Cells(0));
    }
  }
}

// A path finder's path outlives a rebuild of its mesh: sight tests from its
// waypoints find no cell (no sight), and stepping on gives no current cell;
// the next search runs on the new cells.
TEST(NavPath, APathFinderSurvivesARebuildOfItsMesh) {
  TVENavMesh mesh;
  LCorridor(mesh);
  const std::unique_ptr<TVENavMeshPathFinder> finder = FinderAt(mesh, V3(0.5f, 0, 0.5f), false);
  ASSERT_TRUE(finder->ComputePath(V3(2.5f, 0, 2.5f)));
  TVENavMeshPath& path = *finder->Path();
  const std::int32_t count = path.Count();
  ASSERT_GE(count, 8);

  mesh.Clear();
  AddSquares(mesh, {{0, 0}, {1, 0}, {2, 0}});
  for (std::int32_t i = 0; i < count; ++i) EXPECT_EQ(path.Waypoint(i)->Cell, nullptr) << i;
  EXPECT_EQ(finder->CurrentCell(), nullptr);
  EXPECT_EQ(finder->GoalCell(), nullptr);
  EXPECT_EQ(path.FurthestVisibleWayPoint(path.First(), 0.001f), path.Waypoint(1));
  EXPECT_EQ(path.FurthestVisibleWayPoint(path.First(), 0.001f, 0.1f, nullptr), path.Waypoint(1));
  finder->OptimizePath(0.1f);  // nothing seen: every waypoint stays
  EXPECT_EQ(path.Count(), count);
  const std::vector<TVENavMeshFunnel::Portal> portals = TVENavMeshFunnel::Portals(path);
  EXPECT_EQ(portals.size(), 4u);  // start and end alone: no walls between stale cells
  finder->GotoNextWaypoint();
  EXPECT_EQ(finder->CurrentCell(), nullptr);

  // The mesh itself lives on: its holders keep it.
  EXPECT_EQ(finder->NavMesh(), &mesh);
  EXPECT_EQ(path.Owner(), &mesh);
  ASSERT_TRUE(finder->ComputePath(V3(2.5f, 0, 0.5f)));
  EXPECT_EQ(finder->CurrentCell(), mesh.FindClosestCell(V3(0.5f, 0, 0.5f)));
  for (std::int32_t i = 0; i < finder->Path()->Count(); ++i) EXPECT_NE(finder->Path()->Waypoint(i)->Cell, nullptr) << i;
}

// Path finders, agents and paths outlive their mesh (a level object's, freed
// with the object): each then acts as one made without a mesh, with no sight,
// no search and nothing to snap to, even once a new mesh takes the freed
// mesh's place and lives.
TEST(NavPath, PathFindersAgentsAndPathsOutliveTheirMesh) {
  auto mesh = std::make_unique<TVENavMesh>();
  LCorridor(*mesh);
  const TGLVectorf3 start = V3(0.5f, 0, 0.5f), goal = V3(2.5f, 0, 2.5f);
  const std::unique_ptr<TVENavMeshPathFinder> finder = FinderAt(*mesh, start, false);
  ASSERT_TRUE(finder->ComputePath(goal));
  TVENavMeshAgent agent(mesh.get());
  agent.Position = start;
  ASSERT_TRUE(agent.ComputePath(goal));
  agent.StartNavigation();
  // A path made apart from a finder, on cells of the mesh.
  TVENavMeshPath own(mesh.get(), start, mesh->FindClosestCell(start), goal, mesh->FindClosestCell(goal));
  own.Add(V3(1.5f, 0, 0.5f), mesh->FindClosestCell(V3(1.5f, 0, 0.5f)));
  own.Add(V3(2.5f, 0, 1.5f), mesh->FindClosestCell(V3(2.5f, 0, 1.5f)));
  own.FinishPath();
  TVENavMeshPath& path = *finder->Path();
  const std::int32_t count = path.Count();
  ASSERT_GE(count, 8);
  const std::vector<TGLVectorf3> before = Positions(path);
  ASSERT_EQ(own.FurthestVisibleWayPoint(own.First(), 0.001f, 0.1f, nullptr), own.Waypoint(1));

  mesh.reset();
  // The freed mesh's record goes to the next mesh made.
  TVENavMesh next;
  LCorridor(next);
  for (const TVENavMeshPath* p : {&path, &own}) {
    EXPECT_EQ(p->Owner(), nullptr);
    TVENavMeshDebugInfo debug;
    EXPECT_EQ(p->FurthestVisibleWayPoint(p->First(), 0.001f, &debug), p->Waypoint(1));
    EXPECT_EQ(p->FurthestVisibleWayPoint(p->First(), 0.001f, 0.1f, &debug), p->Waypoint(1));
    EXPECT_TRUE(debug.SightCells.empty());
  }
  EXPECT_EQ(finder->NavMesh(), nullptr);
  EXPECT_EQ(agent.NavMesh(), nullptr);
  EXPECT_EQ(agent.PathFinder()->NavMesh(), nullptr);
  finder->OptimizePath(0.1f);  // nothing seen: every waypoint stays
  finder->AdjustWaypoints(0.1f);
  const std::vector<TGLVectorf3> after = Positions(path);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(Vec3Equal(after[i], before[i])) << i;
  TGLVectorf3 outside = V3(-1, 0, 0.5f);
  EXPECT_TRUE(Vec3Equal(finder->WarpInside(0.01f, outside), V3(-1, 0, 0.5f)));
  EXPECT_TRUE(Vec3Equal(finder->Warp(V3(1.5f, 0, 0.5f), 0.01f), start));
  // The agent walks the path it has; a new one cannot be found.
  EXPECT_TRUE(agent.Update(agent.CurrentWaypoint()->Position, 0.01f));
  EXPECT_FALSE(agent.ComputePath(start));
  EXPECT_FALSE(agent.HasPath());
  EXPECT_FALSE(finder->ComputePath(V3(2.5f, 0, 0.5f)));
  EXPECT_EQ(finder->CurrentCell(), nullptr);
  EXPECT_EQ(finder->Path()->Count(), 1);
  const std::unique_ptr<TVENavMeshPath> pulled =
      TVENavMeshFunnel::Apply(std::make_unique<TVENavMeshPath>(nullptr, start, nullptr, goal, nullptr), 0);
  EXPECT_EQ(pulled->Owner(), nullptr);
}

// ---- the level object

class NavMeshObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLevelObjectClasses();
    RegisterWorldServices();
    RegisterSceneObjectClasses();
  }
};

TEST_F(NavMeshObjectTest, ARecordWithChildrenBuildsAMeshThatPathsRunOn) {
  const std::string bytes = test::LevelFixture("navmesh.bin");
  TMemoryStream stream(bytes);
  std::unique_ptr<TVELObject> root = TVELObject::FromStream(stream, nullptr, nullptr);
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
  auto* nav = dynamic_cast<TVELNavMesh*>(root.get());
  ASSERT_NE(nav, nullptr);
  TVENavMesh& mesh = *nav->NavMesh();
  ASSERT_EQ(mesh.Count(), 2);  // the two vertices after the first triangle make none
  EXPECT_GE(mesh.Cells(0)->WallIndexTo(mesh.Cells(1)), 0);
  EXPECT_GE(mesh.Cells(1)->WallIndexTo(mesh.Cells(0)), 0);

  TVENavMeshPathFinder finder(&mesh);
  finder.SetPosition(V3(0.2f, 0, 0.2f));
  ASSERT_TRUE(finder.ComputePath(V3(0.8f, 0, 0.8f)));
  EXPECT_EQ(finder.GoalCell(), mesh.Cells(1));
  EXPECT_NEAR(finder.Path()->Last()->Position.y, 0.6, 1e-5);  // on the ramp

  // Saved and read again: the same record, the same mesh.
  TMemoryStream saved;
  root->SaveToStream(saved, false);
  saved.SetPosition(0);
  std::unique_ptr<TVELObject> again = TVELObject::FromStream(saved, nullptr, nullptr);
  ASSERT_EQ(dynamic_cast<TVELNavMesh*>(again.get())->NavMesh()->Count(), 2);
  TMemoryStream second;
  again->SaveToStream(second, false);
  EXPECT_EQ(second.Bytes(), saved.Bytes());
}

TEST_F(NavMeshObjectTest, EmptyObjectsAndUnknownVersions) {
  TMemoryStream empty(test::LevelFixture("navmesh_empty.bin"));
  std::unique_ptr<TVELObject> object = TVELObject::FromStream(empty, nullptr, nullptr);
  auto* nav = dynamic_cast<TVELNavMesh*>(object.get());
  ASSERT_NE(nav, nullptr);
  nav->NavMesh()->AddFace(V3(0, 0, 0), V3(1, 0, 0), V3(0, 0, 1));
  nav->CalculateNavMesh();
  EXPECT_EQ(nav->NavMesh()->Count(), 0);

  TMemoryStream two(test::LevelFixture("navmesh_v2.bin"));
  try {
    TVELObject::FromStream(two, nullptr, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "Incompatible stream version");
  }
}

TEST_F(NavMeshObjectTest, CalculateTakesTheTransformedTrianglesOfTheWholeTree) {
  TVELNavMesh nav(nullptr);
  auto* child = new TVELObject(nullptr);
  child->SetParent(&nav);
  auto* grandchild = new TVELObject(nullptr);
  grandchild->SetParent(child);
  for (TVELObject* o : {static_cast<TVELObject*>(child), grandchild}) {
    o->Vertice.Add(V3(0, 0, 0), V3(0, 1, 0));
    o->Vertice.Add(V3(1, 0, 0), V3(0, 1, 0));
    o->Vertice.Add(V3(0, 0, 1), V3(0, 1, 0));
  }
  grandchild->Vertice.Transform.Translate = V3(10, 2, 0);
  nav.Apply(false, true);
  nav.CalculateNavMesh();
  ASSERT_EQ(nav.NavMesh()->Count(), 2);
  EXPECT_EQ(nav.NavMesh()->FindClosestCell(V3(10.2f, 2, 0.2f)), nav.NavMesh()->Cells(1));
  EXPECT_NEAR(nav.NavMesh()->Cells(1)->HeightOnCell(V3(10.2f, 0, 0.2f)), 2, 1e-5);

  // The editor's "Calculate" runs it again; the geometry categories go.
  test::TVERecordingPropertyEditor editor;
  nav.PublishProperties(nullptr, editor);
  const std::vector<std::string> lines = editor.Lines();
  using ::testing::Contains;
  EXPECT_THAT(lines, Contains("action Base/Calculate"));
  for (const char* gone : {"Rendering", "Collision", "Transform", "Texture"})
    EXPECT_THAT(lines, Contains(std::string("remove ") + gone));
  EXPECT_THAT(lines, ::testing::Not(Contains("remove Scripting")));
  nav.NavMesh()->Clear();
  const test::TRecordedEntry* calculate = editor.Find("Base/Calculate");
  ASSERT_NE(calculate, nullptr);
  calculate->Action();
  EXPECT_EQ(nav.NavMesh()->Count(), 2);

  // Saved and read back, the object builds the same mesh from its children.
  TMemoryStream saved;
  nav.SaveToStream(saved, false);
  saved.SetPosition(0);
  std::unique_ptr<TVELObject> back = TVELObject::FromStream(saved, nullptr, nullptr);
  ASSERT_EQ(dynamic_cast<TVELNavMesh*>(back.get())->NavMesh()->Count(), 2);
}

}  // namespace
}  // namespace vesk
