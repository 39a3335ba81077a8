#pragma once
// What the rendering core reads of the current level: its collision tree for
// occlusion tests and its sector and portal lists. The level code owns them.
#include "Engine/services/VEMapSector.h"

namespace vesk {

class TVECollisionTree;

struct TVELevel {
  TVECollisionTree* CollisionTree = nullptr;
  TVEMapSectorList Sectors;
  TVEMapPortalList Portals;
};

}  // namespace vesk
