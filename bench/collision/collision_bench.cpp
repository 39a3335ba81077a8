// Collision speed against one fread and against Bullet:
// - loading a generated tree file of about 30 MB (version-2 records) with
//   LoadFromStream, against one fread of the file;
// - query-record line intersections on a generated level of 200,000
//   triangles, short vertical segments of 2 units and rays across the level,
//   against Bullet's BVH triangle-mesh ray test of the same triangles;
// - Process of 1,000 sphere entries over the same level for one frame,
//   against Bullet's convex sweep of the same spheres and moves.
// The tree file comes from the Python generator of the tests' fixtures.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../common/bench_ratio.h"
#include "../common/read_file.h"
#include "../common/generated_level_file.h"
#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/foundation/util/VETimers.h"

#ifdef VX_HAVE_BULLET
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>
#endif

namespace {

using namespace vesk;
namespace fs = std::filesystem;

// ---- the 30 MB tree file and the objects it names

constexpr int kFileObjects = 64;     // as BENCH_OBJECTS of the generator
constexpr int kFileVertices = 3000;  // as BENCH_VERTICES

using TTreeFile = vxbench::TGeneratedLevelFile;

// The process's CPU time in microseconds, in the system and in the program.
// On a loaded machine real time also counts the waits for the core; these
// show how much of a load is the system's copy and how much our own work.
struct TCpuTime {
  double User = 0, System = 0;
  static TCpuTime Now() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return {r.ru_utime.tv_sec * 1e6 + r.ru_utime.tv_usec, r.ru_stime.tv_sec * 1e6 + r.ru_stime.tv_usec};
  }
  // Per iteration since `from`, less `paused`.
  static void Report(benchmark::State& state, const TCpuTime& from, const TCpuTime& paused) {
    TCpuTime to = Now();
    to.User -= paused.User;
    to.System -= paused.System;
    const auto n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["user us"] = (to.User - from.User) / n;
    state.counters["system us"] = (to.System - from.System) / n;
  }
};

TTreeFile& TreeFile() {
  static TTreeFile file("--bench", "bench_tree.dat", kFileObjects, kFileVertices);
  return file;
}

void BM_TreeLoad(benchmark::State& state) {
  TTreeFile& file = TreeFile();
  const TVEURL url = TVEURL::URL("file:///" + file.Path.string());
  std::size_t leaves = 0;
  const TCpuTime cpu = TCpuTime::Now();
  TCpuTime paused;
  for (auto _ : state) {
    TVECollisionTree tree;
    TVEFileStream stream(url, false, true);
    tree.LoadFromStream(stream, file.Root);
    leaves = tree.Root().Children.size();
    state.PauseTiming();
    const TCpuTime pause = TCpuTime::Now();
    tree.Clear();
    const TCpuTime resume = TCpuTime::Now();
    paused.User += resume.User - pause.User;
    paused.System += resume.System - pause.System;
    state.ResumeTiming();
  }
  TCpuTime::Report(state, cpu, paused);
  state.counters["root children"] = static_cast<double>(leaves);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Size));
}
BENCHMARK(BM_TreeLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TreeFread(benchmark::State& state) {
  TTreeFile& file = TreeFile();
  std::vector<char> bytes(file.Size);
  const TCpuTime cpu = TCpuTime::Now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vesk::bench::FreadInto(file.Path, bytes));
  }
  TCpuTime::Report(state, cpu, TCpuTime{});
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Size));
}
BENCHMARK(BM_TreeFread)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the 200,000-triangle level

constexpr int kColumns = 400, kRows = 250;  // cells of 2 units, two triangles each
constexpr int kBlocks = 10;                 // objects per side

float Height(float x, float z) { return 3 * std::sin(x / 17) * std::cos(z / 23); }

struct TLevel {
  TVELObject Root{nullptr};
  TVECollisionTree Tree;
  std::vector<float> Vertices;  // Bullet's copy: x, y, z per corner
  std::vector<int> Indices;

