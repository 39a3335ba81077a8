#pragma once
// The physics world: the object model of a rigid-body world (shapes, bodies
// with mass properties, joints) without a solver behind it. Everything keeps
// its state, lists and ownership; the clock counts fixed 12 ms steps; every
// query answers "nothing". The native handles a solver would fill stay nil,
// so no body ever moves.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Engine/foundation/events/VEJobs.h"
#include "Engine/component/VEComponent.h"
#include "Engine/services/VEServiceLog.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VELists.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVELObject;
class TVENewtonBody;
class TVENewtonCollision;
class TVENewtonJoint;
class TVENewtonWorld;
class TVEPerfTimer;
class TVERenderStatistics;

// A second release of a shape or joint that holds a native handle.
class EVEAssertionFailed : public EVEException {
 public:
  using EVEException::EVEException;
};

// The world's lists: linked lists of their kind with a back reference.
class TVENewtonCollisionList : public TVELinkedList {
 public:
  explicit TVENewtonCollisionList(TVENewtonWorld* world) : FWorld(world) {}
  // Releases and frees every shape still listed.
  ~TVENewtonCollisionList();
  TVENewtonWorld* World() const { return FWorld; }

 private:
  TVENewtonWorld* FWorld;
};

class TVENewtonBodyList : public TVELinkedList {
 public:
  explicit TVENewtonBodyList(TVENewtonWorld* world) : FWorld(world) {}
  TVENewtonWorld* World() const { return FWorld; }

 private:
  TVENewtonWorld* FWorld;
};

class TVENewtonJointList : public TVELinkedList {
 public:
  explicit TVENewtonJointList(TVENewtonWorld* world) : FWorld(world) {}
  TVENewtonWorld* World() const { return FWorld; }

 private:
  TVENewtonWorld* FWorld;
};

using TVENewtonBodyIterator = std::function<void(TVENewtonBody* body, void* userData)>;

class TVENewtonWorld : public TVEComponentObject {
 public:
  // Fixed step of the clock and the most steps one call counts.
  static constexpr std::int32_t kStepMilliseconds = 12;
  static constexpr std::int32_t kMaxSteps = 10;

  TVENewtonWorld();
  // Detaches the bodies and joints still listed (their owners free them
  // later and must then touch nothing here), then frees the joint list, the
  // collision list (which frees the shapes) and the body list.
  ~TVENewtonWorld() override;

  // Counts the steps of the timer's frame delta; answers the count (0 when
  // not active). The statistics, when given, time the call and get the count.
  std::int32_t Process(const TVEPerfTimer& timer, TVERenderStatistics* statistics = nullptr);
  std::int32_t Process(double deltaSeconds, TVERenderStatistics* statistics = nullptr);

  void Clear() {}
  // No bodies to walk: the iterator is never called.
  void AllBodies(const TVENewtonBodyIterator& iterator, void* userData) {
    (void)iterator;
    (void)userData;
  }
  void AllBodiesInAABB(const TGLVectorf3& min, const TGLVectorf3& max, const TVENewtonBodyIterator& iterator,
                       void* userData) {
    (void)min;
    (void)max;
    (void)iterator;
    (void)userData;
  }
  // Nothing to hit: body nil, false; point and normal untouched.
  bool RaycastWorld(const TGLVectorf3& p1, const TGLVectorf3& p2, bool onlyDynamic, TVENewtonBody*& body,
                    TGLVectorf3& intersectionPoint, TGLVectorf3& intersectNormal);

  void* World() const { return nullptr; }
  bool Active = false;
  TGLVectorf3 Gravity{0.0f, -9.81f, 0.0f};
  std::int32_t Accumulator() const { return FAccumulator; }

  TVENewtonCollisionList& Collisions() { return *FCollisions; }
  TVENewtonBodyList& Bodies() { return *FBodies; }
  TVENewtonJointList& Joints() { return *FJoints; }

 private:
  std::unique_ptr<TVENewtonCollisionList> FCollisions;
  std::unique_ptr<TVENewtonBodyList> FBodies;
  std::unique_ptr<TVENewtonJointList> FJoints;
  std::int32_t FAccumulator = 0;
  TVEAbsentService FAbsent;
};

// ---- shapes: made with new, owned by their world's collision list (a shape
// made without a world belongs to its maker).
class TVENewtonCollision : public TVEComponentObject {
 public:
  explicit TVENewtonCollision(TVENewtonWorld* world);
  ~TVENewtonCollision() override;

  virtual void Release();
  // A shape of the same class and parameters in the same world.
  virtual TVENewtonCollision* Duplicate() const = 0;
  bool NearestPoint(const TGLVectorf3& point, const TGLMatrixf4& matrix, TGLVectorf3& nearestPoint,
                    TGLVectorf3& nearestNormal) const {
    (void)point;
    (void)matrix;
    (void)nearestPoint;
    (void)nearestNormal;
    return false;
  }

