// The physics world shell: fixed-step counting, the mass formulas, the lists
// and who owns what, and the order in which shapes, bodies, joints and the
// world may be destroyed.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "Engine/renderer/VERenderStatistics.h"
#include "Engine/services/VENewtonWorld.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {
namespace {

// A performance timer whose counter the test moves, in milliseconds.
struct PhysicsClock {
  std::int64_t Now = 0;
  // The lambda reads Now as the raw counter. The 1000 pairs with the millisecond counts Frames
  // adds.
  TVEWinPerfTimer Timer{[this] { return Now; }, 1000};
  PhysicsClock() {
    Timer.MaxDelta = 0;
    Timer.Start();
  }
  // Four equal frames, so the smoothed delta is this one.
  void Frames(std::int64_t milliseconds) {
    for (int i = 0; i < 4; ++i) {
      Now += milliseconds;
      Timer.Tick();
    }
  }
};

TVETickSource CountingTicks() {
  auto ticks = std::make_shared<std::int64_t>(0);
  // Each read returns the next integer starting at 1, and the conversion passes ticks through
  // unchanged. The shared pointer gives every copy of the source one counter.
  return {[ticks] { return ++*ticks; }, [](std::int64_t t) { return t; }};
}

TEST(PhysicsWorld, CountsTwelveMillisecondStepsAtMostTenPerCall) {
  struct Case {
    double Delta;
    std::int32_t Steps;
    std::int32_t Kept;
  };
  const Case cases[] = {
      {0.05, 4, 2},     // 50 ms: four steps, 2 ms left
      {0.5, 10, 0},     // capped: the rest is dropped
      {0.0125, 0, 12},  // 12.5 rounds half to even: 12 is not above 12
      {0.0135, 1, 2},   // 13.5 rounds to 14
      {0.012, 0, 12},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE tags any failure with the delta, so a failing row can be identified.
    SCOPED_TRACE(c.Delta);
    TVENewtonWorld world;
    world.Active = true;
    TVERenderStatistics statistics(CountingTicks());
    // Process takes the delta in seconds and returns the number of 12 ms steps taken. With 0.05,
    // 50 ms passes the step size four times (50, 38, 26, 14), leaving 2 ms. 48 ms would give only
    // three steps and keep 12, because a step needs strictly more than 12.
    EXPECT_EQ(world.Process(c.Delta, &statistics), c.Steps);
    EXPECT_EQ(world.Accumulator(), c.Kept);
    // The step count is reported to the statistics, and each counting-ticks read advances by one.
    // So the measured elapsed time is always positive.
    EXPECT_EQ(statistics.PhysicsTiming().Count, c.Steps);
    EXPECT_GT(statistics.PhysicsTiming().Elapsed, 0);
  }
}

TEST(PhysicsWorld, AccumulatesAcrossCallsFromTheTimer) {
  TVENewtonWorld world;
  PhysicsClock clock;
  clock.Frames(50);
  TVERenderStatistics statistics(CountingTicks());
  // Inactive: nothing counted, nothing accumulated, the statistics hear 0.
  statistics.BeginPhysicsTiming();
  // The 7 recorded here must be replaced by the next Process call. The later count of 0 shows that
  // an inactive world still reports zero steps to the statistics.
  statistics.EndPhysicsTiming(7);
  EXPECT_EQ(world.Process(clock.Timer, &statistics), 0);
  EXPECT_EQ(world.Accumulator(), 0);
  EXPECT_EQ(statistics.PhysicsTiming().Count, 0);

  world.Active = true;
  // The timer's delta is 50 ms, the same as the 0.05 case above: four steps with 2 ms kept.
  EXPECT_EQ(world.Process(clock.Timer, &statistics), 4);
  EXPECT_EQ(world.Accumulator(), 2);
  clock.Frames(11);
  EXPECT_EQ(world.Process(clock.Timer, &statistics), 1);  // 2 + 11 = 13
  EXPECT_EQ(world.Accumulator(), 1);
  world.Active = false;
  // Inactive again: the 1 ms already kept stays untouched. The statistics are overwritten with 0
  // steps.
  EXPECT_EQ(world.Process(clock.Timer, &statistics), 0);
  EXPECT_EQ(world.Accumulator(), 1);
  EXPECT_EQ(statistics.PhysicsTiming().Count, 0);
}

TEST(PhysicsWorld, StartsAtRestAndAnswersQueriesEmpty) {
  TVENewtonWorld world;
  EXPECT_FALSE(world.Active);
  EXPECT_EQ(world.World(), nullptr);
  EXPECT_FLOAT_EQ(world.Gravity.y, -9.81f);
  EXPECT_EQ(world.Gravity.x, 0.0f);

  TVENewtonCollisionBox box(&world, {1, 1, 1});
  TVENewtonBody body(&world, &box);
  // hit, point and normal are preset. A null hit after the raycast shows it is cleared on a miss,
  // while point and normal keep their old values.
  TVENewtonBody* hit = &body;
  TGLVectorf3 point{1, 2, 3}, normal{4, 5, 6};
  EXPECT_FALSE(world.RaycastWorld({0, -10, 0}, {0, 10, 0}, false, hit, point, normal));
  EXPECT_EQ(hit, nullptr);
  EXPECT_EQ(point.y, 2.0f);
  EXPECT_EQ(normal.z, 6.0f);

  int calls = 0;
  const auto count = [&](TVENewtonBody*, void*) { ++calls; };
  world.AllBodies(count, nullptr);
  world.AllBodiesInAABB({-100, -100, -100}, {100, 100, 100}, count, nullptr);
  EXPECT_EQ(calls, 0);

  // v is preset, so its unchanged x shows that the getters leave their output alone when there is
  // no native body.
  TGLVectorf3 v{7, 8, 9};
  body.SetPosition({1, 1, 1});
  body.GetPosition(v);
  body.GetVelocity(v);
  EXPECT_EQ(v.x, 7.0f);
  EXPECT_FALSE(body.NearestPoint({0, 0, 0}, v, v));
  EXPECT_EQ(body.Body, nullptr);
  EXPECT_EQ(box.Collision(), nullptr);
}

TEST(PhysicsBody, MassMatrices) {
  struct Case {
    const char* Name;
    void (*Set)(TVENewtonBody&);
    float Mass;
    TGLVectorf3 Interia;
  };
  const Case cases[] = {
      {"cylinder", [](TVENewtonBody& b) { b.SetMassMatrixCylinder(2, 1, 3); }, 2, {2, 1, 2}},
      {"box", [](TVENewtonBody& b) { b.SetMassMatrixBox(12, {2, 4, 6}); }, 12, {52, 40, 20}},
      {"sphere", [](TVENewtonBody& b) { b.SetMassMatrixSphere(5, 2); }, 5, {8, 8, 8}},
      {"plain", [](TVENewtonBody& b) { b.SetMassMatrix(3, {1, 2, 3}); }, 3, {1, 2, 3}},
  };
  TVENewtonWorld world;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TVENewtonBody body(&world, nullptr);
    c.Set(body);
    EXPECT_FLOAT_EQ(body.Mass(), c.Mass);
    EXPECT_FLOAT_EQ(body.Interia.x, c.Interia.x);
    EXPECT_FLOAT_EQ(body.Interia.y, c.Interia.y);
    EXPECT_FLOAT_EQ(body.Interia.z, c.Interia.z);
  }
  TVENewtonBody body(&world, nullptr);
  body.SetMassMatrix(4, {1, 1, 1});
  // The generic setter leaves the mass set above at 4. The remaining lines check the defaults:
  // exact calculation and gravity on, and element 0 of the current matrix 1 while element 12 is 0.
  body.SetMassMatrixGeneric(99);
  EXPECT_EQ(body.Mass(), 4.0f);
  EXPECT_TRUE(body.ExactCalculation);
  EXPECT_TRUE(body.UseGravity);
  EXPECT_EQ(body.CurrentMatrix[0], 1.0f);
  EXPECT_EQ(body.CurrentMatrix[12], 0.0f);
}

