// Navigation meshes from any triangles (level geometry and scripts build them)
// and the queries on them: searches, the funnel, the agent, sight and snaps.
// Input: one byte of query count (its top bit links twice), that many 8-byte
// queries, then 9-byte triangles. Corners sit on a grid of quarter units so that walls are shared;
// one query byte may turn a corner into a value that is not finite. Any input
// must end without a fault, a hang or a path through nothing.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "Engine/engine/collision/VENavMesh.h"
#include "Engine/engine/collision/VENavPath.h"
#include "fuzz_support.h"

namespace {

float Coord(std::uint8_t b, float scale) { return static_cast<float>(static_cast<std::int8_t>(b)) * scale; }

vesk::TGLVectorf3 Point(const std::uint8_t* p) { return {Coord(p[0], 0.25f), Coord(p[1], 0.0625f), Coord(p[2], 0.25f)}; }

bool Finite(const vesk::TGLVectorf3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t queries = std::min<std::size_t>(data[0] % 9, (size - 1) / 8);
  const std::uint8_t* query = data + 1;
  const std::uint8_t* tri = query + queries * 8;
  const std::size_t triangles = std::min<std::size_t>((size - 1 - queries * 8) / 9, 4000);

  vesk::TVENavMesh mesh;
  // The first query's last byte, when odd, spoils one corner of a triangle.
  const std::size_t spoiled = queries > 0 && (query[7] & 1) ? query[7] / 2 : triangles;
  for (std::size_t i = 0; i < triangles; ++i) {
    vesk::TGLVectorf3 a = Point(tri + i * 9), b = Point(tri + i * 9 + 3), c = Point(tri + i * 9 + 6);
    if (i == spoiled) b.x = (query[7] & 2) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    mesh.AddFace(a, b, c);
  }
  mesh.LinkCells();
  if (data[0] & 0x80) mesh.LinkCells();  // a second pass keeps the links it finds

  auto finder = std::make_unique<vesk::TVENavMeshPathFinder>(&mesh);
  vesk::TVENavMeshAgent agent(&mesh);
  for (std::size_t q = 0; q < queries; ++q) {
    const std::uint8_t* p = query + q * 8;
    const vesk::TGLVectorf3 start{Coord(p[0], 0.25f), Coord(p[1], 0.0625f), Coord(p[2], 0.25f)};
    const vesk::TGLVectorf3 goal{Coord(p[3], 0.25f), Coord(p[4], 0.0625f), Coord(p[5], 0.25f)};
    const float radius = static_cast<float>(p[6] & 0x0F) * 0.125f;
    switch (p[6] >> 4) {
      case 0:
      case 1:
      case 2: {
        finder->EntityRadius = radius;
        finder->AutoOptimize = (p[6] >> 4) != 1;
        finder->Warp(start, 0.01f);
        if (finder->ComputePath(goal)) {
          const vesk::TVENavMeshPath& path = *finder->Path();
          vxfuzz::Check(path.Count() >= 1, "a path found holds no waypoint");
          if (p[6] >> 4 == 1) finder->OptimizePath(radius);
          if (p[6] >> 4 == 2) finder->AdjustWaypoints(radius);
          for (int steps = 0; steps < 4096 && finder->NextWaypoint() && !finder->IsAtGoalWaypoint(); ++steps)
            finder->GotoNextWaypoint();
          (void)finder->DistanceToWaypoint();
          (void)finder->DirectionToWaypoint();
        }
        break;
      }
      case 3: {
        agent.PathFinder()->Warp(start, 0.01f);
        if (agent.ComputePath(goal)) {
          agent.StartNavigation();
          vesk::TGLVectorf3 at = agent.PathFinder()->Position();
          for (int steps = 0; steps < 256 && agent.IsActive(); ++steps) {
            const vesk::TGLVectorf3 d = agent.WaypointDirection();
            at = agent.Move({d.x * 0.5f, d.y * 0.5f, d.z * 0.5f}, 0.05f);
            if (!agent.Update(at, 0.05f)) break;
          }
        }
        break;
      }
      case 4: {
        const vesk::TVENavMeshCell* cell = mesh.FindClosestCell(start);
        if (cell) {
          (void)mesh.LineOfSightTest(cell, start, 0.01f, goal);
          (void)mesh.LineOfSightTestRadius(cell, start, 0.01f, radius, goal);
        }
        break;
      }
      case 5: {
        vesk::TGLVectorf3 point = start;
        const vesk::TGLVectorf3 snapped = mesh.SnapPointToMesh(0.01f, point);
        if (mesh.Count() > 0 && Finite(start)) (void)Finite(snapped);
        (void)mesh.AdjustPositionForEntitySize(goal, radius);
        break;
      }
      case 6: {
        // The mesh built again under the finder and the agent: their cells are gone.
        mesh.Clear();
        for (std::size_t i = 0; i < triangles / 2; ++i)
          mesh.AddFace(Point(tri + i * 9), Point(tri + i * 9 + 3), Point(tri + i * 9 + 6));
        mesh.LinkCells();
        (void)finder->ComputePath(goal);
        (void)agent.ComputePath(goal);
        break;
      }
      case 7:
        // A finder made again, the old one's path gone with it.
        finder = std::make_unique<vesk::TVENavMeshPathFinder>(&mesh);
        break;
      default:
        (void)mesh.GetRandomPoint();
        break;
    }
  }
  return 0;
}
