// The level particle object and the dynamic decal library on engine data
// without a GL context: collision through the level's tree, visibility,
// records, picking, and decals' lifetimes, limits and geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/engine/scene/VELParticle.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/engine/VEDecals.h"
#include "Engine/foundation/util/VERandom.h"
#include "Engine/foundation/util/VETimers.h"
#include "tests/Engine/foundation/util/driven_timer.h"
#include "VERecordingPropertyEditor.h"
#include "tests/Engine/engine/collision/support/VECollisionTestLevel.h"

namespace vesk {
namespace {

// Compares each axis on its own against the tolerance; a tolerance of 0 asks for exact equality.
bool Near(const TGLVectorf3& a, const TGLVectorf3& b, float tolerance = 1e-4f) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// Falls straight down from just above the floor, exactly.
TVEParticleEmitter& AddFallingEmitter(TVEParticleEffect& effect) {
  // No spread and no gravity keep the path fixed: one particle starts 0.1 above the floor at 10
  // units per second downward. With auto emission off, particles come only from NewParticle. The
  // returned emitter is owned by the effect.
  auto e = std::make_unique<TVEParticleEmitter>();
  e->PositionSpread = e->VelocitySpread = {0, 0, 0};
  e->LifeTimeSpread = e->EmissionSpread = 0;
  e->Gravity = {0, 0, 0};
  e->StartPosition = {0.5f, 0.1f, -3};
  e->StartVelocity = {0, -10, 0};
  e->CalcCollision = true;
  e->SetAutoEmission(false);
  return *effect.AddEmitter(std::move(e));
}

class ParticleObjectTest : public ::testing::Test {
 protected:
  // Object classes and world services are registered before the engine data is made, and the seed
  // is fixed so random draws repeat from run to run.
  void SetUp() override {
    RegisterLevelObjectClasses();
    RegisterWorldServices();
    VESetRandSeed(3);
    engine = std::make_unique<TVEEngineData>(nullptr, true);
  }
  std::unique_ptr<TVEEngineData> engine;
  vesk::testing::TDrivenFrameTimer timer;
  TVERenderInfo info;
};

// An object takes its collision tree when it is constructed, so the loose one, made before any
// level existed, keeps none after the level appears.
TEST_F(ParticleObjectTest, ParticlesCollideOnlyWithTheTreeOfTheLevelCurrentAtCreation) {
  TVELParticle loose(engine.get());
  EXPECT_EQ(loose.Effect->CollisionTree(), nullptr);
  // Each particle object adds its effect to the engine's particle library, so one object gives a
  // count of 1.
  EXPECT_EQ(engine->Particle().Count(), 1);

  TVELevel level(engine.get());
  std::unique_ptr<TVELObject> ground = test::MakeCollisionTestLevel();
  level.DetailColl->BuildTree(*ground, 1, 3, 12, false);
  TVELParticle placed(engine.get());
  EXPECT_EQ(placed.Effect->CollisionTree(), level.DetailColl.get());

  TVEParticleEmitter& through = AddFallingEmitter(*loose.Effect);
  TVEParticleEmitter& bounced = AddFallingEmitter(*placed.Effect);
  TVEParticle& a = *through.NewParticle();
  TVEParticle& b = *bounced.NewParticle();
  // One step of the driven timer: without a tree the particle passes below y = 0; with the tree it
  // is turned back upward. The expected 7 is 0.7 of the incoming 10.
  through.Process(*timer);
  bounced.Process(*timer);
  EXPECT_LT(a.Position.y, 0.0f);
  EXPECT_NEAR(b.Velocity.y, 7.0f, 1e-3);
  EXPECT_GT(b.Position.y, 0.0f);
}

TEST_F(ParticleObjectTest, ApplyMovesTheEffectAndSwitchesItWithTheObject) {
  TVELParticle object(engine.get());
  TVEParticleEmitter& e = AddFallingEmitter(*object.Effect);
  // Collision is off here, so the test needs no level.
  e.CalcCollision = false;
  EXPECT_FALSE(object.Effect->Enabled);  // a new effect's own value until the first Apply
  object.Vertice.Transform.Translate = {1, 2, 3};
  // Apply adds the object's translation to the emitter start: (0.5, 0.1, -3) + (1, 2, 3) gives
  // (1.5, 2.1, 0).
  object.Apply(false, true);
  EXPECT_TRUE(object.Effect->Enabled);
  EXPECT_TRUE(object.Effect->Visible);
  EXPECT_TRUE(Near(e.StartPosition, {1.5f, 2.1f, 0}));

  TVEParticle& p = *e.NewParticle();
  object.Vertice.SetEnabled(false);
  object.Apply(false, true);
  EXPECT_FALSE(object.Effect->Enabled);
  const TGLVectorf3 before = p.Position;
  timer.Tick();
  // A disabled effect is skipped by the library, so the particle does not move at all (tolerance
  // 0).
  engine->Particle().Process(info, *timer, nullptr);
  EXPECT_TRUE(Near(p.Position, before, 0));
  EXPECT_TRUE(e.Visible);  // the emitters' own switch is left alone
}

TEST_F(ParticleObjectTest, AssignCopiesTheEffectOnlyFromAnotherParticleObject) {
  TVELParticle target(engine.get());
  AddFallingEmitter(*target.Effect).SetName("Mine");
  TVELParticle source(engine.get());
  AddFallingEmitter(*source.Effect).SetName("A");
  AddFallingEmitter(*source.Effect).SetName("B");
  TVELObject plain(engine.get());
  plain.SetName("Plain");
  // A plain object is not a particle object, so the target keeps its own single emitter.
  target.Assign(plain);
  ASSERT_EQ(target.Effect->Count(), 1);
  EXPECT_EQ(target.Effect->Items(0)->Name(), "Mine");
  // Assigning from a particle object replaces the emitters rather than adding to them: the count
  // is 2, not 3.
  target.Assign(source);
  ASSERT_EQ(target.Effect->Count(), 2);
  EXPECT_EQ(target.Effect->Items(1)->Name(), "B");
}

TEST_F(ParticleObjectTest, RecordIsTheObjectRecordFollowedByTheEffectStream) {
  TVELParticle object(engine.get());
  AddFallingEmitter(*object.Effect).SetName("Spark");
  object.Vertice.Transform.Translate = {0, 1, 0};
  object.Apply(false, true);
  TMemoryStream record;
  object.SaveToStream(record, false);
  TMemoryStream effect;
  object.Effect->SaveToStream(effect);
  const std::string bytes = record.Bytes(), tail = effect.Bytes();
  ASSERT_GT(bytes.size(), tail.size());
  // The record must end with exactly the bytes the effect writes on its own.
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

  record.SetPosition(0);
  std::unique_ptr<TVELObject> back = TVELObject::FromStream(record, engine.get(), nullptr);
  auto* copy = dynamic_cast<TVELParticle*>(back.get());
  ASSERT_NE(copy, nullptr);
  // Loading reads back a TVELParticle and uses up the whole record, effect included.
  EXPECT_EQ(record.GetPosition(), record.GetSize());
  ASSERT_EQ(copy->Effect->Count(), 1);
  EXPECT_EQ(copy->Effect->Items(0)->Name(), "Spark");
  EXPECT_TRUE(copy->Effect->Enabled);
}

TEST_F(ParticleObjectTest, PickedWithinATenthOfItsPosition) {
  TVELParticle object(engine.get());
  object.Vertice.Transform.Translate = {0, 0, 5};
  struct Case {
    float offset;
    bool hit;
  };
  // The line runs along z through x = offset. An offset of 0.09 still hits and 0.11 misses.
  for (const Case& c : {Case{0, true}, Case{0.09f, true}, Case{0.11f, false}}) {
    TGLVectorf3 hit{};
    EXPECT_EQ(object.IntersectLine({c.offset, 0, 0}, {c.offset, 0, 10}, hit), c.hit) << c.offset;
    if (c.hit) {
      // The reported hit is the object's position, not the point on the offset line.
      EXPECT_TRUE(Near(hit, {0, 0, 5}));
    }
  }
  test::TVERecordingPropertyEditor editor;
  object.PublishProperties(nullptr, editor);
  const std::vector<std::string> lines = editor.Lines();
  // The recorded editor lines show that the particle object removes the Rendering and Collision
  // groups.
  for (const char* removed : {"remove Rendering", "remove Collision"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), removed), lines.end()) << removed;
}

TEST_F(ParticleObjectTest, AnEffectFreedByTheLibraryLeavesTheObjectSafe) {
  auto object = std::make_unique<TVELParticle>(engine.get());
  AddFallingEmitter(*object->Effect);
  // Clearing the library frees the effect, and the object's pointer is set to null.
  engine->Particle().Clear();
  EXPECT_EQ(object->Effect, nullptr);
  // Apply and saving must both work with no effect.
  object->Apply(false, true);
  TMemoryStream record;
  object->SaveToStream(record, false);
  // An empty effect: version 1, position, visible, enabled, no emitters.
  const std::string bytes = record.Bytes();
  const std::string empty = std::string("\x01", 1) + std::string(12 + 2 + 4, '\0');
  // Only the tail is compared, so the object record before it is left unchecked.
  EXPECT_EQ(bytes.substr(bytes.size() - empty.size()), empty);
  object.reset();  // AddressSanitizer: nothing freed is reached
  // Destroying the object does not add anything back to the library.
  EXPECT_EQ(engine->Particle().Count(), 0);
}

// --- decals --------------------------------------------------------------------------------------

class DecalTest : public ParticleObjectTest {
 protected:
  // Counts the objects freed with their decals.
  TVELObject* Counted() {
    // Each object is heap-allocated and handed to the library, which frees it with its decal;
    // OnDestroy counts each free.
    auto* o = new TVELObject(engine.get());
    o->OnDestroy = [this](TVEComponentObject&) { ++freed; };
    return o;
  }
  int freed = 0;
};

TEST_F(DecalTest, AddTakesADecalOnceAndTheLimitFreesTheOldest) {
  TVEDynamicDecalLib lib(engine.get());
  TVEDynamicDecal* first = lib.Add(Counted(), 0);
  // Adding a decal the library already holds returns nullptr and adds nothing.
  EXPECT_EQ(lib.Add(first), nullptr);
  EXPECT_EQ(lib.Count(), 1);
  lib.MaxElements = 3;
  TVEDynamicDecal* second = lib.Add(Counted(), 0);
  lib.Add(Counted(), 0);
  // The fourth add goes over the limit of 3, so the first decal and its object are freed. The rest
  // keep their order, with second at index 0 and fourth at 2.
  TVEDynamicDecal* fourth = lib.Add(Counted(), 0);
  EXPECT_EQ(lib.Count(), 3);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(lib.Items(0), second);
  EXPECT_EQ(lib.IndexOf(fourth), 2);
  lib.MaxElements = 1;
  // Lowering the limit trims nothing until the next Add.
  EXPECT_EQ(lib.Count(), 3);  // nothing goes until the next add
  // This add frees second, third and fourth, so freed goes from 1 to 4.
  TVEDynamicDecal* last = lib.Add(Counted(), 0);
  EXPECT_EQ(lib.Count(), 1);
  EXPECT_EQ(lib.Items(0), last);
  // Index 5 is out of range and changes nothing. Delete(0) then frees the last decal, giving 5.
  lib.Delete(5);
  lib.Delete(0);
  EXPECT_EQ(lib.Count(), 0);
  EXPECT_EQ(freed, 5);
}

TEST_F(DecalTest, ProcessEndsTimedDecalsInTheFrameTheirTimeRunsOut) {
  TVEDynamicDecalLib lib(engine.get());
  // A lifetime of 0 gives a decal that is not timed, so it is kept even once its RemainTime goes
  // below zero.
  TVEDynamicDecal* lasting = lib.Add(Counted(), 0);
  double remainAtEnd = 1;
  TVEDynamicDecal* brief = lib.Add(Counted(), 0.01);
  // The handler is set on the decal itself, so the object's own counting handler still runs. It
  // reads RemainTime while the decal is being destroyed.
  brief->OnDestroy = [&remainAtEnd, brief](TVEComponentObject&) { remainAtEnd = brief->RemainTime; };
  timer.Tick();
  lib.Process(*timer);
  EXPECT_EQ(lib.Count(), 1);
  // The 0.01 second decal is ended in the first frame, after its time was lowered below zero.
  EXPECT_LT(remainAtEnd, 0);  // decreased before it was freed
  for (int i = 0; i < 30; ++i) {
    timer.Tick();
    lib.Process(*timer);
  }
  EXPECT_EQ(lib.Count(), 1);
  EXPECT_LT(lasting->RemainTime, 0);
  // Marking it timed once its time has already run out frees it in the very next Process.
  lasting->TimedDecal = true;
  timer.Tick();
  lib.Process(*timer);
  EXPECT_EQ(lib.Count(), 0);
  EXPECT_EQ(freed, 2);

  // A decal whose object the caller keeps.
  TVELObject kept(engine.get());
  // The caller keeps ownership of this stack object, so Clear drops the decal without deleting the
  // object.
  lib.Add(&kept, 0)->OwnsObject = false;
  lib.Clear();
  EXPECT_EQ(lib.Count(), 0);
}

TEST_F(DecalTest, PlanesFaceTheNormal) {
  // With no engine data the library only builds geometry.
  TVEDynamicDecalLib lib(nullptr);  // no engine data: no buffers to upload
  struct Case {
    TGLVectorf3 normal;
    TGLVectorf3 firstCorner;  // the plane creator's first, (-w/2, h/2, 0), turned
  };
  // Size {2, 1} puts the first corner at (-1, 0.5, 0) for +z. Facing -z mirrors x to 1, and facing
  // +x swings that corner onto z = 1.
  for (const Case& c : {Case{{0, 0, 1}, {-1, 0.5f, 0}}, Case{{0, 0, -1}, {1, 0.5f, 0}},
                        Case{{1, 0, 0}, {0, 0.5f, 1}}}) {
    TVEDynamicDecal* d = lib.AddPlane({0, 0, 0}, c.normal, {2, 1}, nullptr, 0);
    const TVELObject& o = *d->DecalObj;
    // Six vertices make two triangles.
    ASSERT_EQ(o.Vertice.Count(), 6);
    EXPECT_TRUE(Near(o.Vertice.GetItem(0)->Position, c.firstCorner)) << c.normal.x << c.normal.z;
    EXPECT_TRUE(Near(o.Vertice.GetItem(0)->Normal, c.normal)) << c.normal.x << c.normal.z;
  }
  // A turn about the normal after the alignment.
  TVEDynamicDecal* turned = lib.AddPlane({0, 0, 0}, {0, 0, 1}, {2, 1}, 90, nullptr, 0);
  // A 90 degree turn about +z takes (-1, 0.5) to (-0.5, -1), counterclockwise when seen from +z.
  EXPECT_TRUE(Near(turned->DecalObj->Vertice.GetItem(0)->Position, {-0.5f, -1, 0}));
}

TEST_F(DecalTest, VolumesCopyTheLevelTrianglesWhoseFirstCornerIsInside) {
  TVEDynamicDecalLib lib(nullptr);
  // With no tree there are no level triangles to copy, so the decal object is empty.
  EXPECT_EQ(lib.AddVolume({0, 0, 0}, 1, nullptr, 0, nullptr)->DecalObj->Vertice.Count(), 0);
  std::unique_ptr<TVELObject> ground = test::MakeCollisionTestLevel();
  TVECollisionTree tree;
  tree.BuildTree(*ground, 1, 3, 12, false);
  // A box far from the level geometry finds nothing.
  EXPECT_EQ(lib.AddVolume({3, 6, 3}, 0.5f, nullptr, 0, &tree)->DecalObj->Vertice.Count(), 0);
  // A floor triangle whose first corner lies outside the box gives nothing.
  EXPECT_EQ(lib.AddVolume({0.5f, 0, -2}, 0.5f, nullptr, 0, &tree)->DecalObj->Vertice.Count(), 0);
  // Both floor triangles start at (-4, 0, -4): each keeps its corner's part.
  const TVELObject& corner = *lib.AddVolume({-4, 0, -4}, 0.5f, nullptr, 0, &tree)->DecalObj;
  // Each of the two triangles gives three vertices, six in all.
  ASSERT_EQ(corner.Vertice.Count(), 6);
  EXPECT_TRUE(Near(corner.Vertice.GetItem(0)->Position, {-4, 0, -4}));
  EXPECT_TRUE(Near(corner.Vertice.GetItem(0)->Normal, {0, 1, 0}));
}

TEST_F(DecalTest, VolumeClippingKeepsWhatLiesInsideTheBox) {
  TVECollisionAABB box;
  box.Position = {0, 0, 0};
  box.Size = {1, 1, 1};
  // The clipping below lands at x = 1 and y = 1 for this box.
  box.UpdateBox();
  const auto vertex = [](const TGLVectorf3& p, const TGLVectorf3& normal, const TGLVectorf4& color) {
    TVEVertex v;
    v.Position = p;
    v.Normal = normal;
    v.Color = color;
    v.HasColor = true;
    return v;
  };
  const TVEVertex P = vertex({0, 0, 0}, {0, 0, 1}, {1, 0, 0, 1});
  const TVEVertex Qin = vertex({0.5f, 0, 0}, {0, 1, 0}, {0, 1, 0, 1});
  const TVEVertex Rin = vertex({0, 0.5f, 0}, {1, 0, 0}, {0, 0, 1, 1});
  const TVEVertex Qout = vertex({3, 0, 0}, {0, 1, 0}, {0, 1, 0, 1});
  const TVEVertex Rout = vertex({0, 3, 0}, {1, 0, 0}, {0, 0, 1, 1});
  const TVEVertex Pout = vertex({3, 3, 0}, {0, 0, 1}, {1, 0, 0, 1});
  struct Case {
    const char* what;
    TVEVertex p, q, r;
    std::vector<TGLVectorf3> positions;
  };
  const float third = 1.0f / 3;
  // Only P decides whether a triangle is kept at all. For P and Q inside, edge P-R is cut at (0,
  // 1, 0), and edge Q-R, from (0.5, 0, 0) to (0, 3, 0), reaches y = 1 at a third of the way, at x
  // = 0.5 - 0.5/3. The result is two triangles: P, Q, cutPR and cutPR, Q, cutQR.
  const std::vector<Case> cases = {
      {"all three inside", P, Qin, Rin, {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}}},
      {"P and Q inside", P, Qin, Rout,
       {{0, 0, 0}, {0.5f, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0.5f, 0, 0}, {0.5f - 0.5f * third, 1, 0}}},
      {"P and R inside", P, Qout, Rin,
       {{0, 0, 0}, {1, 0, 0}, {0, 0.5f, 0}, {0, 0.5f, 0}, {1, 0, 0}, {1, 0.5f - 0.5f * third, 0}}},
      {"only P inside", P, Qout, Rout, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
      {"P outside", Pout, Qin, Rin, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TVEVertex> out;
    // ClipTriangle is static, so it needs no library instance.
    TVEDynamicDecalLib::ClipTriangle(box, c.p, c.q, c.r, out);
    ASSERT_EQ(out.size(), c.positions.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_TRUE(Near(out[i].Position, c.positions[i])) << i;
      // New corners are P but for the position; kept corners are themselves.
      const TVEVertex& source = Near(out[i].Position, c.q.Position)   ? c.q
                                : Near(out[i].Position, c.r.Position) ? c.r
                                                                      : c.p;
      EXPECT_TRUE(Near(out[i].Normal, source.Normal)) << i;
      // Only the red channel is checked. It tells the sources apart, since P, Q and R each carry a
      // different primary color.
      EXPECT_EQ(out[i].Color.x, source.Color.x) << i;
    }
  }
}

}  // namespace
}  // namespace vesk
