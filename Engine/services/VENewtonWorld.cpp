/*
 * Keeps a physics world's bookkeeping: shapes, bodies and joints join the world's linked lists
 * when built with a world and leave them when destroyed, shapes track the bodies using them, and
 * joints learn of a body's destruction through its notify list. Release marks a native handle
 * freed, and releasing a held handle twice throws, which destructors swallow. Process turns
 * elapsed time into a count of fixed steps without simulating anything, and RaycastWorld reports
 * no hit. The world's destructor unlinks its joints and bodies before freeing its lists, so their
 * later destruction skips the world.
 */
#include "Engine/services/VENewtonWorld.h"

#include "Engine/foundation/util/VEHostObjects.h"

#include <cmath>

#include "Engine/renderer/VERenderStatistics.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {

// A native handle released twice.
[[noreturn]] void AssertionFailure() { throw EVEAssertionFailed("Assertion failure"); }

// Snapshot of a list's items: destruction below edits the list it walks.
template <class T>
std::vector<T*> Items(TVELinkedList& list) {
  std::vector<T*> items;
  items.reserve(static_cast<std::size_t>(list.Count()));
  for (TVELinkedListNode* n = list.Head(); n; n = n->Next) items.push_back(static_cast<T*>(n->Data));
  return items;
}

}  // namespace

TVENewtonCollisionList::~TVENewtonCollisionList() {
  // Each shape is released if still held, then loses its world so that its destructor neither
  // releases again nor removes itself from this list.
  for (TVENewtonCollision* shape : Items<TVENewtonCollision>(*this)) {
    if (!shape->FReleased) shape->Release();
    shape->FWorld = nullptr;
    delete shape;
  }
  // The shapes did not remove themselves, so their nodes are dropped here.
  Clear();
}

// ---- world

TVENewtonWorld::TVENewtonWorld()
    : FCollisions(std::make_unique<TVENewtonCollisionList>(this)),
      FBodies(std::make_unique<TVENewtonBodyList>(this)),
      FJoints(std::make_unique<TVENewtonJointList>(this)) {
  FAbsent.Report("TVENewtonWorld", "Create", "a physics simulation");
}

TVENewtonWorld::~TVENewtonWorld() {
  VEForgetHostObject(this);
  // Bodies and joints belong to level objects that may outlive the world:
  // cut their link so that their destruction leaves no list it no longer has.
  for (TVENewtonJoint* joint : Items<TVENewtonJoint>(*FJoints)) joint->FWorld = nullptr;
  for (TVENewtonBody* body : Items<TVENewtonBody>(*FBodies)) body->FWorld = nullptr;
  // Only the list nodes go; the bodies and joints stay alive for their owners.
  FJoints->Clear();
  FBodies->Clear();
  FJoints.reset();
  // Resetting the shape list deletes every shape, which also sets FCollision to nil in each body
  // still using one.
  FCollisions.reset();
  FBodies.reset();
}

std::int32_t TVENewtonWorld::Process(const TVEPerfTimer& timer, TVERenderStatistics* statistics) {
  return Process(timer.GetDeltaTime(), statistics);
}

std::int32_t TVENewtonWorld::Process(double deltaSeconds, TVERenderStatistics* statistics) {
  std::int32_t steps = 0;
  if (Active) {
    // The process rounds to nearest, ties to even.
    FAccumulator += static_cast<std::int32_t>(std::nearbyint(deltaSeconds * 1000.0));
    if (statistics) statistics->BeginPhysicsTiming();
    // Strictly greater: with a step of S ms, an accumulator of 2S+1 gives two steps and keeps 1,
    // while exactly 2S gives one step and keeps S for the next call.
    while (FAccumulator > kStepMilliseconds) {
      FAccumulator -= kStepMilliseconds;
      ++steps;
      // At kMaxSteps the whole remainder is dropped, so a long stall leaves no backlog.
      if (steps >= kMaxSteps) {
        FAccumulator = 0;
        break;
      }
    }
  }
  // Called on every call, with 0 steps when the world is inactive.
  if (statistics) statistics->EndPhysicsTiming(steps);
  return steps;
}

