// Particles, emitters, effects, the effect library and controllers: motion
// under a driven timer and the seeded generator, streams from the
// independent generator, and drawing on the offscreen context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/foundation/util/VERandom.h"
#include "Engine/foundation/util/VETimers.h"
#include "tests/Engine/foundation/util/driven_timer.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/foundation/util/log_capture.h"

namespace vesk::test {
namespace {

using testing::CapturedLog;

// A floor at y = 0 stands in for the level's tree.
bool FloorHit(const TVECollisionTree&, const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit,
              TGLVectorf3& normal) {
  // The segment hits the floor only when it starts on or above y = 0 and ends below it; t is the
  // fraction of the move at the crossing, e.g. from 0.1 to -0.0667 gives t = 0.1 / 0.1667 = 0.6.
  if (!(start.y >= 0 && end.y < 0)) return false;
  const float t = start.y / (start.y - end.y);
  hit = {start.x + (end.x - start.x) * t, 0, start.z + (end.z - start.z) * t};
  normal = {0, 1, 0};
  return true;
}

// FloorHit ignores its tree argument, so any non-null address serves; the static int supplies one
// without building a tree and is never read through this pointer.
const TVECollisionTree* FakeTree() {
  static int token;
  return reinterpret_cast<const TVECollisionTree*>(&token);
}

// An emitter whose particles start exactly where and as it says.
std::unique_ptr<TVEParticleEmitter> QuietEmitter() {
  // Spreads, gravity and start velocity are all zeroed so each test sets exactly the motion it
  // checks, and the random generator has nothing to vary.
  auto e = std::make_unique<TVEParticleEmitter>();
  e->PositionSpread = e->VelocitySpread = {0, 0, 0};
  e->LifeTimeSpread = e->EmissionSpread = 0;
  e->Gravity = {0, 0, 0};
  e->StartVelocity = {0, 0, 0};
  return e;
}

// The macro names the directory that holds the binary fixtures.
std::string FixturePath(const char* name) { return std::string(VX_PARTICLE_FIXTURES) + "/" + name; }

std::unique_ptr<TMemoryStream> FixtureStream(const char* name) {
  // The whole file is read as bytes into a memory stream, which is rewound so loaders start at its
  // first byte.
  std::ifstream in(FixturePath(name), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

template <class V>
bool Same(const V& a, const V& b) {
  // Exact comparison of every component, with no tolerance.
  for (int k = 0; k < V::size; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed makes random draws repeat on every run, and the floor hook lets collisions be
    // tested without a level.
    VESetRandSeed(12345);
    ParticleMoveIntersectionHook() = &FloorHit;
  }
  // The hook is global, so it is cleared for the tests that follow.
  void TearDown() override { ParticleMoveIntersectionHook() = nullptr; }
  vesk::testing::TDrivenFrameTimer Timer;
};

TEST_F(ParticleTest, EmissionCarriesFractionsAcrossFrames) {
  // Each frame adds a fraction of a particle and the remainder carries over: at the 20 a second
  // these counts imply and 1/60 s a tick, three frames add a third each and make one, and sixty
  // frames make 20.
  for (const auto& [frames, expected] : {std::pair{3, 1}, std::pair{60, 20}}) {
    TVEParticleEmitter e;
    // A long life keeps every particle alive, so the count shows emission alone.
    e.StartLifeTime = 100;
    for (int i = 0; i < frames; ++i) {
      Timer.Tick();
      e.Emit(*Timer);
    }
    EXPECT_EQ(e.Container().Count(), expected) << frames << " frames";
  }
}

TEST_F(ParticleTest, FloorBouncesTheNormalPartBackAtSeventyPercent) {
  auto e = QuietEmitter();
  // At 1/60 s the particle moves from 0.1 to about -0.067 and crosses the floor; the part of -10
  // along the normal is reversed and kept at 70 percent, giving 7.
  e->CalcCollision = true;
  e->CollisionTree = FakeTree();
  e->StartPosition = {0, 0.1f, 0};
  e->StartVelocity = {0, -10, 0};
  TVEParticle& p = *e->NewParticle();
  e->Process(*Timer);
  EXPECT_NEAR(p.Velocity.y, 7.0f, 1e-4);
  EXPECT_GT(p.Position.y, 0.0f);

  // Without a tree the same particle falls through.
  auto through = QuietEmitter();
  through->CalcCollision = true;
  through->StartPosition = {0, 0.1f, 0};
  through->StartVelocity = {0, -10, 0};
  TVEParticle& q = *through->NewParticle();
  through->Process(*Timer);
  EXPECT_LT(q.Position.y, 0.0f);
  EXPECT_FLOAT_EQ(q.Velocity.y, -10.0f);
}

TEST_F(ParticleTest, AirResistanceStopsAComponentInsteadOfReversingIt) {
  struct Case {
    float resistance;
    TGLVectorf3 expected;
  };
  // dt = 1/60: a resistance of 120 would overshoot to -v, 30 halves it.
  for (const Case& c : {Case{120, {0, 0, 0}}, Case{30, {1, -2, 0}}}) {
    auto e = QuietEmitter();
    e->CalcAirResistance = true;
    // Read as a factor of 1 - resistance * dt held at 0 or above: 1 - 30 / 60 = 0.5 halves (2,
    // -4), and 1 - 120 / 60 = -1 becomes a stop.
    e->AirResistance = c.resistance;
    e->StartVelocity = {2, -4, 0};
    TVEParticle& p = *e->NewParticle();
    e->Process(*Timer);
    EXPECT_NEAR(p.Velocity.x, c.expected.x, 1e-5) << c.resistance;
    EXPECT_NEAR(p.Velocity.y, c.expected.y, 1e-5) << c.resistance;
  }
}

TEST_F(ParticleTest, AppearanceKeysColourAndSizeByRemainingLife) {
  // The default keys: white and opaque at the start, transparent black at the end.
  auto e = QuietEmitter();
  TVEParticle& p = *e->NewParticle();
  // A new particle has all its life left, so it reads the first default key, opaque white.
  e->Appearance().Apply(p);
  EXPECT_TRUE(Same(p.Color, TGLVectorf4{1, 1, 1, 1}));
  p.LifeTime = 0.001f;
  e->Appearance().Apply(p);
  EXPECT_NEAR(p.Color.x, 0.0f, 1e-3);
  EXPECT_NEAR(p.Color.w, 0.0f, 1e-3);

  TVEParticleAppearance keys;
  // Added out of order, the keys sit at remaining lives 2, 1 and 0.5 with sizes and masses 1, 2
  // and 3, and the lookup takes them in order of life.
  keys.Add({1, 0, 0, 1}, {1, 1}, 1, 2);
  keys.Add({0, 0, 1, 1}, {3, 3}, 3, 0.5f);
  keys.Add({0, 1, 0, 1}, {2, 2}, 2, 1);
  struct Case {
    float life;
    TGLVectorf4 color;
    float size;
  };
  // Past the last key the last key holds (no jump back to an earlier one).
  for (const Case& c : {Case{2, {1, 0, 0, 1}, 1}, Case{1.5f, {0.5f, 0.5f, 0, 1}, 1.5f},
                        Case{0.5001f, {0, 0.0002f, 0.9998f, 1}, 2.9996f}, Case{0.5f, {0, 0, 1, 1}, 3},
                        Case{0.3f, {0, 0, 1, 1}, 3}, Case{-1, {0, 0, 1, 1}, 3}}) {
    // Life 1.5 lies halfway from the key at 2 to the one at 1, giving (0.5, 0.5, 0) and size 1.5;
    // life 0.5001 lies (1 - 0.5001) / 0.5 = 0.9998 of the way from 1 to 0.5, giving blue 0.9998
    // and size 2.9996.
    TVEParticle q;
    q.LifeTime = c.life;
    keys.Apply(q);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(q.Color[k], c.color[k], 1e-3) << c.life;
    EXPECT_NEAR(q.Size.x, c.size, 1e-3) << c.life;
    // Mass follows the same keys as size, so the expected size doubles as the expected mass.
    EXPECT_NEAR(q.Mass, c.size, 1e-3) << c.life;
  }
  // A single key is no table: nothing changes.
  TVEParticleAppearance single;
  single.Add({1, 0, 0, 1}, {1, 1}, 1, 2);
  TVEParticle untouched;
  untouched.Color = {0.25f, 0.25f, 0.25f, 0.25f};
  single.Apply(untouched);
  EXPECT_TRUE(Same(untouched.Color, TGLVectorf4{0.25f, 0.25f, 0.25f, 0.25f}));
}

TEST_F(ParticleTest, SubEmitterSpawnsAlongTheParentsLastMove) {
  auto parent = QuietEmitter();
  parent->StartVelocity = {60, 0, 0};  // one unit a frame
  parent->StartLifeTime = 10;
  TVEParticle& p = *parent->NewParticle();
  auto sub = QuietEmitter();
  sub->EmissionsPerSec = 250;  // four a frame, and a fraction
  sub->StartPosition = {7, 7, 7};
  parent->SubEmitter = sub.get();
  Timer.Tick();
  // The four sub particles lie at quarters of the parent's move from 0 to 1, the last exactly at
  // the parent's new position, and the sub-emitter's own StartPosition is left as it was.
  parent->Process(*Timer);
  ASSERT_EQ(sub->Container().Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(sub->Container().Particle(i)->Position.x, 0.25f * (i + 1), 1e-5) << i;
  EXPECT_EQ(sub->Container().Particle(3)->Position.x, p.Position.x);
  EXPECT_TRUE(Same(sub->StartPosition, TGLVectorf3{7, 7, 7}));

  // An emitter that is its own sub-emitter makes nothing.
  parent->SubEmitter = parent.get();
  parent->EmissionsPerSec = 240;
  Timer.Tick();
  parent->Process(*Timer);
  // The count stays at the one particle made by hand, so the link to itself makes nothing even at
  // 240 a second.
  EXPECT_EQ(parent->Container().Count(), 1);
}

TEST_F(ParticleTest, CacheKeepsTwoHundredAndFreesTheRest) {
  TVEParticleContainer c;
  // A new container starts with 200 particles in its cache.
  EXPECT_EQ(c.Cache().Count(), 200);
  std::vector<TVEParticle*> taken;
  // Popping past the 200 leaves the cache empty; pushing all 250 back refills it only to its limit
  // of 200.
  for (int i = 0; i < 250; ++i) taken.push_back(c.Cache().Pop());
  EXPECT_EQ(c.Cache().Count(), 0);
  for (TVEParticle* p : taken) c.Cache().Push(p);  // 50 are freed (LeakSanitizer)
  EXPECT_EQ(c.Cache().Count(), 200);
  // Deleting from the container returns to the cache; nothing outside the range.
  c.Add(c.Cache().Pop());
  // Index 5 is past the single particle and is ignored; deleting index 0 hands the particle back,
  // so the cache is full again.
  c.Delete(5);
  EXPECT_EQ(c.Count(), 1);
  c.Delete(0);
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.Cache().Count(), 200);
}

TEST_F(ParticleTest, CraftedRateStopsAtTheParticleLimitWithOneWarning) {
  auto e = QuietEmitter();
  e->SetName("Flood");
  // 1e9 a second far exceeds the cap; two frames show the limit holds and the warning is logged
  // once, not once per frame.
  e->EmissionsPerSec = 1e9f;
  CapturedLog::Get().Take();
  Timer.Tick();
  e->Emit(*Timer);
  Timer.Tick();
  e->Emit(*Timer);
  EXPECT_EQ(e->Container().Count(), TVEParticleEmitter::kMaxParticles);
  std::int32_t warnings = 0;
  for (const std::string& line : CapturedLog::Get().Take())
    if (line.rfind("2|Particles|", 0) == 0) ++warnings;
  EXPECT_EQ(warnings, 1);
  // Beyond any integer: no conversion past the range, nothing made.
  auto inf = QuietEmitter();
  // An infinite negative rate gives no particle count to make, and the emitter adds nothing.
  inf->EmissionsPerSec = -INFINITY;
  Timer.Tick();
  inf->Emit(*Timer);
  EXPECT_EQ(inf->Container().Count(), 0);
}

TEST_F(ParticleTest, SortPutsTheFarthestFirstOrTheNearestWithReverseSort) {
  TVEParticleContainer c;
  for (float z : {-3.0f, -9.0f, -1.0f}) {
    TVEParticle* p = c.Cache().Pop();
    p->Position = {0, 0, z};
    c.Add(p);
  }
  // With the camera at the origin looking down -Z, z = -9 is farthest and comes first; ReverseSort
  // turns the order round.
  c.Sort({0, 0, 0}, {0, 0, -1});
  EXPECT_EQ(c.Particle(0)->Position.z, -9.0f);
  EXPECT_EQ(c.Particle(2)->Position.z, -1.0f);
  c.ReverseSort = true;
  c.Sort({0, 0, 0}, {0, 0, -1});
  EXPECT_EQ(c.Particle(0)->Position.z, -1.0f);
  EXPECT_EQ(c.Particle(2)->Position.z, -9.0f);
}

// Enough particles for the radix sort, depths on both sides of the camera,
// repeated ones among them.
TEST_F(ParticleTest, ManyParticlesSortByDepthAndEqualDepthsKeepTheirOrder) {
  // With distinct above 0 the depth is (i * 7 % distinct) * 3 - 4: for 3 values, i = 0, 1 and 2
  // give -4, -1 and 2, so some particles lie behind the camera.
  struct Case {
    const char* name;
    int count;
    int distinct;  // depths drawn from this many values; 0: a random float each
  };
  for (const Case& k : {Case{"random", 1000, 0}, Case{"three depths", 600, 3}, Case{"one depth", 300, 1},
                        Case{"few", 40, 4}}) {
    for (const bool reverse : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (reverse ? " reverse" : ""));
      TVEParticleContainer c;
      c.ReverseSort = reverse;
      // Each particle's insertion index, used to show that equal depths keep their order; seen
      // catches a particle listed twice.
      std::map<const TVEParticle*, int> before;
      for (int i = 0; i < k.count; ++i) {
        TVEParticle* p = c.Cache().Pop();
        const float z = k.distinct == 0 ? static_cast<float>(VERandom() * 2000 - 1000)
                                        : static_cast<float>(i * 7 % k.distinct) * 3 - 4;
        p->Position = {0, 0, z};
        c.Add(p);
        before[p] = i;
      }
      c.Sort({0, 0, 0}, {0, 0, -1});
      ASSERT_EQ(c.Count(), k.count);
      std::set<const TVEParticle*> seen;
      for (int i = 0; i < c.Count(); ++i) {
        const TVEParticle* p = c.Particle(i);
        EXPECT_TRUE(before.count(p) == 1 && seen.insert(p).second) << "particle lost or doubled at " << i;
        // The sort key is the distance along the view direction (0, 0, -1) from the origin, which
        // is -z.
        EXPECT_EQ(p->SortKey, -p->Position.z) << i;
        if (i == 0) continue;
        const TVEParticle* q = c.Particle(i - 1);
        if (reverse) {
          EXPECT_LE(q->SortKey, p->SortKey) << i;
        } else {
          EXPECT_GE(q->SortKey, p->SortKey) << i;
        }
        // Equal keys must keep the order they were added in, whichever way the sort runs.
        if (q->SortKey == p->SortKey) {
          EXPECT_LT(before[q], before[p]) << i;
        }
      }
    }
  }
}

TEST_F(ParticleTest, TextureSplitPicksTheCellFromTheRemainingLife) {
  TVEParticleContainer c;
  // A 2 by 2 split over a start life of 2 gives four cells; the cell is the spent fraction of life
  // times 4, counted row by row.
  c.TextureSplitX = c.TextureSplitY = 2;
  c.StartLifeTime = 2;
  struct Case {
    float life;
    TGLVectorf2 cornerA;  // (col / sx, row / sy)
  };
  for (const Case& k : {Case{2, {0, 0}}, Case{1.4f, {0.5f, 0}}, Case{0.9f, {0, 0.5f}}, Case{0.1f, {0.5f, 0.5f}},
                        Case{0, {0.5f, 0.5f}}}) {
    // Life 1.4 has spent 0.3 of 2, and 0.3 * 4 = 1.2 gives cell 1 at column 1; life 0.9 gives 2.2,
    // cell 2 on row 1; life 0.1 gives 3.8, cell 3; life 0 gives 4, held at the last cell.
    c.Clear();
    TVEParticle* p = c.Cache().Pop();
    p->LifeTime = k.life;
    p->Size = {1, 1};
    c.Add(p);
    std::vector<TVEParticleContainer::TCorner> quads;
    // quads[0] carries the cell's origin as its coordinate and quads[2] the corner one cell width
    // across.
    c.BuildQuads({0, 0, 5}, TMatrix4::Identity(), false, quads);
    EXPECT_FLOAT_EQ(quads[0].TexCoord.x, k.cornerA.x) << k.life;
    EXPECT_FLOAT_EQ(quads[0].TexCoord.y, k.cornerA.y) << k.life;
    EXPECT_FLOAT_EQ(quads[2].TexCoord.x, k.cornerA.x + 0.5f) << k.life;
  }
  // 65,536 squared cells: counted in 64 bits; a spent particle takes the last
  // cell, a fixed index its own cell.
  c.TextureSplitX = c.TextureSplitY = 65536;
  c.Particle(0)->LifeTime = 0;
  std::vector<TVEParticleContainer::TCorner> quads;
  c.BuildQuads({0, 0, 5}, TMatrix4::Identity(), false, quads);
  EXPECT_FLOAT_EQ(quads[2].TexCoord.x, 1.0f);
  EXPECT_FLOAT_EQ(quads[2].TexCoord.y, 1.0f);
  c.UseFixedIndex = true;
  c.TextureIndex = 2147483647;  // column 65,535 of row 32,767
  c.BuildQuads({0, 0, 5}, TMatrix4::Identity(), false, quads);
  // The far corner lies (65,535 + 1) / 65,536 = 1 across and (32,767 + 1) / 65,536 = 0.5 down.
  EXPECT_FLOAT_EQ(quads[2].TexCoord.x, 1.0f);
  EXPECT_FLOAT_EQ(quads[2].TexCoord.y, 0.5f);
}

// The buffer rows of render mode 1 hold what the immediate path draws, as
// the particle count grows past the buffer and falls again.
TEST_F(ParticleTest, BufferRowsMatchTheQuadsAsTheCountChanges) {
  TVERenderInfo info;
  info.CameraPosition = {0, 1, 5};
  TVEParticleContainer c;
  // Render mode 1 draws from a vertex buffer that WriteVBO fills.
  c.RenderMode = 1;
  // The count rises, falls and rises again, so the buffer's row count must follow the particles
  // each time.
  for (const int count : {3, 900, 2, 1200}) {
    SCOPED_TRACE(count);
    c.Clear();
    for (int i = 0; i < count; ++i) {
      TVEParticle* p = c.Cache().Pop();
      p->Position = {static_cast<float>(VERandom()), static_cast<float>(VERandom()), static_cast<float>(-VERandom())};
      p->Color = {static_cast<float>(VERandom()), 0.5f, 0.25f, 1};
      p->Size = {0.1f, 0.2f};
      // Every other particle is rotated, so both rotated and unrotated corners appear in the rows.
      p->Rotation = i % 2 == 0 ? 0.0f : 30.0f;
      c.Add(p);
    }
    c.WriteVBO(info, 1.0f / 60);
    std::vector<TVEParticleContainer::TCorner> quads;
    c.BuildQuads(info.CameraPosition, info.CameraMatrix, false, quads);
    const TVEVBO& vbo = c.VBOData();
    // Four rows per particle, each 48 bytes: twelve floats of texture coordinate, colour, normal
    // and position, in that order.
    ASSERT_EQ(vbo.Rows(), static_cast<std::uint32_t>(count * 4));
    ASSERT_EQ(vbo.RowSize(), 48u);
    for (std::size_t r = 0; r < quads.size(); ++r) {
      float row[12];
      std::memcpy(row, vbo.Data() + r * 48, sizeof row);
      const TVEParticleContainer::TCorner& q = quads[r];
      const float expected[12] = {q.TexCoord.x, q.TexCoord.y, q.Color.x,  q.Color.y,    q.Color.z,    q.Color.w,
                                  q.Normal.x,   q.Normal.y,   q.Normal.z, q.Position.x, q.Position.y, q.Position.z};
      // Compared byte for byte, so the buffer must hold exactly what BuildQuads computes, not
      // values close to it.
      ASSERT_EQ(std::memcmp(row, expected, sizeof row), 0) << "row " << r;
    }
  }
}

// --- streams -------------------------------------------------------------------------------------

TEST_F(ParticleTest, OlderEmitterVersionsKeepTheDefaultsOfMissingFields) {
  // Fixtures emitter_v1 to emitter_v6 each hold one emitter with the same values; a field a
  // version does not carry keeps the emitter's default.
  for (int v = 1; v <= 6; ++v) {
    SCOPED_TRACE(v);
    const std::string name = "emitter_v" + std::to_string(v) + ".bin";
    auto s = FixtureStream(name.c_str());
    TVEParticleEffect effect;
    effect.LoadFromStream(*s, nullptr);
    ASSERT_EQ(effect.Count(), 1);
    const TVEParticleEmitter& e = *effect.Items(0);
    // Versions before 6 carry no name, so the emitter gets the generated "Effect1".
    EXPECT_EQ(e.Name(), v >= 6 ? "Sparks" : "Effect1");
    EXPECT_TRUE(Same(e.StartPosition, TGLVectorf3{1, 2, 3}));
    EXPECT_TRUE(Same(effect.Position(), TGLVectorf3{1, 2, 3}));
    EXPECT_EQ(e.EmissionsPerSec, 40.0f);
    EXPECT_EQ(e.AirResistance, v >= 2 ? 0.5f : 0.0f);
    EXPECT_EQ(e.SizeSpread, v >= 3 ? 0.25f : 0.0f);
    EXPECT_EQ(e.TextureSplitX, v >= 5 ? 2 : 1);
    EXPECT_EQ(e.TextureIndex, v >= 5 ? 4 : 0);
    EXPECT_EQ(e.Container().RenderMode, 1);
    EXPECT_EQ(e.Container().DistScale, v >= 2 ? 0.75f : 0.0f);
    // SmearPerFrameTime is on only for versions 1 and 2.
    EXPECT_EQ(e.Container().SmearPerFrameTime, v < 3);
    EXPECT_EQ(e.Container().ReverseSort, v >= 4);
    EXPECT_EQ(e.Appearance().Count(), 2);
  }
}

TEST_F(ParticleTest, EffectsWriteTheNewestVersionsAndReadThemBack) {
  auto s = FixtureStream("sub_emitter.bin");
  TVEParticleEffect effect;
  effect.LoadFromStream(*s, nullptr);
  ASSERT_EQ(effect.Count(), 2);
  // The sub-emitter link is resolved after loading, so the first emitter points at the second.
  EXPECT_EQ(effect.Items(0)->SubEmitter, effect.Items(1));
  TMemoryStream out;
  effect.SaveToStream(out);
  out.SetPosition(0);
  // The effect header carries version 1; the seek passes the bytes the writer puts before the
  // first emitter, whose version reads 6, then its name, then its container's version 4.
  EXPECT_EQ(TVEStreamHelper::ReadVersion(out), 1);
  out.Seek(12 + 2 + 4, TSeekOrigin::soCurrent);
  EXPECT_EQ(TVEStreamHelper::ReadVersion(out), 6);  // emitter
  std::string name;
  TVEStreamHelper::ReadAnsiString(out, name);
  EXPECT_EQ(TVEStreamHelper::ReadVersion(out), 4);  // container
  out.SetPosition(0);
  TVEParticleEffect copy;
  // Reading the saved stream back must restore the names and the sub-emitter link.
  copy.LoadFromStream(out, nullptr);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Items(0)->Name(), "Trail");
  EXPECT_EQ(copy.Items(0)->SubEmitter, copy.Items(1));

  auto older = FixtureStream("unnamed.bin");
  // Loading into an effect that already has emitters replaces them, so the count is again 2.
  copy.LoadFromStream(*older, nullptr);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Items(0)->Name(), "Effect1");
  EXPECT_EQ(copy.Items(1)->Name(), "Effect2");
  auto missing = FixtureStream("sub_missing.bin");
  copy.LoadFromStream(*missing, nullptr);
  // A link to a name no emitter has stays null, but the name is kept.
  EXPECT_EQ(copy.Items(0)->SubEmitter, nullptr);
  EXPECT_EQ(copy.Items(0)->SubEmitterName, "Nowhere");
}

TEST_F(ParticleTest, BadStreamsAreRefusedCleanly) {
  struct Case {
    const char* file;
    const char* message;  // empty: the stream's read error
  };
  // Too new a version throws EVEException with that message; bad counts, lengths and truncated
  // data throw EReadError.
  for (const Case& c : {Case{"emitter_v7.bin", "Incompatible stream version"},
                        Case{"effect_v2.bin", "Incompatible stream version"}, Case{"emitter_count.bin", ""},
                        Case{"negative_count.bin", ""}, Case{"name_length.bin", ""}, Case{"key_count.bin", ""},
                        Case{"truncated.bin", ""}}) {
    SCOPED_TRACE(c.file);
    auto s = FixtureStream(c.file);
    TVEParticleEffect effect;
    if (*c.message) {
      try {
        effect.LoadFromStream(*s, nullptr);
        ADD_FAILURE() << "no error";
      } catch (const EVEException& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    } else {
      EXPECT_THROW(effect.LoadFromStream(*s, nullptr), EReadError);
    }
  }
}

TEST_F(ParticleTest, MaterialNamesResolveThroughTheMaterialLibrary) {
  TVEXMLMaterialLib materials(nullptr, nullptr);
  TVEMaterial* fire = materials.Add("Fire");
  auto s = FixtureStream("lit_material.bin");
  TVEParticleEffect effect;
  // With a material library the stored name "Fire" resolves to the library's material; loading
  // without one leaves it null.
  effect.LoadFromStream(*s, &materials);
  EXPECT_EQ(effect.Items(0)->Material, fire);
  auto again = FixtureStream("lit_material.bin");
  effect.LoadFromStream(*again, nullptr);
  EXPECT_EQ(effect.Items(0)->Material, nullptr);
}

// --- effects, library and controllers ----------------------------------------------------------

TEST_F(ParticleTest, DeletingAnEmitterClearsEverySubEmitterLinkToIt) {
  TVEParticleEffectLib lib;
  auto a = std::make_unique<TVEParticleEffect>();
  auto b = std::make_unique<TVEParticleEffect>();
  TVEParticleEmitter* target = a->AddEmitter(std::make_unique<TVEParticleEmitter>());
  TVEParticleEmitter* inside = a->AddEmitter(std::make_unique<TVEParticleEmitter>());
  TVEParticleEmitter* across = b->AddEmitter(std::make_unique<TVEParticleEmitter>());
  inside->SubEmitter = across->SubEmitter = target;
  TVEParticleEffect* first = a.get();
  lib.AddEffect(std::move(a));
  lib.AddEffect(std::move(b));
  std::int32_t effectIndex = 0, emitterIndex = 0;
  // IndexOf reports the effect and emitter index through its two out parameters.
  lib.IndexOf(across, effectIndex, emitterIndex);
  EXPECT_EQ(effectIndex, 1);
  EXPECT_EQ(emitterIndex, 0);
  // Removing target must clear links to it from its own effect and from other effects in the
  // library.
  first->Remove(target);
  EXPECT_EQ(inside->SubEmitter, nullptr);
  EXPECT_EQ(across->SubEmitter, nullptr);
  lib.IndexOf(target, effectIndex, emitterIndex);
  // Once the emitter is gone, the lookup reports effect index -1.
  EXPECT_EQ(effectIndex, -1);
}

TEST_F(ParticleTest, NewEmitterNameTakesTheFirstFreeNumber) {
  TVEParticleEffect effect;
  effect.AddEmitter(std::make_unique<TVEParticleEmitter>())->SetName("Effect1");
  effect.AddEmitter(std::make_unique<TVEParticleEmitter>())->SetName("Effect3");
  // The first number not in use, between 1 and 3, is 2.
  EXPECT_EQ(effect.NewEmitterName(), "Effect2");
}

TEST_F(ParticleTest, ControllerEmitsUntilItsTimeIsSpentAndIsThenRemoved) {
  TVEParticleEffectLib lib;
  auto effect = std::make_unique<TVEParticleEffect>();
  auto owned = QuietEmitter();
  owned->EmissionsPerSec = 60;
  owned->StartLifeTime = 100;
  // With auto emission off, the controller alone makes particles.
  owned->SetAutoEmission(false);
  TVEParticleEmitter* e = effect->AddEmitter(std::move(owned));
  effect->Enabled = true;
  lib.AddEffect(std::move(effect));
  // The controller runs for 0.5 s at the given position and direction; at 60 a second and 1/60 s a
  // tick that is about 30 frames and 30 particles.
  TVEParticleController* c = lib.Controller().Add(e, {5, 0, 0}, {0, 1, 0}, 0.5);
  c->Color = {1, 0, 0, 1};
  TVERenderInfo info;
  int frames = 0;
  // The 100-frame bound ends the loop if the controller is never removed.
  while (lib.Controller().Count() > 0 && frames < 100) {
    Timer.Tick();
    lib.Process(info, *Timer, nullptr);
    ++frames;
  }
  EXPECT_GE(frames, 30);
  EXPECT_LE(frames, 32);
  EXPECT_NEAR(e->Container().Count(), 30, 1);
  EXPECT_TRUE(Same(e->Container().Particle(0)->OverlayColor, TGLVectorf4{1, 0, 0, 1}));
  // After the run the emitter's own start position and overlay colour are as before, while its
  // particles carry the controller's red.
  EXPECT_TRUE(Same(e->StartPosition, TGLVectorf3{0, 0, 0}));  // put back after each emission
  EXPECT_TRUE(Same(e->OverlayColor, TGLVectorf4{1, 1, 1, 1}));
}

TEST_F(ParticleTest, ControllersGoWithTheEmitterTheyDrive) {
  TVEParticleEffectLib lib;
  auto effect = std::make_unique<TVEParticleEffect>();
  TVEParticleEmitter* doomed = effect->AddEmitter(std::make_unique<TVEParticleEmitter>());
  TVEParticleEmitter* kept = effect->AddEmitter(std::make_unique<TVEParticleEmitter>());
  TVEParticleEffect* raw = effect.get();
  lib.AddEffect(std::move(effect));
  lib.Controller().Add(doomed, {}, {}, 10);
  lib.Controller().Add(kept, {}, {}, 10);
  // Removing an emitter drops the controllers that drive it and keeps the others.
  raw->Remove(doomed);
  ASSERT_EQ(lib.Controller().Count(), 1);
  EXPECT_EQ(lib.Controller().Items(0)->Control, kept);
  TVERenderInfo info;
  Timer.Tick();
  lib.Process(info, *Timer, nullptr);  // AddressSanitizer: no freed emitter reached
  // Removing the effect drops the controllers of its remaining emitters.
  lib.Remove(raw);
  EXPECT_EQ(lib.Controller().Count(), 0);
}

// A particle handler may free its own emitter, another emitter of the effect
// or the whole effect (a script stopping an effect): the frame goes on with
// what is left and reads nothing freed.
TEST_F(ParticleTest, AParticleHandlerMayFreeItsEmitterOrItsEffect) {
  enum class Frees { Self, Other, Effect };
  using Event = TVEParticleEmitter::TParticleEvent TVEParticleEmitter::*;
  const struct {
    const char* Name;
    Event In;
    Frees What;
  } cases[] = {
      {"new particle, own emitter", &TVEParticleEmitter::OnNewParticle, Frees::Self},
      {"new particle, other emitter", &TVEParticleEmitter::OnNewParticle, Frees::Other},
      {"new particle, effect", &TVEParticleEmitter::OnNewParticle, Frees::Effect},
      {"deleted particle, own emitter", &TVEParticleEmitter::OnDeleteParticle, Frees::Self},
      {"deleted particle, other emitter", &TVEParticleEmitter::OnDeleteParticle, Frees::Other},
      {"deleted particle, effect", &TVEParticleEmitter::OnDeleteParticle, Frees::Effect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVEParticleEffectLib lib;
    auto owned = std::make_unique<TVEParticleEffect>();
    owned->Enabled = true;
    TVEParticleEffect* effect = owned.get();
    lib.AddEffect(std::move(owned));
    // Updated last to first: the handler's emitter goes before the other.
    TVEParticleEmitter* other = effect->AddEmitter(QuietEmitter());
    TVEParticleEmitter* doomed = effect->AddEmitter(QuietEmitter());
    for (TVEParticleEmitter* e : {other, doomed}) {
      e->EmissionsPerSec = 600;  // ten a frame
      e->StartLifeTime = 0.001f;  // gone in the next frame
    }
    int calls = 0;
    // The handler frees only on its first call and just counts later ones, so the count shows
    // whether it ran again after the freeing.
    doomed->*c.In = [&lib, effect, doomed, other, &c, &calls](TVEParticle&) {
      if (calls++ > 0) return;
      if (c.What == Frees::Self) effect->Remove(doomed);
      if (c.What == Frees::Other) effect->Remove(other);
      if (c.What == Frees::Effect) lib.Remove(effect);
    };
    TVERenderInfo info;
    // Three frames: particles are made in the first and, with a life of 0.001, deleted in the
    // second, so both events fire.
    for (int frame = 0; frame < 3; ++frame) {
      Timer.Tick();
      lib.Process(info, *Timer, nullptr);
    }
    // A freed emitter's handler runs no more; the kept one goes on.
    if (c.What == Frees::Other) EXPECT_GT(calls, 1);
    else EXPECT_EQ(calls, 1);
    if (c.What == Frees::Effect) {
      EXPECT_EQ(lib.Count(), 0);
    } else {
      // Freeing itself leaves other, freeing the other leaves doomed.
      ASSERT_EQ(effect->Count(), 1);
      EXPECT_EQ(effect->Items(0), c.What == Frees::Self ? other : doomed);
    }
  }
}

TEST_F(ParticleTest, LitAndUnlitQuestionsSkipInvisibleEmitters) {
  TVEMaterial unlitMaterial;
  // A material with lighting off makes the emitter unlit; the default material counts as lit.
  unlitMaterial.FaceProperties->DoLighting = false;
  TVEMaterial litMaterial;
  TVEParticleEffectLib lib;
  auto effect = std::make_unique<TVEParticleEffect>();
  TVEParticleEmitter* lit = effect->AddEmitter(std::make_unique<TVEParticleEmitter>());
  lit->Material = &litMaterial;
  lit->NewParticle();
  lit->Visible = false;
  TVEParticleEmitter* unlit = effect->AddEmitter(std::make_unique<TVEParticleEmitter>());
  unlit->Material = &unlitMaterial;
  TVEParticleEffect* raw = effect.get();
  lib.AddEffect(std::move(effect));
  // The lit emitter has a particle but is hidden and the unlit one has none, so both answers are
  // false.
  EXPECT_FALSE(lib.HasLitParticles());
  EXPECT_FALSE(lib.HasUnlitParticles());
  unlit->NewParticle();
  EXPECT_TRUE(lib.HasUnlitParticles());
  lit->Visible = true;
  EXPECT_TRUE(lib.HasLitParticles());
  EXPECT_TRUE(raw->HasLitParticles());
}

TEST_F(ParticleTest, SetPositionMovesEveryEmitterByTheSameOffset) {
  TVEParticleEffect effect;
  TVEParticleEmitter* a = effect.AddEmitter(std::make_unique<TVEParticleEmitter>());
  TVEParticleEmitter* b = effect.AddEmitter(std::make_unique<TVEParticleEmitter>());
  a->StartPosition = {1, 0, 0};
  b->StartPosition = {0, 2, 0};
  // Each emitter moves by the change in the effect's position, first (1, 1, 1) and then (2, 0, 0),
  // so a goes from (1, 0, 0) to (4, 1, 1) and b from (0, 2, 0) to (3, 3, 1).
  effect.SetPosition({1, 1, 1});
  effect.SetPosition({3, 1, 1});
  EXPECT_TRUE(Same(a->StartPosition, TGLVectorf3{4, 1, 1}));
  EXPECT_TRUE(Same(b->StartPosition, TGLVectorf3{3, 3, 1}));
  // Assign copies the emitters' settings and the position, not the particles.
  b->NewParticle();
  TVEParticleEffect copy;
  copy.Assign(effect);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_TRUE(Same(copy.Items(1)->StartPosition, TGLVectorf3{3, 3, 1}));
  EXPECT_EQ(copy.Items(1)->Container().Count(), 0);
  EXPECT_TRUE(Same(copy.Position(), TGLVectorf3{3, 1, 1}));
}

// --- drawing -------------------------------------------------------------------------------------

class ParticleGLTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // Depth test and lighting are off so draw order alone decides each pixel, and the fixed seed
    // repeats any random draw.
    VESetRandSeed(7);
    VERenderState().SetEnabled(GL_DEPTH_TEST, false);
    VERenderState().SetEnabled(GL_LIGHTING, false);
    VERenderState().SetMatrixMode(GL_MODELVIEW);
    Info.CameraPosition = {0, 0, 5};
  }
  // Row by row over the kSize square, so two captures compare pixel for pixel.
  std::vector<TRGBA> Pixels() {
    std::vector<TRGBA> out;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) out.push_back(ReadPixel(x, y));
    return out;
  }
  void ClearTarget() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // A quad of half size 0.5 at (x, 0, z) in the colour.
  static void Put(TVEParticleEmitter& e, float x, float z, const TGLVectorf4& color) {
    TVEParticle* p = e.NewParticle();
    p->Position = {x, 0, z};
    p->Size = {0.5f, 0.5f};
    // A size variance of 1 keeps the drawn half size at 0.5.
    p->SizeVariance = 1;
    p->Rotation = 0;
    p->Color = color;
  }
  TVERenderInfo Info;
};

