// Collision speed against one fread and against Bullet:
// - loading a generated tree file of about 30 MB (version-2 records) with
//   LoadFromStream, against one fread of the file;
// - a level of 52,850 triangles (a terrain grid of 155 x 155 cells and 400
//   rotated boxes on it): query-record line intersections of random segments
//   of mixed length, of camera rays across the level and of 2-unit vertical
//   segments, against Bullet's BVH triangle-mesh ray test of the same
//   triangles; building the tree against building Bullet's BVH, and the
//   memory each holds once built, triangles included;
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
  if (vxbench::SkipIfMissing(state, vxbench::MissingLevelGenerator())) return;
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
  if (vxbench::SkipIfMissing(state, vxbench::MissingLevelGenerator())) return;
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

// ---- the level: terrain and boxes, 52,850 triangles

constexpr int kCells = 155;     // terrain cells per side, 2 units each, two triangles
constexpr int kBlocks = 5;      // terrain objects per side
constexpr int kBoxes = 400;     // rotated boxes, 12 triangles each
constexpr float kHalf = kCells; // the terrain spans -kHalf..kHalf in x and z

float Height(float x, float z) { return 3 * std::sin(x / 17) * std::cos(z / 23); }

// The tree's settings for the level: leaves of up to 42 triangles.
constexpr int kMinLevel = 0, kMaxLevel = 12, kMaxVertice = 128;

struct TLevel {
  TVELObject Root{nullptr};
  TVECollisionTree Tree;
  std::vector<float> Vertices;  // Bullet's copy: x, y, z per corner
  std::vector<int> Indices;

