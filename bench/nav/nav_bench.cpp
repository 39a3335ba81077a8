// Navigation meshes on a generated grid of about 20,000 cells with obstacles
// (walls of missing squares with one gap each, alternating ends, so paths
// snake across the whole mesh):
// - ComputePath against a textbook A* over the same cells (std::priority_queue
//   with stale entries skipped, the same costs and heuristic, start and goal
//   cells found by a scan), both from the goal towards the start;
// - LinkCells against matching shared edges through a hash of rounded
//   corners, and (once) the plain pass over every pair of cells.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>
#include <unordered_map>
#include <vector>

#include "../common/bench_ratio.h"
#include "Engine/engine/collision/VENavPath.h"
#include "VENavEveryPairLinks.h"

namespace {

using namespace vesk;

// 110 × 100 squares, less 10 wall columns × 95 blocked squares = 10,050 squares, each split into
// two triangles: 20,100 cells.
constexpr int kColumns = 110, kRows = 100;

using Triangle = std::array<TGLVectorf3, 3>;

bool Blocked(int x, int z) {
  // Wall columns are x = 10, 20, …, 100. x = 10 has x / 10 odd, so its gap is at z 0..4; x = 20
  // has its gap at z 95..99, and so on alternating.
  if (x == 0 || x % 10 != 0) return false;
  const bool gapAtTop = (x / 10) % 2 == 0;
  return gapAtTop ? z < kRows - 5 : z >= 5;
}

const std::vector<Triangle>& Triangles() {
  // Built once. The loop order (x outer, z inner) fixes the cell order, and both triangles of a
  // square share the diagonal from (x, z) to (x + 1, z + 1).
  static const std::vector<Triangle> triangles = [] {
    std::vector<Triangle> out;
    for (int x = 0; x < kColumns; ++x)
      for (int z = 0; z < kRows; ++z) {
        if (Blocked(x, z)) continue;
        // A gentle slope, so heights are not all equal.
        auto p = [](int px, int pz) { return TGLVectorf3{float(px), 0.01f * float(px + pz), float(pz)}; };
        out.push_back({p(x, z), p(x + 1, z), p(x + 1, z + 1)});
        out.push_back({p(x, z), p(x + 1, z + 1), p(x, z + 1)});
      }
    return out;
  }();
  return triangles;
}

void Fill(TVENavMesh& mesh) {
  // Clearing first lets a mesh be refilled many times without appending duplicate faces.
  mesh.Clear();
  for (const Triangle& t : Triangles()) mesh.AddFace(t[0], t[1], t[2]);
}

TVENavMesh& LinkedMesh() {
  static TVENavMesh mesh;
  // Count() == 0 guards a single fill-and-link; BM_ComputePath and TheGraph both use this one
  // mesh.
  if (mesh.Count() == 0) {
    Fill(mesh);
    mesh.LinkCells();
  }
  return mesh;
}

const std::vector<std::pair<TGLVectorf3, TGLVectorf3>>& Queries() {
  // All points are at y 0 on a sloped surface, so Locate has to choose by nearest height; the
  // first query crosses every wall.
  static const std::vector<std::pair<TGLVectorf3, TGLVectorf3>> queries{
      {{0.5f, 0, 0.5f}, {109.5f, 0, 99.5f}},  {{0.5f, 0, 99.5f}, {109.5f, 0, 0.5f}},
      {{5.5f, 0, 50.5f}, {95.5f, 0, 50.5f}},  {{25.5f, 0, 10.5f}, {75.5f, 0, 90.5f}},
      {{105.5f, 0, 3.5f}, {1.5f, 0, 97.5f}},  {{45.5f, 0, 45.5f}, {55.5f, 0, 55.5f}},
      {{12.5f, 0, 80.5f}, {88.5f, 0, 20.5f}}, {{60.5f, 0, 5.5f}, {65.5f, 0, 95.5f}},
  };
  return queries;
}

// ---- the textbook A*

struct Graph {
  std::vector<TGLVectorf3> Center;
  // For each of a cell's three edges, the neighbour's index, or -1 where the edge has no link.
  std::vector<std::array<std::int32_t, 3>> Next;
  // Travel costs taken from the mesh's WallDistance(k), looked up by TextbookAStar through the gap
  // between the entry and exit edges.
  std::vector<std::array<float, 3>> WallDistance;
  std::vector<std::array<TGLVectorf2, 3>> Corners;  // (x, z), interior on the right
  std::vector<std::array<TGLVectorf3, 3>> Corners3;
};

const Graph& TheGraph() {
  static const Graph graph = [] {
    TVENavMesh& mesh = LinkedMesh();
    std::unordered_map<const TVENavMeshCell*, std::int32_t> index;
    // Maps cell pointers to positions, so the search works on plain integers; the mesh must
    // already be linked.
    for (std::int32_t i = 0; i < mesh.Count(); ++i) index[mesh.Cells(i)] = i;
    Graph g;
    for (std::int32_t i = 0; i < mesh.Count(); ++i) {
      const TVENavMeshCell& c = *mesh.Cells(i);
      g.Center.push_back(c.Center());
      std::array<std::int32_t, 3> next{};
      std::array<float, 3> wall{};
      std::array<TGLVectorf2, 3> corners{};
      std::array<TGLVectorf3, 3> corners3{};
      for (int k = 0; k < 3; ++k) {
        next[std::size_t(k)] = c.Link(k) ? index[c.Link(k)] : -1;
        wall[std::size_t(k)] = c.WallDistance(k);
        corners[std::size_t(k)] = c.Point2D(k);
        corners3[std::size_t(k)] = c.Point(k);
      }
      g.Next.push_back(next);
      g.WallDistance.push_back(wall);
      g.Corners.push_back(corners);
      g.Corners3.push_back(corners3);
    }
    return g;
  }();
  return graph;
}

float Dist(const TGLVectorf3& a, const TGLVectorf3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The first cell whose triangle holds (x, z), the nearest in height among them.
std::int32_t Locate(const Graph& g, const TGLVectorf3& p) {
  std::int32_t best = -1;
  float bestHeight = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < g.Corners.size(); ++i) {
    const auto& c = g.Corners[i];
    bool inside = true;
    for (int k = 0; k < 3 && inside; ++k) {
      const TGLVectorf2 a = c[std::size_t(k)], b = c[std::size_t((k + 1) % 3)];
      // Under the interior-on-the-right order every edge gives a value at most zero for an inside
      // point. The 1e-6 tolerance lets a point on a shared edge pass both cells, and the strict h
      // < bestHeight then keeps the earlier one.
      inside = (b.x - a.x) * (p.z - a.y) - (b.y - a.y) * (p.x - a.x) <= 1e-6f;
    }
    if (!inside) continue;
    const auto& q = g.Corners3[i];
    // Height by barycentric weights in (x, z).
    const float d = (q[1].z - q[2].z) * (q[0].x - q[2].x) + (q[2].x - q[1].x) * (q[0].z - q[2].z);
    // w0 and w1 are barycentric weights in (x, z) and the third is 1 − w0 − w1; a point exactly at
    // q[0] gives w0 = 1 and w1 = 0.
    const float w0 = ((q[1].z - q[2].z) * (p.x - q[2].x) + (q[2].x - q[1].x) * (p.z - q[2].z)) / d;
    const float w1 = ((q[2].z - q[0].z) * (p.x - q[2].x) + (q[0].x - q[2].x) * (p.z - q[2].z)) / d;
    const float h = std::fabs(w0 * q[0].y + w1 * q[1].y + (1 - w0 - w1) * q[2].y - p.y);
    if (h < bestHeight) {
      bestHeight = h;
      best = static_cast<std::int32_t>(i);
    }
  }
  return best;
}

std::size_t TextbookAStar(const Graph& g, const TGLVectorf3& from, const TGLVectorf3& to,
                          std::vector<std::int32_t>& path) {
  // The search grows from the goal, so arrival links lead from the start back towards the goal.
  const std::int32_t start = Locate(g, from), goal = Locate(g, to);
  path.clear();
  if (start < 0 || goal < 0) return 0;
  const std::size_t n = g.Center.size();
  // The heuristic defaults to 0, so the goal's f starts at 0.
  std::vector<float> cost(n, std::numeric_limits<float>::infinity()), heuristic(n, 0);
  std::vector<std::int8_t> arrival(n, 0);
  std::vector<bool> closed(n, false), seen(n, false);
  using Entry = std::pair<float, std::int32_t>;
  // std::greater turns the priority queue into a min-heap on f = cost + heuristic.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  cost[std::size_t(goal)] = 0;
  seen[std::size_t(goal)] = true;
  open.push({0, goal});
  bool found = false;
  while (!open.empty()) {
    const auto [f, c] = open.top();
    open.pop();
    const auto ci = std::size_t(c);
    // A cell can be pushed more than once; an entry whose f is above the cell's current best is
    // stale and is skipped instead of being updated in place.
    if (closed[ci] || f > cost[ci] + heuristic[ci]) continue;
    if (c == start) {
      found = true;
      break;
    }
    closed[ci] = true;
    for (int k = 0; k < 3; ++k) {
      const std::int32_t next = g.Next[ci][std::size_t(k)];
      if (next < 0) continue;
      const auto ni = std::size_t(next);
      if (closed[ni]) continue;
      // The cost depends on the entry and exit edges: entered through edge 2 and leaving through
      // edge 0 uses WallDistance index 2. The goal's arrival stays 0.
      const float through = cost[ci] + g.WallDistance[ci][std::size_t(std::abs(k - arrival[ci]))];
      if (!seen[ni]) {
        seen[ni] = true;
        // The heuristic is set once, when a cell is first seen, and stays fixed even if a cheaper
        // route to that cell is found later.
        const float sum = Dist(g.Center[ci], g.Center[ni]) + Dist(from, g.Center[ni]);
        heuristic[ni] = sum * sum;
      } else if (through >= cost[ni]) {
        continue;
      }
      cost[ni] = through;
      // Records which of the neighbour's edges leads back to c, so Next[arrival] steps towards the
      // goal.
      for (int w = 0; w < 3; ++w)
        if (g.Next[ni][std::size_t(w)] == c) {
          arrival[ni] = static_cast<std::int8_t>(w);
          break;
        }
      open.push({through + heuristic[ni], next});
    }
  }
  if (!found) return 0;
  // Walks from start and stops before the goal, so the goal is never counted and start == goal
  // returns 0. The size > n check ends a cycling walk after n + 1 cells.
  for (std::int32_t c = start; c != goal; c = g.Next[std::size_t(c)][std::size_t(arrival[std::size_t(c)])]) {
    path.push_back(c);
    if (path.size() > n) break;
  }
  return path.size();
}

void BM_ComputePath(benchmark::State& state) {
  TVENavMesh& mesh = LinkedMesh();
  TVENavMeshPathFinder finder(&mesh);
  // The argument switches AutoOptimize: 0 for the plain row and 1 for the optimised row.
  finder.AutoOptimize = state.range(0) != 0;
  std::size_t waypoints = 0;
  for (auto _ : state) {
    // Reset on each iteration, so the counter shows the total for one pass over all eight queries.
    waypoints = 0;
    for (const auto& [from, to] : Queries()) {
      finder.SetPosition(from);
      if (finder.ComputePath(to)) waypoints += static_cast<std::size_t>(finder.Path()->Count());
    }
    benchmark::DoNotOptimize(waypoints);
  }
  state.counters["cells"] = mesh.Count();
  state.counters["waypoints"] = static_cast<double>(waypoints);
}
BENCHMARK(BM_ComputePath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextbookAStar(benchmark::State& state) {
  const Graph& g = TheGraph();
  std::vector<std::int32_t> path;
  std::size_t cells = 0;
  for (auto _ : state) {
    cells = 0;
    // The graph is built on the first call, before the loop, so building it is not timed.
    for (const auto& [from, to] : Queries()) cells += TextbookAStar(g, from, to, path);
    benchmark::DoNotOptimize(cells);
  }
  state.counters["path cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_TextbookAStar)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- linking

void BM_LinkCells(benchmark::State& state) {
  TVENavMesh mesh;
  for (auto _ : state) {
    // Only LinkCells is timed; Fill is paused out, though pausing adds its own small cost on every
    // iteration.
    state.PauseTiming();
    Fill(mesh);
    state.ResumeTiming();
    mesh.LinkCells();
  }
  state.counters["cells"] = mesh.Count();
}
BENCHMARK(BM_LinkCells)->Unit(benchmark::kMillisecond)->UseRealTime();

struct EdgeKey {
  // Edge endpoints as integer coordinates, with a holding the lexicographically smaller one, so an
  // edge's key does not depend on the direction it is walked.
  std::int64_t a[3], b[3];
  bool operator==(const EdgeKey& o) const {
    return std::equal(a, a + 3, o.a) && std::equal(b, b + 3, o.b);
  }
};
struct EdgeHash {
  std::size_t operator()(const EdgeKey& k) const {
    std::uint64_t h = 1469598103934665603ull;
    // Folds the six integers in with xor then multiply, wrapping in 64 bits.
    for (std::int64_t v : {k.a[0], k.a[1], k.a[2], k.b[0], k.b[1], k.b[2]}) h = (h ^ std::uint64_t(v)) * 1099511628211ull;
    return std::size_t(h);
  }
};

void BM_HashedSharedEdges(benchmark::State& state) {
  const std::vector<Triangle>& triangles = Triangles();
  std::vector<std::array<std::int32_t, 3>> links(triangles.size());
  for (auto _ : state) {
    std::fill(links.begin(), links.end(), std::array<std::int32_t, 3>{-1, -1, -1});
    std::unordered_map<EdgeKey, std::pair<std::int32_t, int>, EdgeHash> open;
    open.reserve(triangles.size() * 2);
    for (std::size_t t = 0; t < triangles.size(); ++t)
      for (int w = 0; w < 3; ++w) {
        EdgeKey key;
        const TGLVectorf3 &p = triangles[t][std::size_t(w)], &q = triangles[t][std::size_t((w + 1) % 3)];
        // Coordinates are rounded to thousandths: a height of 0.07 at x = 3, z = 4 becomes 70, so
        // floats that differ by tiny errors still give the same key.
        std::int64_t pk[3] = {std::llround(p.x * 1000.0), std::llround(p.y * 1000.0), std::llround(p.z * 1000.0)};
        std::int64_t qk[3] = {std::llround(q.x * 1000.0), std::llround(q.y * 1000.0), std::llround(q.z * 1000.0)};
        // A triangle walks a shared edge p→q and its neighbour walks it q→p; sorting the endpoints
        // gives both the same key.
        if (std::lexicographical_compare(qk, qk + 3, pk, pk + 3)) std::swap(pk, qk);
        std::copy(pk, pk + 3, key.a);
        std::copy(qk, qk + 3, key.b);
        // The first sighting stores (triangle, edge); the second links both sides and erases the
        // entry. The map therefore holds only unmatched edges, and border edges stay -1.
        const auto [it, inserted] = open.try_emplace(key, std::int32_t(t), w);
        if (!inserted) {
          links[t][std::size_t(w)] = it->second.first;
          links[std::size_t(it->second.first)][std::size_t(it->second.second)] = std::int32_t(t);
          open.erase(it);
        }
      }
    benchmark::DoNotOptimize(links.data());
  }
  state.counters["cells"] = static_cast<double>(triangles.size());
}
BENCHMARK(BM_HashedSharedEdges)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every ordered pair of cells, as the linking is defined; once.
void BM_LinkCellsEveryPair(benchmark::State& state) {
  TVENavMesh mesh;
  // The mesh is filled but never linked; only the every-pair pass works on it.
  Fill(mesh);
  std::size_t linked = 0;
  for (auto _ : state) {
    const std::vector<std::array<int, 3>> links = test::NavEveryPairLinks(mesh);
    linked = links.size();
    benchmark::DoNotOptimize(links.data());
  }
  state.counters["cells"] = static_cast<double>(linked);
}
// Runs a single iteration because the pass is quadratic: 20,100 cells make about 404 million
// ordered pairs.
BENCHMARK(BM_LinkCellsEveryPair)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(
      argc, argv,
      {{"ComputePath (cells' centres), 20,000 cells, vs textbook A*", "BM_ComputePath/0/real_time",
        "BM_TextbookAStar/real_time", true, 0.5},
       {"ComputePath with the funnel, vs textbook A* (cells only)", "BM_ComputePath/1/real_time",
        "BM_TextbookAStar/real_time", true, 0.5},
       {"LinkCells, 20,000 cells, vs shared edges by hashed corners", "BM_LinkCells/real_time",
        "BM_HashedSharedEdges/real_time", false, 2.0}});
}