  TVENewtonWorld* World() const { return FWorld; }
  void* Collision() const { return FCollision; }
  void SetCollision(void* handle) { FCollision = handle; }
  bool Released() const { return FReleased; }

 private:
  friend class TVENewtonCollisionList;
  friend class TVENewtonWorld;
  friend class TVENewtonBody;
  TVENewtonWorld* FWorld;
  void* FCollision = nullptr;
  bool FReleased = false;
  // Bodies that borrow this shape: a shape that goes first leaves them none.
  std::vector<TVENewtonBody*> FBodies;
};

class TVENewtonCollisionBox : public TVENewtonCollision {
 public:
  TVENewtonCollisionBox(TVENewtonWorld* world, const TGLVectorf3& size)
      : TVENewtonCollision(world), FSize(size) {}
  TVENewtonCollision* Duplicate() const override { return new TVENewtonCollisionBox(World(), FSize); }
  const TGLVectorf3& Size() const { return FSize; }

 private:
  TGLVectorf3 FSize;
};

class TVENewtonCollisionCylinder : public TVENewtonCollision {
 public:
  TVENewtonCollisionCylinder(TVENewtonWorld* world, float radius, float height)
      : TVENewtonCollision(world), FHeight(height), FRadius(radius) {}
  TVENewtonCollision* Duplicate() const override { return new TVENewtonCollisionCylinder(World(), FRadius, FHeight); }
  float Height() const { return FHeight; }
  float Radius() const { return FRadius; }

 private:
  float FHeight;
  float FRadius;
};

class TVENewtonCollisionSphere : public TVENewtonCollision {
 public:
  TVENewtonCollisionSphere(TVENewtonWorld* world, const TGLVectorf3& size)
      : TVENewtonCollision(world), FSize(size) {}
  TVENewtonCollision* Duplicate() const override { return new TVENewtonCollisionSphere(World(), FSize); }
  const TGLVectorf3& Size() const { return FSize; }

 private:
  TGLVectorf3 FSize;
};

class TVENewtonCollisionHull : public TVENewtonCollision {
 public:
  // The point array grows by this many points when full.
  static constexpr int kGrowPoints = 3000;
  explicit TVENewtonCollisionHull(TVENewtonWorld* world) : TVENewtonCollision(world) {}
  TVENewtonCollision* Duplicate() const override { return new TVENewtonCollisionHull(World()); }
  virtual void BeginUpdate() { FPoints.clear(); }
  // 3 x the point's index.
  virtual std::int32_t AddPoint(const TGLVectorf3& p);
  // Without a solver the collected points have no use.
  virtual void EndUpdate() { FPoints.clear(); }
  std::int32_t PointCount() const { return static_cast<std::int32_t>(FPoints.size()); }
  float Tolerance = 0.002f;

 private:
  std::vector<TGLVectorf3> FPoints;
};

class TVENewtonCollisionStatic : public TVENewtonCollision {
 public:
  using TVENewtonCollision::TVENewtonCollision;
  TVENewtonCollision* Duplicate() const override { return new TVENewtonCollisionStatic(World()); }
};

class TVENewtonCollisionTree : public TVENewtonCollisionStatic {
 public:
  using TVENewtonCollisionStatic::TVENewtonCollisionStatic;
  TVENewtonCollision* Duplicate() const override { return new TVENewtonCollisionTree(World()); }
  virtual void BeginUpdate() {}
  virtual void EndUpdate(bool optimize) { (void)optimize; }
  virtual void AddTriangle(const TGLVectorf3& p1, const TGLVectorf3& p2, const TGLVectorf3& p3, std::int32_t id) {
    (void)p1;
    (void)p2;
    (void)p3;
    (void)id;
  }
};

// ---- bodies: owned by whoever made them (usually a level physics object).
class TVENewtonBody : public TVEComponentObject {
 public:
  using TCallback = std::function<void(TVENewtonBody& body)>;

  TVENewtonBody(TVENewtonWorld* world, TVENewtonCollision* collision);
  // Tells its handlers (joints drop it), then leaves the world's list.
  ~TVENewtonBody() override;

  virtual void Created() {}
  // With a native body: the shape is released and the calculation mode set again.
  virtual void Reapply();
  // With a native body: the handlers hear of it and the handle is dropped.
  virtual void Detach();
  // Raises the user callback when assigned.
  virtual void DoCallback();

  void SetMassMatrix(float mass, const TGLVectorf3& interia);
  void SetMassMatrixBox(float mass, const TGLVectorf3& size);
  void SetMassMatrixSphere(float mass, float radius);
  void SetMassMatrixCylinder(float mass, float radius, float height);
  void SetMassMatrixGeneric(float mass) { (void)mass; }
  void SetCollision(TVENewtonCollision* shape);
  void SetExactCalculation(bool value) { ExactCalculation = value; }
  void SetInteria(const TGLVectorf3& value) { Interia = value; }

