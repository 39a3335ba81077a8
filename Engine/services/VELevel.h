#pragma once
// What the rendering core reads of the current level: its collision tree for
// occlusion tests and its sector and portal lists, and the flow components
// that run graph instances (advanced every frame). The level code owns them.
#include "Engine/services/VEMapSector.h"
#include "Engine/util/VELists.h"

namespace vesk {

class TVECollisionTree;
class TVEMapAnimationSequenceLib;

struct TVELevel {
  TVECollisionTree* CollisionTree = nullptr;
  TVEMapSectorList Sectors;
  TVEMapPortalList Portals;
  // TVEFlowComponent pointers, not owned; each component removes its own node.
  TVELinkedList FlowComponents{new TVELinkedListCache(100), true};
  // TVELSound pointers, not owned; each sound removes its own node.
  TVELinkedList Sounds{new TVELinkedListCache(100), true};
  // The level's animation sequences, advanced every frame; made and freed by
  // the level code, which frees its objects first.
  TVEMapAnimationSequenceLib* AnimationSequences = nullptr;
  // TVELZone pointers, not owned; each zone removes its own node.
  TVELinkedList Zones{new TVELinkedListCache(100), true};
};

}  // namespace vesk