bool TVENewtonWorld::RaycastWorld(const TGLVectorf3& p1, const TGLVectorf3& p2, bool onlyDynamic,
                                  TVENewtonBody*& body, TGLVectorf3& intersectionPoint,
                                  TGLVectorf3& intersectNormal) {
  (void)p1;
  (void)p2;
  (void)onlyDynamic;
  (void)intersectionPoint;
  (void)intersectNormal;
  // Every ray misses: body is set to nil and the point and normal are left as they were.
  body = nullptr;
  return false;
}

// ---- shapes

TVENewtonCollision::TVENewtonCollision(TVENewtonWorld* world) : FWorld(world) {
  if (FWorld) FWorld->Collisions().Add(this);
}

TVENewtonCollision::~TVENewtonCollision() {
  VEForgetHostObject(this);
  // An assertion from Release is swallowed so that destruction always finishes.
  if (!FReleased && FWorld && FCollision) {
    try {
      Release();
    } catch (const EVEAssertionFailed&) {
    }
  }
  if (FWorld) FWorld->Collisions().Remove(this);
  // Bodies still using this shape are left with a nil shape rather than a pointer to a deleted
  // one.
  for (TVENewtonBody* body : FBodies) body->FCollision = nullptr;
}

void TVENewtonCollision::Release() {
  // Without a native handle nothing is released and the flag stays clear.
  if (!FCollision) return;
  if (FReleased) AssertionFailure();
  FReleased = true;
}

std::int32_t TVENewtonCollisionHull::AddPoint(const TGLVectorf3& p) {
  // Capacity grows by kGrowPoints at a time instead of by the vector's own growth.
  if (FPoints.size() == FPoints.capacity()) FPoints.reserve(FPoints.capacity() + kGrowPoints);
  FPoints.push_back(p);
  // Returns the offset of the point's first float in a flat x,y,z array: the third point gives 6.
  return static_cast<std::int32_t>(3 * (FPoints.size() - 1));
}

// ---- bodies

TVENewtonBody::TVENewtonBody(TVENewtonWorld* world, TVENewtonCollision* collision)
    : FWorld(world), FCollision(collision), FNotify(std::make_unique<TVENotifyList>()) {
  if (FWorld) FWorld->Bodies().Add(this);
  if (FCollision) FCollision->FBodies.push_back(this);
  // The virtual slots as the base defines them: a derived class is not built yet.
  TVENewtonBody::Created();
  TVENewtonBody::Reapply();
}

TVENewtonBody::~TVENewtonBody() {
  VEForgetHostObject(this);
  // Detach notifies only while a native body exists, and the notify after it runs regardless, so
  // hooked joints always drop this body before it leaves the lists.
  TVENewtonBody::Detach();
  FNotify->Notify(this);
  if (FWorld) FWorld->Bodies().Remove(this);
  // Removes every occurrence of this body from the shape's users.
  if (FCollision) std::erase(FCollision->FBodies, this);
}

void TVENewtonBody::Reapply() {
  if (!FWorld || !Body) return;
  // Throws EVEAssertionFailed if the shape's handle was already released.
  if (FCollision) FCollision->Release();
  SetExactCalculation(ExactCalculation);
}

void TVENewtonBody::Detach() {
  if (!FWorld || !Body) return;
  // Listeners hear of the body before its handle is dropped.
  FNotify->Notify(this);
  Body = nullptr;
}

void TVENewtonBody::DoCallback() {
  if (OnCallback) OnCallback(*this);
}

void TVENewtonBody::SetMassMatrix(float mass, const TGLVectorf3& interia) {
  FMass = mass;
  Interia = interia;
}

void TVENewtonBody::SetMassMatrixBox(float mass, const TGLVectorf3& size) {
  const float x2 = size.x * size.x, y2 = size.y * size.y, z2 = size.z * size.z;
  // Solid box about its centre: mass 12 and size (1,2,3) give ((4+9), (1+9), (1+4)) · 12/12 = (13,
  // 10, 5).
  SetMassMatrix(mass, {(y2 + z2) * mass / 12.0f, (x2 + z2) * mass / 12.0f, (x2 + y2) * mass / 12.0f});
}

void TVENewtonBody::SetMassMatrixSphere(float mass, float radius) {
  // Solid sphere: mass 5 and radius 2 give 2·4·5/5 = 8 on each axis.
  const float i = 2.0f * radius * radius * mass / 5.0f;
  SetMassMatrix(mass, {i, i, i});
}