  TLevel() {
    std::vector<TVELObject*> blocks;
    for (int b = 0; b < kBlocks * kBlocks; ++b) {
      auto* o = new TVELObject(nullptr);
      o->Vertice.Collisions = {ctStatic, ctDetailed, ctSimple};
      o->SetParent(&Root);
      blocks.push_back(o);
    }
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const float x0 = -400.0f + 2 * c, z0 = -250.0f + 2 * r;
        const auto p = [](float x, float z) { return TGLVectorf3{x, Height(x, z), z}; };
        const TGLVectorf3 a = p(x0, z0), b = p(x0, z0 + 2), cc = p(x0 + 2, z0 + 2), d = p(x0 + 2, z0);
        TVELObject& o = *blocks[static_cast<std::size_t>(r * kBlocks / kRows * kBlocks + c * kBlocks / kColumns)];
        for (const TGLVectorf3* t : {&a, &b, &cc, &a, &cc, &d}) Corner(o, *t);
      }
    // Normals per triangle, up-facing (corners wound so).
    for (TVELObject* o : blocks)
      for (int i = 0; i + 2 < o->Vertice.Count(); i += 3) {
        TVEVertex* v[3] = {o->Vertice.GetItem(i), o->Vertice.GetItem(i + 1), o->Vertice.GetItem(i + 2)};
        const TGLVectorf3 n = TriangleNormal(v[0]->Position, v[1]->Position, v[2]->Position);
        for (TVEVertex* x : v) x->Normal = n;
      }
    Root.Apply(false, true);
    Tree.BuildTree(Root, 0, 12, 24, false);
  }

  void Corner(TVELObject& o, const TGLVectorf3& p) {
    o.Vertice.Add(p, {0, 1, 0});
    Indices.push_back(static_cast<int>(Vertices.size() / 3));
    Vertices.insert(Vertices.end(), {p.x, p.y, p.z});
  }
};

TLevel& Level() {
  static TLevel level;
  return level;
}

struct TSegment {
  TGLVectorf3 Start, End;
};

std::vector<TSegment> ShortSegments() {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> x(-390, 390), z(-240, 240);
  std::vector<TSegment> out;
  for (int i = 0; i < 1024; ++i) {
    const float px = x(random), pz = z(random), h = Height(px, pz);
    out.push_back({{px, h + 1, pz}, {px, h - 1, pz}});
  }
  return out;
}

std::vector<TSegment> LongRays() {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> z(-240, 240), y(-2, 2);
  std::vector<TSegment> out;
  for (int i = 0; i < 64; ++i) out.push_back({{-399, 4, z(random)}, {399, y(random), z(random)}});
  return out;
}

void QueryTree(benchmark::State& state, const std::vector<TSegment>& segments) {
  const TVECollisionTree& tree = Level().Tree;
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const TSegment& s : segments) {
      TVECollisionInfo info;
      hits += tree.LineIntersection(TVECollisionQuery{s.Start, s.End}, info);
    }
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * segments.size()));
}

void BM_ShortSegments(benchmark::State& state) { QueryTree(state, ShortSegments()); }
BENCHMARK(BM_ShortSegments)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_LongRays(benchmark::State& state) { QueryTree(state, LongRays()); }
BENCHMARK(BM_LongRays)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- spheres

constexpr int kSpheres = 1000;
constexpr double kFrame = 0.05;

struct TSphereStart {
  TGLVectorf3 Position, Velocity;
};

std::vector<TSphereStart> SphereStarts() {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> x(-380, 380), z(-230, 230), v(-20, 20);
  std::vector<TSphereStart> out;
  for (int i = 0; i < kSpheres; ++i) {
    const float px = x(random), pz = z(random);
    out.push_back({{px, Height(px, pz) + 0.6f, pz}, {v(random), -5, v(random)}});
  }
  return out;
}

