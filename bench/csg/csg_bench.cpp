// Union, intersection and difference of two overlapping UV spheres of about
// 2,000 and 20,000 triangles each: our CSG modeller (through a whole run, as
// the CSG boolean object makes it) against CGAL's corefinement booleans.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "../common/bench_ratio.h"
#include "Engine/engine/collision/VECSG.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/engine/scene/VELObject.h"

#ifdef VX_HAVE_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>
#endif

namespace {

using namespace vesk;

struct TMesh {
  std::vector<TGLVectorf3> Points;
  std::vector<std::array<int, 3>> Triangles;  // outward, counter-clockwise
};

// slices * (stacks - 1) * 2 triangles.
TMesh Sphere(int slices, int stacks, const TGLVectorf3& centre, float radius) {
  // The mesh has a north pole, then stacks - 1 rings of slices points, then a south pole. There
  // are 2 * slices * (stacks - 1) triangles: 32 by 32 gives 1,984, and 100 by 101 gives 20,000.
  TMesh m;
  const double pi = std::acos(-1.0);
  m.Points.push_back({centre.x, centre.y + radius, centre.z});
  for (int i = 1; i < stacks; ++i) {
    const double phi = pi * i / stacks;
    for (int j = 0; j < slices; ++j) {
      const double theta = 2 * pi * j / slices;
      m.Points.push_back({centre.x + static_cast<float>(radius * std::sin(phi) * std::cos(theta)),
                          centre.y + static_cast<float>(radius * std::cos(phi)),
                          centre.z + static_cast<float>(radius * std::sin(phi) * std::sin(theta))});
    }
  }
  m.Points.push_back({centre.x, centre.y - radius, centre.z});
  const int south = static_cast<int>(m.Points.size()) - 1;
  // j % slices wraps j = slices back to 0, which closes each ring at its seam.
  const auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + (j % slices); };
  for (int j = 0; j < slices; ++j) m.Triangles.push_back({0, ring(1, j + 1), ring(1, j)});
  for (int i = 1; i + 1 < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      m.Triangles.push_back({ring(i, j), ring(i, j + 1), ring(i + 1, j)});
      m.Triangles.push_back({ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j)});
    }
  for (int j = 0; j < slices; ++j) m.Triangles.push_back({south, ring(stacks - 1, j), ring(stacks - 1, j + 1)});
  return m;
}

// Indexed triangles are flattened to three vertices each. The normal is the point itself
// normalized, and the texture coordinate is its x and y.
std::unique_ptr<TVELObject> ObjectOf(const TMesh& mesh, TVEMaterial* material) {
  auto object = std::make_unique<TVELObject>(nullptr);
  for (const auto& t : mesh.Triangles)
    for (const int i : t) {
      const TGLVectorf3& p = mesh.Points[static_cast<std::size_t>(i)];
      object->Vertice.Add(p, Vec3Normalize(p), TGLVectorf2{p.x, p.y});
    }
  object->Apply(false, true);
  object->SetMaterial(material, true);
  return object;
}

struct TPair {
  TMesh A, B;
  std::unique_ptr<TVELObject> ObjectA, ObjectB;
};

// One static material is shared by both objects of both pairs.
TVEMaterial* Material() {
  static TVEMaterial material;
  return &material;
}

// 2,000 or 20,000 triangles per sphere; the second sphere off-centre so no
// vertex or edge of one meets the other exactly.
TPair& Pair(int triangles) {
  // Both pairs are built lazily on the first call that asks for them, before any timed loop. Any
  // count other than 2000 selects the large pair.
  static TPair small, large;
  TPair& p = triangles == 2000 ? small : large;
  if (!p.ObjectA) {
    const int slices = triangles == 2000 ? 32 : 100;
    const int stacks = triangles == 2000 ? 32 : 101;
    p.A = Sphere(slices, stacks, {0, 0, 0}, 1.0f);
    p.B = Sphere(slices, stacks, {0.61f, 0.13f, 0.07f}, 1.0f);
    p.ObjectA = ObjectOf(p.A, Material());
    p.ObjectB = ObjectOf(p.B, Material());
  }
  return p;
}

// Values 0, 1 and 2 are passed as the second argument and appear in names such as
// BM_VeskCSG/2000/0.
enum TOperation { kUnion, kIntersection, kDifference };