void TVENewtonBody::SetMassMatrixCylinder(float mass, float radius, float height) {
  // Cylinder along y: mass 12, radius 2 and height 2 give x and z 12·(1 + 1/3) = 16 and y 12·4/2 =
  // 24.
  const float side = mass * (radius * radius / 4.0f + height * height / 12.0f);
  SetMassMatrix(mass, {side, mass * radius * radius / 2.0f, side});
}

void TVENewtonBody::SetCollision(TVENewtonCollision* shape) {
  if (shape == FCollision) return;
  // The body leaves the old shape's user list before joining the new one; the new shape's handle
  // is then released.
  if (FCollision) std::erase(FCollision->FBodies, this);
  FCollision = shape;
  if (shape) shape->FBodies.push_back(this);
  if (shape) shape->Release();
}

// ---- joints

TVENewtonJoint::TVENewtonJoint(TVENewtonWorld* world, TVENewtonBody* parent, TVENewtonBody* child)
    : FWorld(world) {
  if (FWorld) FWorld->Joints().Add(this);
  // Only the links are set here; each derived constructor subscribes to the bodies through
  // HookBodies.
  SetParent(parent);
  SetChild(child);
}

TVENewtonJoint::~TVENewtonJoint() {
  // When parent and child are the same body, this call skips the unsubscribe and the next makes
  // it, with the child already nil, so the shared subscription is removed once.
  SetChild(nullptr);
  SetParent(nullptr);
  if (!FReleased && FWorld && FJoint) {
    try {
      Release();
    } catch (const EVEAssertionFailed&) {
    }
  }
  if (FWorld) FWorld->Joints().Remove(this);
}

void TVENewtonJoint::Release() {
  if (!FJoint) return;
  if (FReleased) AssertionFailure();
  FReleased = true;
}

void TVENewtonJoint::SetChild(TVENewtonBody* body) {
  if (body == FChild) return;
  // A body that still holds the parent role keeps its subscription.
  if (FChild && FChild != FParent) FChild->Notify().Remove(this);
  FChild = body;
}

void TVENewtonJoint::SetParent(TVENewtonBody* body) {
  if (body == FParent) return;
  if (FParent && FParent != FChild) FParent->Notify().Remove(this);
  FParent = body;
}

void TVENewtonJoint::HookBodies() {
  // The body sends itself as the argument, so the cast gives the dying body.
  const auto handler = [this](void* argument) { BodyDestroyed(static_cast<TVENewtonBody*>(argument)); };
  if (FParent) FParent->Notify().Add(this, handler);
  // A body that is both parent and child is subscribed only once.
  if (FChild && FChild != FParent) FChild->Notify().Add(this, handler);
}

void TVENewtonJoint::BodyDestroyed(TVENewtonBody* body) {
  // Whether or not a native joint exists: a joint must never keep a body
  // that is going away.
  if (body != FChild && body != FParent) return;
  // Dropping both links also unsubscribes from the surviving body; the native handle is forgotten,
  // not released, so a later Release does nothing.
  SetChild(nullptr);
  SetParent(nullptr);
  FJoint = nullptr;
}

TVENewtonBallJoint::TVENewtonBallJoint(TVENewtonWorld* world, const TGLVectorf3& pivot, TVENewtonBody* parent,
                                       TVENewtonBody* child)
    : TVENewtonJoint(world, parent, child), Pivot(pivot) {
  HookBodies();
}

TVENewtonHingeJoint::TVENewtonHingeJoint(TVENewtonWorld* world, const TGLVectorf3& pivot, const TGLVectorf3& pin,
                                         TVENewtonBody* parent, TVENewtonBody* child)
    : TVENewtonJoint(world, parent, child), Pivot(pivot), Pin(pin) {
  HookBodies();
}

TVENewtonUniversalJoint::TVENewtonUniversalJoint(TVENewtonWorld* world, const TGLVectorf3& pivot,
                                                 const TGLVectorf3& pin1, const TGLVectorf3& pin2,
                                                 TVENewtonBody* parent, TVENewtonBody* child)
    : TVENewtonJoint(world, parent, child), Pivot(pivot), Pin1(pin1), Pin2(pin2) {
  HookBodies();
}

}  // namespace vesk
