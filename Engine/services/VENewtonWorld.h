#pragma once
// The physics world: a shell that steps time and answers every query empty.
// There is no physics engine behind it.
#include "Engine/services/VEServiceLog.h"

namespace vesk {

class TVENewtonWorld {
 public:
  TVENewtonWorld();
  void Clear() {}
  // Advances the world's clock; no bodies move.
  void Step(double seconds);
  double Time() const { return FTime; }
  // Nothing to hit: always false.
  bool RayCast(const float from[3], const float to[3]);

 private:
  double FTime = 0;
  TVEAbsentService FAbsent;
};

}  // namespace vesk