void BM_VeskCSG(benchmark::State& state) {
  TPair& pair = Pair(static_cast<int>(state.range(0)));
  const auto operation = static_cast<TOperation>(state.range(1));
  std::size_t triangles = 0;
  for (auto _ : state) {
    auto target = std::make_unique<TVELObject>(nullptr);
    {
      std::unique_ptr<IVECSGModeller> modeller = CreateCSGModeller();
      modeller->Clear();
      modeller->AddFirstObject(*pair.ObjectA);
      modeller->AddSecondObject(*pair.ObjectB);
      modeller->ClassifyFaces();
      if (operation == kUnion) modeller->Union(*target);
      if (operation == kIntersection) modeller->Intersection(*target);
      if (operation == kDifference) modeller->Difference(*target);
    }
    // Counting the triangles of the result's child objects, and freeing the target, happen with
    // timing paused. The counter reports the last iteration.
    state.PauseTiming();
    triangles = 0;
    for (int c = 0; c < target->Count(); ++c) triangles += static_cast<std::size_t>(target->Items(c)->Vertice.Count() / 3);
    target.reset();
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}

#ifdef VX_HAVE_CGAL
using TKernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using TSurface = CGAL::Surface_mesh<TKernel::Point_3>;

TSurface SurfaceOf(const TMesh& mesh) {
  TSurface s;
  std::vector<TSurface::Vertex_index> v;
  for (const TGLVectorf3& p : mesh.Points) v.push_back(s.add_vertex(TKernel::Point_3(p.x, p.y, p.z)));
  for (const auto& t : mesh.Triangles)
    s.add_face(v[static_cast<std::size_t>(t[0])], v[static_cast<std::size_t>(t[1])], v[static_cast<std::size_t>(t[2])]);
  return s;
}

void BM_CGALCorefinement(benchmark::State& state) {
  TPair& pair = Pair(static_cast<int>(state.range(0)));
  const auto operation = static_cast<TOperation>(state.range(1));
  const TSurface a = SurfaceOf(pair.A), b = SurfaceOf(pair.B);
  std::size_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The copies are made with timing paused, so each timed run starts from untouched inputs.
    TSurface first = a, second = b, out;  // corefinement changes its inputs
    state.ResumeTiming();
    namespace PMP = CGAL::Polygon_mesh_processing;
    bool ok = false;
    if (operation == kUnion) ok = PMP::corefine_and_compute_union(first, second, out);
    if (operation == kIntersection) ok = PMP::corefine_and_compute_intersection(first, second, out);
    if (operation == kDifference) ok = PMP::corefine_and_compute_difference(first, second, out);
    if (!ok) state.SkipWithError("CGAL could not compute the boolean");
    triangles = out.number_of_faces();
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
#endif

// This gives six runs per benchmark: two sizes times three operations.
void Arguments(benchmark::internal::Benchmark* b) {
  for (const int triangles : {2000, 20000})
    for (const int op : {kUnion, kIntersection, kDifference}) b->Args({triangles, op});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_VeskCSG)->Apply(Arguments);
#ifdef VX_HAVE_CGAL
BENCHMARK(BM_CGALCorefinement)->Apply(Arguments);
#endif

}  // namespace

// These are time ratios, our time divided by CGAL's. At 2,000 triangles the ratio must be at most
// 3. The 1000 goal is still checked, so a ratio above it returns 1. Without CGAL the baseline
// times are absent, and RunWithRatios skips every pair.
int main(int argc, char** argv) {
#ifndef VX_HAVE_CGAL
  std::printf("csg_bench: built without CGAL, the corefinement baseline is skipped\n");
#endif
  // Goal at 2,000 triangles; 20,000 is reported only.
  return vxbench::RunWithRatios(
      argc, argv,
      {{"CSG union, 2,000 triangles each, vs CGAL corefinement", "BM_VeskCSG/2000/0/real_time",
        "BM_CGALCorefinement/2000/0/real_time", false, 3.0},
       {"CSG intersection, 2,000 triangles each, vs CGAL", "BM_VeskCSG/2000/1/real_time",
        "BM_CGALCorefinement/2000/1/real_time", false, 3.0},
       {"CSG difference, 2,000 triangles each, vs CGAL", "BM_VeskCSG/2000/2/real_time",
        "BM_CGALCorefinement/2000/2/real_time", false, 3.0},
       {"CSG union, 20,000 triangles each (reported)", "BM_VeskCSG/20000/0/real_time",
        "BM_CGALCorefinement/20000/0/real_time", false, 1000.0},
       {"CSG intersection, 20,000 triangles each (reported)", "BM_VeskCSG/20000/1/real_time",
        "BM_CGALCorefinement/20000/1/real_time", false, 1000.0},
       {"CSG difference, 20,000 triangles each (reported)", "BM_VeskCSG/20000/2/real_time",
        "BM_CGALCorefinement/20000/2/real_time", false, 1000.0}});
}
