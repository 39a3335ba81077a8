// Per-frame paths of the engine: matrix products, point transforms, name hashes,
// and the float text every XML writer produces.
#include <benchmark/benchmark.h>

#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VEVectors.h"
#include "Engine/foundation/util/VEXML.h"

using namespace vesk;

static void BM_Matrix4Mul(benchmark::State& state) {
  TGLMatrixf4 a = TMatrix4::Rotation(Vec3(10, 20, 30));
  const TGLMatrixf4 b = TMatrix4::Trans(Vec3(1, 2, 3));
  for (auto _ : state) {
    // Each product feeds into the next, so the calls form a dependent chain and cannot be hoisted
    // out of the loop.
    a = TMatrix4::Mul(a, b);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_Matrix4Mul);

static void BM_TransformPoint(benchmark::State& state) {
  const TGLMatrixf4 m = TMatrix4::Rotation(Vec3(10, 20, 30));
  TGLVectorf3 p = Vec3(1, 2, 3);
  for (auto _ : state) {
    // The point is transformed again each iteration, so each result depends on the previous one.
    p = Matrix4TransformPoint(m, p);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_TransformPoint);

static void BM_Vec3NormalizeCross(benchmark::State& state) {
  TGLVectorf3 a = Vec3(1, 2, 3);
  const TGLVectorf3 b = Vec3(-3, 1, 2);
  for (auto _ : state) {
    // a is replaced by a unit vector each time, so its length stays fixed while its direction
    // changes.
    a = Vec3Normalize(Vec3Cross(a, b));
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_Vec3NormalizeCross);

static void BM_StringHash(benchmark::State& state) {
  const std::string name = "RenderPass:Normal:Post:Bloom";
  for (auto _ : state) benchmark::DoNotOptimize(StringHash(name, true));
}
BENCHMARK(BM_StringHash);

static void BM_FloatToText(benchmark::State& state) {
  float v = 0.1234567f;
  for (auto _ : state) {
    // v grows by one each iteration so successive calls format different values.
    benchmark::DoNotOptimize(TVEConverter::FloatToText(v, 8));
    v += 1.0f;
  }
}
BENCHMARK(BM_FloatToText);

BENCHMARK_MAIN();