TEST_F(ParticleGLTest, DrawingFollowsSortPassAndRenderMode) {
  const TRGBA red{255, 0, 0, 255}, green{0, 255, 0, 255};
  TVEParticleEmitter e;
  Put(e, 0, -0.5f, {1, 0, 0, 1});  // farther
  // The 0.2 offset in x still covers the centre pixel, so the two quads overlap there.
  Put(e, 0.2f, 0.5f, {0, 1, 0, 1});
  struct Case {
    bool reverse;
    TRGBA centre;
  };
  // With no depth test the last quad drawn wins: the default order draws the farthest first and
  // leaves green, ReverseSort leaves red.
  for (const Case& c : {Case{false, green}, Case{true, red}}) {
    e.Container().ReverseSort = c.reverse;
    e.Container().Sort({0, 0, 5}, {0, 0, -1});
    ClearTarget();
    e.Render(Info, false, false);
    EXPECT_EQ(ReadPixel(8, 8), c.centre) << c.reverse;
  }
  // Mode 1 draws the buffer Update wrote: the same pixels as mode 0.
  e.Container().ReverseSort = false;
  e.Container().Sort({0, 0, 5}, {0, 0, -1});
  ClearTarget();
  e.Render(Info, false, false);
  const std::vector<TRGBA> immediate = Pixels();
  e.Container().RenderMode = 1;
  // The buffer has to be written before a mode 1 draw.
  e.Container().WriteVBO(Info, 1.0f / 60);
  ClearTarget();
  e.Render(Info, false, false);
  EXPECT_EQ(Pixels(), immediate);
  EXPECT_TRUE(StateCacheMismatches().empty());

  // A split of (0, 0) draws and is stored as (1, 1).
  e.TextureSplitX = e.TextureSplitY = 0;
  e.Container().RenderMode = 0;
  ClearTarget();
  e.Render(Info, false, false);
  // The corrected split is stored back on the emitter.
  EXPECT_EQ(e.TextureSplitX, 1);
  EXPECT_EQ(e.TextureSplitY, 1);
  EXPECT_EQ(ReadPixel(8, 8), green);

  // A lit pass draws only emitters with a lit material, an unlit pass the others.
  TVEMaterial litMaterial;
  TVEParticleEmitter litEmitter;
  litEmitter.Material = &litMaterial;
  Put(litEmitter, 0, 0, {0, 0, 1, 1});
  // litEmitter is drawn first and shows only in the lit pass, e only in the unlit one, so each
  // pass leaves one colour at the centre.
  for (const auto& [lit, colour] : {std::pair{true, TRGBA{0, 0, 255, 255}}, std::pair{false, green}}) {
    ClearTarget();
    litEmitter.Render(Info, lit, true);
    e.Render(Info, lit, true);
    EXPECT_EQ(ReadPixel(8, 8), colour) << lit;
  }
}

}  // namespace
}  // namespace vesk::test