  TLevel() {
    std::vector<TVELObject*> blocks;
    for (int b = 0; b < kBlocks * kBlocks; ++b) blocks.push_back(&NewObject());
    for (int r = 0; r < kCells; ++r)
      for (int c = 0; c < kCells; ++c) {
        const float x0 = -kHalf + 2 * c, z0 = -kHalf + 2 * r;
        const auto p = [](float x, float z) { return TGLVectorf3{x, Height(x, z), z}; };
        const TGLVectorf3 a = p(x0, z0), b = p(x0, z0 + 2), cc = p(x0 + 2, z0 + 2), d = p(x0 + 2, z0);
        TVELObject& o = *blocks[static_cast<std::size_t>(r * kBlocks / kCells * kBlocks + c * kBlocks / kCells)];
        for (const TGLVectorf3* t : {&a, &b, &cc, &a, &cc, &d}) Corner(o, *t);
      }
    // Boxes of 1 to 6 units, turned about a random axis, sunk half into the
    // ground.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> where(-kHalf + 8, kHalf - 8), size(0.5f, 3), unit(-1, 1), angle(0, 180);
    for (int k = 0; k < kBoxes; ++k) {
      TVELObject& o = NewObject();
      const float x = where(random), z = where(random);
      const TGLVectorf3 half{size(random), size(random), size(random)};
      TGLVectorf3 axis{unit(random), unit(random), unit(random)};
      if (Vec3Length(axis) < 1e-3f) axis = {0, 1, 0};
      const TVEQuaternion turn = QuaternionFromAxisAngle(axis, angle(random));
      const TGLVectorf3 centre{x, Height(x, z), z};
      const auto p = [&](float sx, float sy, float sz) {
        return Vec3Add(centre, QuaternionRotateVec3(turn, {sx * half.x, sy * half.y, sz * half.z}));
      };
      const auto quad = [&](const TGLVectorf3& a, const TGLVectorf3& b, const TGLVectorf3& c, const TGLVectorf3& d) {
        for (const TGLVectorf3* t : {&a, &b, &c, &a, &c, &d}) Corner(o, *t);
      };
      quad(p(-1, 1, -1), p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1));
      quad(p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1));
      quad(p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1));
      quad(p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1));
      quad(p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1));
      quad(p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), p(1, -1, -1));
    }
    // Normals per triangle.
    for (int k = 0; k < Root.Count(); ++k) {
      TVELObject* o = Root.Items(k);
      for (int i = 0; i + 2 < o->Vertice.Count(); i += 3) {
        TVEVertex* v[3] = {o->Vertice.GetItem(i), o->Vertice.GetItem(i + 1), o->Vertice.GetItem(i + 2)};
        const TGLVectorf3 n = TriangleNormal(v[0]->Position, v[1]->Position, v[2]->Position);
        for (TVEVertex* x : v) x->Normal = n;
      }
    }
    Root.Apply(false, true);
    Tree.BuildTree(Root, kMinLevel, kMaxLevel, kMaxVertice, false);
  }

  TVELObject& NewObject() {
    auto* o = new TVELObject(nullptr);
    o->Vertice.Collisions = {ctStatic, ctDetailed, ctSimple};
    o->SetParent(&Root);
    return *o;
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

// Anywhere over the level, in any direction, 0.5 to 300 units long (evenly
// spread over the logarithm).
std::vector<TSegment> RandomSegments() {
  std::mt19937 random(17);
  std::uniform_real_distribution<float> xz(-kHalf, kHalf), y(-4, 12), unit(-1, 1), length(std::log(0.5f), std::log(300.0f));
  std::vector<TSegment> out;
  while (out.size() < 4096) {
    const TGLVectorf3 d{unit(random), unit(random), unit(random)};
    const float n = Vec3Length(d);
    if (n < 0.1f || n > 1) continue;
    const TGLVectorf3 start{xz(random), y(random), xz(random)};
    out.push_back({start, Vec3Add(start, Vec3Scale(d, std::exp(length(random)) / n))});
  }
  return out;
}

// From a camera over one edge of the level towards points across it, 1,000
// units long as ShootRay's.
std::vector<TSegment> CameraRays() {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> z(-kHalf, kHalf), y(-3, 6);
  std::vector<TSegment> out;
  for (int i = 0; i < 1024; ++i) {
    const TGLVectorf3 start{-kHalf + 2, 12, z(random) * 0.5f};
    const TGLVectorf3 target{kHalf, y(random), z(random)};
    out.push_back({start, Vec3Add(start, Vec3Scale(Vec3Normalize(Vec3Sub(target, start)), 1000))});
  }
  return out;
}

std::vector<TSegment> ShortSegments() {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> xz(-kHalf + 2, kHalf - 2);
  std::vector<TSegment> out;
  for (int i = 0; i < 4096; ++i) {
    const float px = xz(random), pz = xz(random), h = Height(px, pz);
    out.push_back({{px, h + 1, pz}, {px, h - 1, pz}});
  }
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

void BM_RandomSegments(benchmark::State& state) { QueryTree(state, RandomSegments()); }
BENCHMARK(BM_RandomSegments)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_CameraRays(benchmark::State& state) { QueryTree(state, CameraRays()); }
BENCHMARK(BM_CameraRays)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_ShortSegments(benchmark::State& state) { QueryTree(state, ShortSegments()); }
BENCHMARK(BM_ShortSegments)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Bytes the heap holds for the program.
std::size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;  // large blocks are mapped apart
}

// The tree's memory once built and walked once (the walk's copy is made at
// the first query), against Bullet's BVH of the same triangles. Both sides
// count the triangles they need alive: the tree its own copy of the corners
// (in its shape and its walk's copy), Bullet the vertex and index arrays it
// reads in place, beside its BVH.
double TreeBytes() {
  TLevel& level = Level();
  const std::size_t before = HeapInUse();
  auto tree = std::make_unique<TVECollisionTree>();
  tree->BuildTree(level.Root, kMinLevel, kMaxLevel, kMaxVertice, false);
  bool hit;
  tree->LineIntersection({0, 20, 0}, {0, -20, 0}, &hit);
  return double(HeapInUse() - before);
}

double BulletBytes();
void BM_TreeBuild(benchmark::State& state) {
  TLevel& level = Level();
  for (auto _ : state) {
    TVECollisionTree tree;
    tree.BuildTree(level.Root, kMinLevel, kMaxLevel, kMaxVertice, false);
    bool hit;
    tree.LineIntersection({0, 20, 0}, {0, -20, 0}, &hit);  // makes the walk's copy
    benchmark::DoNotOptimize(hit);
    state.PauseTiming();
    tree.Clear();
    state.ResumeTiming();
  }
  const double bytes = TreeBytes();
  state.counters["tree MB"] = bytes / 1e6;
  const double bullet = BulletBytes();
  if (bullet > 0) {
    state.counters["Bullet MB"] = bullet / 1e6;
    state.counters["memory vs Bullet"] = bytes / bullet;
  }
}
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- spheres

constexpr int kSpheres = 1000;
constexpr double kFrame = 0.05;

struct TSphereStart {
  TGLVectorf3 Position, Velocity;
};

std::vector<TSphereStart> SphereStarts() {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> x(-kHalf + 5, kHalf - 5), z(-kHalf + 5, kHalf - 5), v(-20, 20);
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

// Bullet reads the level's triangles where they are.
struct TBulletMesh {
  btTriangleIndexVertexArray Mesh;
  explicit TBulletMesh(TLevel& level)
      : Mesh(static_cast<int>(level.Indices.size() / 3), level.Indices.data(), 3 * sizeof(int),
             static_cast<int>(level.Vertices.size() / 3), level.Vertices.data(), 3 * sizeof(float)) {}
};

struct TBulletLevel {
  TBulletMesh Mesh;
  std::unique_ptr<btBvhTriangleMeshShape> Shape;
  btDefaultCollisionConfiguration Configuration;
  btCollisionDispatcher Dispatcher{&Configuration};
  btDbvtBroadphase Broadphase;
  btCollisionWorld World{&Dispatcher, &Broadphase, &Configuration};
  btCollisionObject Ground;

  explicit TBulletLevel(TLevel& level) : Mesh(level) {
    Shape = std::make_unique<btBvhTriangleMeshShape>(&Mesh.Mesh, true);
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

void BM_BulletRandomSegments(benchmark::State& state) { RayBullet(state, RandomSegments()); }
BENCHMARK(BM_BulletRandomSegments)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_BulletCameraRays(benchmark::State& state) { RayBullet(state, CameraRays()); }
BENCHMARK(BM_BulletCameraRays)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_BulletShortSegments(benchmark::State& state) { RayBullet(state, ShortSegments()); }
BENCHMARK(BM_BulletShortSegments)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The BVH as a level would build it: quantized, from the triangles in place.
void BM_BulletBuild(benchmark::State& state) {
  TLevel& level = Level();
  TBulletMesh mesh(level);
  for (auto _ : state) {
    btBvhTriangleMeshShape shape(&mesh.Mesh, true);
    benchmark::DoNotOptimize(shape.getOptimizedBvh());
  }
}
BENCHMARK(BM_BulletBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// Its BVH and the level's vertex and index arrays, which it reads in place.
double BulletBytes() {
  TLevel& level = Level();
  TBulletMesh mesh(level);
  const std::size_t before = HeapInUse();
  auto shape = std::make_unique<btBvhTriangleMeshShape>(&mesh.Mesh, true);
  const std::size_t arrays = level.Vertices.size() * sizeof(float) + level.Indices.size() * sizeof(int);
  return double(HeapInUse() - before + arrays);
}

#else

double BulletBytes() { return 0; }

#endif

}  // namespace

int main(int argc, char** argv) {
  // Freed heap stays with the process, as in a program that runs on after a
  // load: otherwise every load pays the system's page faults for 30 MB again
  // (about 40 microseconds each on this virtual machine), which the fread
  // into a kept buffer never does.
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  vxbench::ReportMissing("vesk_collision_bench", vxbench::MissingLevelGenerator());
#ifndef VX_HAVE_BULLET
  std::printf("Bullet not found: the ray and sphere sweep baselines are skipped\n");
#endif
  return vxbench::RunWithRatios(
      argc, argv,
      {{"collision tree file, 30 MB, vs one fread", "BM_TreeLoad/real_time", "BM_TreeFread/real_time", true, 0.5},
       {"random segments, 0.5 to 300 units, 52,850 triangles, vs Bullet", "BM_RandomSegments/real_time",
        "BM_BulletRandomSegments/real_time", false, 2.0},
       {"camera rays across the level, vs Bullet", "BM_CameraRays/real_time", "BM_BulletCameraRays/real_time", false,
        2.0},
       {"2-unit vertical segments, vs Bullet", "BM_ShortSegments/real_time", "BM_BulletShortSegments/real_time", false,
        1.5},
       {"tree build, vs Bullet's BVH build", "BM_TreeBuild/real_time", "BM_BulletBuild/real_time", false, 4.0},
       {"1,000 sphere entries, one frame, vs Bullet's convex sweep", "BM_SphereProcess/real_time",
        "BM_BulletSphereSweep/real_time", false, 4.0}},
      {{"memory of the built tree, vs Bullet's BVH and its arrays", "BM_TreeBuild/real_time", "memory vs Bullet", 2.0}});
}
