#pragma once
// Collision entries: moving collision shapes bound to a level object, which
// owns the binding and is told when the collision manager moves the shape.
// The collision manager and tree that move and test them come later; until
// then an entry keeps what the scene sets and reads back.
#include <functional>

#include "Engine/util/VEVectors.h"

namespace vesk {

class TVELObject;

// The receiver's move routine, called with the offset the shape moved by.
using TVECollisionMoveCallback = std::function<void(float x, float y, float z)>;

class TVECollisionEntry {
 public:
  virtual ~TVECollisionEntry() = default;
  // Calls the move callback when set.
  void NotifyMoved(float x, float y, float z) const {
    if (OnMove) OnMove(x, y, z);
  }
  TVELObject* Owner = nullptr;  // set and cleared by the owner
  TVECollisionMoveCallback OnMove;
};

class TVECollisionPoint : public TVECollisionEntry {
 public:
  TGLVectorf3 Position{};
};

class TVECollisionSphere : public TVECollisionEntry {
 public:
  TGLVectorf3 Position{};
  float Radius = 0;
};

class TVECollisionAABB : public TVECollisionEntry {
 public:
  TGLVectorf3 Min{};
  TGLVectorf3 Max{};
};

// True when the ray from start through the point meets the sphere (centre
// x, y, z and radius w) in front of start; a start inside the sphere meets it.
bool RayCutsSphere(const TGLVectorf4& sphere, const TGLVectorf3& start, const TGLVectorf3& through);

}  // namespace vesk