TEST(PhysicsShapes, HullPointsAndDuplicates) {
  TVENewtonWorld world;
  auto* hull = new TVENewtonCollisionHull(&world);
  // AddPoint returns the offset of the point's first coordinate, three floats per point: 0, 3, 6.
  EXPECT_EQ(hull->AddPoint({0, 0, 0}), 0);
  EXPECT_EQ(hull->AddPoint({1, 0, 0}), 3);
  EXPECT_EQ(hull->AddPoint({0, 1, 0}), 6);
  hull->EndUpdate();
  // EndUpdate leaves the hull with no stored points.
  EXPECT_EQ(hull->PointCount(), 0);
  EXPECT_FLOAT_EQ(hull->Tolerance, 0.002f);

  auto* box = new TVENewtonCollisionBox(&world, {1, 2, 3});
  auto* sphere = new TVENewtonCollisionSphere(&world, {4, 5, 6});
  auto* cylinder = new TVENewtonCollisionCylinder(&world, 0.5f, 7);
  auto* boxCopy = dynamic_cast<TVENewtonCollisionBox*>(box->Duplicate());
  auto* sphereCopy = dynamic_cast<TVENewtonCollisionSphere*>(sphere->Duplicate());
  auto* cylinderCopy = dynamic_cast<TVENewtonCollisionCylinder*>(cylinder->Duplicate());
  // The tree is a temporary, and its copy outlives it. The temporary leaves the world's list at
  // the end of this statement.
  auto* treeCopy = dynamic_cast<TVENewtonCollisionTree*>(TVENewtonCollisionTree(&world).Duplicate());
  ASSERT_TRUE(boxCopy && sphereCopy && cylinderCopy && treeCopy);
  EXPECT_EQ(boxCopy->Size().z, 3.0f);
  EXPECT_EQ(sphereCopy->Size().y, 5.0f);
  EXPECT_EQ(cylinderCopy->Radius(), 0.5f);
  EXPECT_EQ(cylinderCopy->Height(), 7.0f);
  EXPECT_EQ(boxCopy->World(), &world);
  // The world's list holds them all and frees them with itself.
  EXPECT_EQ(world.Collisions().Count(), 8);
  delete boxCopy;  // a shape freed early leaves the list
  EXPECT_EQ(world.Collisions().Count(), 7);
}

