#include "Engine/services/VENewtonWorld.h"

namespace vesk {

TVENewtonWorld::TVENewtonWorld() { FAbsent.Report("TVENewtonWorld", "Create", "a physics simulation"); }

void TVENewtonWorld::Step(double seconds) {
  if (seconds > 0) FTime += seconds;
}

bool TVENewtonWorld::RayCast(const float from[3], const float to[3]) {
  (void)from;
  (void)to;
  FAbsent.Report("TVENewtonWorld", "RayCast", "collision against bodies");
  return false;
}

}  // namespace vesk
