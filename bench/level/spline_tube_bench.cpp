// The tube of a spline of 100 control points (Resolution 10, Radial
// Resolution 32, closed ends) rebuilt through BuildMesh, next to adding the
// same number of vertices, positions, normals and texture coordinates
// computed beforehand, straight to a primitive. An editor waits for the
// rebuild after every moved control point. Both sides run one untimed round
// first (both warm): the first pays the fresh pages of its vertex records,
// whose first touch costs a hundred times more on this machine and swings
// from run to run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../common/bench_ratio.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/engine/scene/VELCurves.h"

namespace {

using namespace vesk;

struct TTube {
  TVELSplineObject Spline{nullptr};
  TTube() {
    Spline.Resolution = 10;
    Spline.RadialResolution = 32;
    for (int i = 0; i < 100; ++i)
      Spline.AddPoint({static_cast<float>(i), std::sin(i * 0.3f) * 4, std::cos(i * 0.2f) * 3});
    Spline.BuildVertice = true;
  }
};

void BM_SplineBuildMesh(benchmark::State& state) {
  TTube tube;
  tube.Spline.BuildMesh();
  for (auto _ : state) {
    tube.Spline.BuildMesh();
    benchmark::DoNotOptimize(tube.Spline.Vertice.Count());
  }
  state.counters["vertices"] = tube.Spline.Vertice.Count();
}
BENCHMARK(BM_SplineBuildMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrimitiveAddPrecomputed(benchmark::State& state) {
  TTube tube;
  tube.Spline.BuildMesh();
  struct Row {
    TGLVectorf3 p, n;
    TGLVectorf2 t;
  };
  std::vector<Row> rows;
  for (int i = 0; i < tube.Spline.Vertice.Count(); ++i) {
    const TVEVertex& v = *tube.Spline.Vertice.GetItem(i);
    rows.push_back({v.Position, v.Normal, {v.Position.x, v.Position.y}});
  }
  TVEPrimitive primitive;
  for (const Row& r : rows) primitive.AddVertex(r.p, r.n, r.t, r.t);
  for (auto _ : state) {
    primitive.Clear();
    for (const Row& r : rows) primitive.AddVertex(r.p, r.n, r.t, r.t);
    benchmark::DoNotOptimize(primitive.GetCount());
  }
  state.counters["vertices"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_PrimitiveAddPrecomputed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(
      argc, argv,
      {{"spline tube of 100 points through BuildMesh, vs adding the precomputed vertices to a primitive",
        "BM_SplineBuildMesh/real_time", "BM_PrimitiveAddPrecomputed/real_time", false, 2.0}});
}