void BM_SphereProcess(benchmark::State& state) {
  const TVECollisionTree& tree = Level().Tree;
  const std::vector<TSphereStart> starts = SphereStarts();
  std::vector<std::unique_ptr<TVECollisionSphere>> spheres;
  for (int i = 0; i < kSpheres; ++i) {
    spheres.push_back(std::make_unique<TVECollisionSphere>());
    spheres.back()->Radius = 0.5f;
  }
  std::int64_t ticks = 0;
  TVEWinPerfTimer timer([&] { return ticks; }, 1000000);
  timer.MaxDelta = 0;
  timer.Start();
  for (int i = 0; i < 4; ++i) {
    ticks += static_cast<std::int64_t>(kFrame * 1000000);
    timer.Tick();
  }
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int i = 0; i < kSpheres; ++i) {
      TVECollisionSphere& s = *spheres[static_cast<std::size_t>(i)];
      s.Position = starts[static_cast<std::size_t>(i)].Position;
      s.Velocity = starts[static_cast<std::size_t>(i)].Velocity;
      s.GravityStep = {0, -10, 0};
      hits += s.Process(tree, timer);
    }
  }
  state.counters["hits"] = hits;
}
BENCHMARK(BM_SphereProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VX_HAVE_BULLET

struct TBulletLevel {
  btTriangleIndexVertexArray Mesh;
  std::unique_ptr<btBvhTriangleMeshShape> Shape;
  btDefaultCollisionConfiguration Configuration;
  btCollisionDispatcher Dispatcher{&Configuration};
  btDbvtBroadphase Broadphase;
  btCollisionWorld World{&Dispatcher, &Broadphase, &Configuration};
  btCollisionObject Ground;

  explicit TBulletLevel(TLevel& level)
      : Mesh(static_cast<int>(level.Indices.size() / 3), level.Indices.data(), 3 * sizeof(int),
             static_cast<int>(level.Vertices.size() / 3), level.Vertices.data(), 3 * sizeof(float)) {
    Shape = std::make_unique<btBvhTriangleMeshShape>(&Mesh, true);
    Ground.setCollisionShape(Shape.get());
    World.addCollisionObject(&Ground);
  }
  ~TBulletLevel() { World.removeCollisionObject(&Ground); }
};

TBulletLevel& BulletLevel() {
  static TBulletLevel level(Level());
  return level;
}

// The nearest hit of a segment: each hit shortens the segment.
struct TNearest : btTriangleRaycastCallback {
  using btTriangleRaycastCallback::btTriangleRaycastCallback;
  bool Hit = false;
  btScalar reportHit(const btVector3&, btScalar fraction, int, int) override {
    Hit = true;
    return fraction;
  }
};

btVector3 Bt(const TGLVectorf3& v) { return {v.x, v.y, v.z}; }

void RayBullet(benchmark::State& state, const std::vector<TSegment>& segments) {
  TBulletLevel& level = BulletLevel();
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const TSegment& s : segments) {
      TNearest nearest(Bt(s.Start), Bt(s.End));
      level.Shape->performRaycast(&nearest, Bt(s.Start), Bt(s.End));
      hits += nearest.Hit;
    }
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * segments.size()));
}

void BM_BulletShortSegments(benchmark::State& state) { RayBullet(state, ShortSegments()); }
BENCHMARK(BM_BulletShortSegments)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_BulletLongRays(benchmark::State& state) { RayBullet(state, LongRays()); }
BENCHMARK(BM_BulletLongRays)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BulletSphereSweep(benchmark::State& state) {
  TBulletLevel& level = BulletLevel();
  const std::vector<TSphereStart> starts = SphereStarts();
  btSphereShape sphere(0.5f);
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const TSphereStart& s : starts) {
      const TGLVectorf3 to{s.Position.x + s.Velocity.x * float(kFrame), s.Position.y + (s.Velocity.y - 10) * float(kFrame),
                           s.Position.z + s.Velocity.z * float(kFrame)};
      const btTransform from(btQuaternion::getIdentity(), Bt(s.Position));
      const btTransform dest(btQuaternion::getIdentity(), Bt(to));
      btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), dest.getOrigin());
      level.World.convexSweepTest(&sphere, from, dest, result);
      hits += result.hasHit();
    }
  }
  state.counters["hits"] = hits;
}
BENCHMARK(BM_BulletSphereSweep)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

}  // namespace

int main(int argc, char** argv) {
  // Freed heap stays with the process, as in a program that runs on after a
  // load: otherwise every load pays the system's page faults for 30 MB again
  // (about 40 microseconds each on this virtual machine), which the fread
  // into a kept buffer never does.
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#ifndef VX_HAVE_BULLET
  std::printf("Bullet not found: the ray and sphere sweep baselines are skipped\n");
#endif
  return vxbench::RunWithRatios(
      argc, argv,
      {{"collision tree file, 30 MB, vs one fread", "BM_TreeLoad/real_time", "BM_TreeFread/real_time", true, 0.5},
       {"line queries, 2-unit segments, 200,000 triangles, vs Bullet", "BM_ShortSegments/real_time",
        "BM_BulletShortSegments/real_time", false, 5.0},
       {"line queries, rays across the level (reported), vs Bullet", "BM_LongRays/real_time",
        "BM_BulletLongRays/real_time", false, 0},
       {"1,000 sphere entries, one frame, vs Bullet's convex sweep", "BM_SphereProcess/real_time",
        "BM_BulletSphereSweep/real_time", false, 4.0}});
}