  // Without a solver these store nothing and the getters leave their output.
  void Freeze() {}
  void Unfreeze() {}
  void AddImpulse(const TGLVectorf3& point, const TGLVectorf3& force) {
    (void)point;
    (void)force;
  }
  void SetMass(float mass) { (void)mass; }
  void SetPosition(const TGLVectorf3& v) { (void)v; }
  void SetForce(const TGLVectorf3& v) { (void)v; }
  void SetOmega(const TGLVectorf3& v) { (void)v; }
  void SetTorque(const TGLVectorf3& v) { (void)v; }
  void SetVelocity(const TGLVectorf3& v) { (void)v; }
  void GetPosition(TGLVectorf3& v) const { (void)v; }
  void GetForce(TGLVectorf3& v) const { (void)v; }
  void GetOmega(TGLVectorf3& v) const { (void)v; }
  void GetTorque(TGLVectorf3& v) const { (void)v; }
  void GetVelocity(TGLVectorf3& v) const { (void)v; }
  bool NearestPoint(const TGLVectorf3& point, TGLVectorf3& nearest, TGLVectorf3& normal) const {
    (void)point;
    (void)nearest;
    (void)normal;
    return false;
  }

  TVENewtonWorld* World() const { return FWorld; }
  TVENewtonCollision* Collision() const { return FCollision; }
  float Mass() const { return FMass; }
  TVENotifyList& Notify() { return *FNotify; }

  void* Body = nullptr;
  void* UserData = nullptr;
  TVELObject* LevelObject = nullptr;
  TGLVectorf3 Interia{};
  TGLMatrixf4 CurrentMatrix = TMatrix4::Identity();
  bool ExactCalculation = true;
  bool UseGravity = true;
  TCallback OnCallback;

 private:
  friend class TVENewtonWorld;
  friend class TVENewtonCollision;
  TVENewtonWorld* FWorld;
  TVENewtonCollision* FCollision;  // borrowed; nil once the shape goes
  float FMass = 0;
  std::unique_ptr<TVENotifyList> FNotify;
};

// ---- joints: owned by whoever made them.
class TVENewtonJoint : public TVEComponentObject {
 public:
  TVENewtonJoint(TVENewtonWorld* world, TVENewtonBody* parent, TVENewtonBody* child);
  ~TVENewtonJoint() override;

  virtual void Release();
  virtual TVENewtonJoint* Duplicate() const = 0;
  void SetStiffness(float value) { (void)value; }

  // Another body first unhooks this joint from the previous one.
  void SetChild(TVENewtonBody* body);
  void SetParent(TVENewtonBody* body);
  TVENewtonBody* Child() const { return FChild; }
  TVENewtonBody* Parent() const { return FParent; }
  TVENewtonWorld* World() const { return FWorld; }
  void* Joint() const { return FJoint; }
  void SetJoint(void* handle) { FJoint = handle; }
  bool Released() const { return FReleased; }

 protected:
  // Hooks the body-destroyed handler into the parent (when any) and the child.
  void HookBodies();

 private:
  friend class TVENewtonWorld;
  void BodyDestroyed(TVENewtonBody* body);
  TVENewtonWorld* FWorld;
  void* FJoint = nullptr;
  bool FReleased = false;
  TVENewtonBody* FChild = nullptr;
  TVENewtonBody* FParent = nullptr;
};

class TVENewtonBallJoint : public TVENewtonJoint {
 public:
  TVENewtonBallJoint(TVENewtonWorld* world, const TGLVectorf3& pivot, TVENewtonBody* parent, TVENewtonBody* child);
  TVENewtonJoint* Duplicate() const override { return new TVENewtonBallJoint(World(), Pivot, Parent(), Child()); }
  TGLVectorf3 Pivot;
};

class TVENewtonHingeJoint : public TVENewtonJoint {
 public:
  TVENewtonHingeJoint(TVENewtonWorld* world, const TGLVectorf3& pivot, const TGLVectorf3& pin, TVENewtonBody* parent,
                      TVENewtonBody* child);
  TVENewtonJoint* Duplicate() const override {
    return new TVENewtonHingeJoint(World(), Pivot, Pin, Parent(), Child());
  }
  TGLVectorf3 Pivot;
  TGLVectorf3 Pin;
};

class TVENewtonUniversalJoint : public TVENewtonJoint {
 public:
  TVENewtonUniversalJoint(TVENewtonWorld* world, const TGLVectorf3& pivot, const TGLVectorf3& pin1,
                          const TGLVectorf3& pin2, TVENewtonBody* parent, TVENewtonBody* child);
  TVENewtonJoint* Duplicate() const override {
    return new TVENewtonUniversalJoint(World(), Pivot, Pin1, Pin2, Parent(), Child());
  }
  TGLVectorf3 Pivot;
  TGLVectorf3 Pin1;
  TGLVectorf3 Pin2;
};

}  // namespace vesk