TEST(PhysicsJoints, BodiesDestroyedBeforeTheirJoint) {
  TVENewtonWorld world;
  auto parent = std::make_unique<TVENewtonBody>(&world, nullptr);
  auto child = std::make_unique<TVENewtonBody>(&world, nullptr);
  TVENewtonHingeJoint hinge(&world, {0, 0, 0}, {0, 1, 0}, parent.get(), child.get());
  TVENewtonBallJoint ball(&world, {1, 0, 0}, nullptr, child.get());
  // The hinge registers with both bodies and the ball only with its child, so the parent holds 1
  // and the child 2.
  EXPECT_EQ(parent->Notify().Count(), 1);
  EXPECT_EQ(child->Notify().Count(), 2);
  auto copy = std::unique_ptr<TVENewtonJoint>(hinge.Duplicate());
  EXPECT_EQ(copy->Parent(), parent.get());
  EXPECT_EQ(copy->Child(), child.get());
  // Hinge, ball and the duplicate make three joints.
  EXPECT_EQ(world.Joints().Count(), 3);

  // The shell has no native joints: the joints still drop the body.
  child.reset();
  // Destroying one body clears both ends of the hinge, which is why the parent's list drops to 0
  // as well.
  EXPECT_EQ(hinge.Child(), nullptr);
  EXPECT_EQ(hinge.Parent(), nullptr);
  EXPECT_EQ(ball.Child(), nullptr);
  EXPECT_EQ(parent->Notify().Count(), 0);
  EXPECT_EQ(world.Bodies().Count(), 1);
  // The joints' own destruction now touches no freed body (AddressSanitizer).
}

TEST(PhysicsJoints, ReplacingABodyUnhooksTheJoint) {
  TVENewtonWorld world;
  TVENewtonBody a(&world, nullptr), b(&world, nullptr);
  TVENewtonBallJoint joint(&world, {0, 0, 0}, &a, &b);
  // Moving the parent from a to b removes the joint from a's list. b is now both parent and child.
  joint.SetParent(&b);
  EXPECT_EQ(a.Notify().Count(), 0);
  joint.SetChild(nullptr);
  EXPECT_EQ(b.Notify().Count(), 1);  // still its parent
}

TEST(PhysicsWorld, DestroyedBeforeItsBodiesAndJoints) {
  auto world = std::make_unique<TVENewtonWorld>();
  auto* shape = new TVENewtonCollisionSphere(world.get(), {1, 1, 1});
  auto body = std::make_unique<TVENewtonBody>(world.get(), shape);
  auto other = std::make_unique<TVENewtonBody>(world.get(), shape);
  // other is passed as the parent and body as the child. The shape is shared by both bodies and
  // belongs to the world's list.
  auto joint = std::make_unique<TVENewtonUniversalJoint>(world.get(), TGLVectorf3{}, TGLVectorf3{1, 0, 0},
                                                         TGLVectorf3{0, 1, 0}, other.get(), body.get());
  // The shape goes with the world. The bodies and joint lose their world pointer instead of
  // keeping a dangling one.
  world.reset();
  EXPECT_EQ(body->World(), nullptr);
  EXPECT_EQ(joint->World(), nullptr);
  // Their owners free them later; nothing of the world is touched.
  joint.reset();
  body.reset();
  other.reset();
}

TEST(PhysicsShapes, SetCollisionKeepsABorrowedShape) {
  TVENewtonWorld world;
  auto* first = new TVENewtonCollisionBox(&world, {1, 1, 1});
  auto* second = new TVENewtonCollisionBox(&world, {2, 2, 2});
  TVENewtonBody body(&world, first);
  // The body now uses second. first is not freed, because the world's list still owns it.
  body.SetCollision(second);
  EXPECT_EQ(body.Collision(), second);
  // Without a native handle a release changes nothing, twice or not.
  second->Release();
  second->Release();
  EXPECT_FALSE(second->Released());
  // With one, the second release is an assertion failure.
  int handle = 0;
  first->SetCollision(&handle);
  first->Release();
  EXPECT_TRUE(first->Released());
  try {
    first->Release();
    // Reached only if the second release does not throw.
    ADD_FAILURE() << "no exception";
  } catch (const EVEAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Assertion failure");
  }
}

}  // namespace
}  // namespace vesk
