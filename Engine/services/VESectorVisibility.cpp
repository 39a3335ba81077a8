/*
 * Each visibility set keeps a pool of entities whose first FCount are in use, so the per-frame
 * Clear and refill reuses their storage. Every set joins a live registry when built and leaves it
 * when destroyed. That lets the static ForgetSector and ForgetNodes reach all sets when a sector
 * or octree nodes are freed. The point-to-point test defers to an installed hook.
 */
#include "Engine/services/VESectorVisibility.h"

#include <algorithm>

#include "Engine/foundation/util/VELiveRegistry.h"

namespace vesk {

namespace {
// Every set alive, for a freed sector or octree node to leave them.
TVELiveRegistry<TVEMapSectorVisibility>& LiveSets() { return TVELiveRegistry<TVEMapSectorVisibility>::Instance(); }
}  // namespace

TVEMapSectorVisibility::TVEMapSectorVisibility() { LiveSets().Join(this); }

TVEMapSectorVisibility::~TVEMapSectorVisibility() { LiveSets().Leave(this); }

void TVEMapSectorVisibility::ForgetSector(const TVEMapSector* sector) {
  LiveSets().ForEach([sector](TVEMapSectorVisibility& set) {
    // A script may have added it more than once. Each entity goes behind the
    // ones in use, its storage kept for a later fill.
    for (std::int32_t i; (i = set.IndexOf(sector)) >= 0;) {
      const auto first = set.FEntities.begin();
      // Rotating [i, FCount) one step left moves the match to FCount-1 and keeps the others'
      // order. E.g. with A, B, C in use and i = 0, the order becomes B, C, A and FCount drops to
      // 2.
      std::rotate(first + i, first + i + 1, first + set.FCount);
      TVEVisibilityEntity& gone = *set.FEntities[static_cast<std::size_t>(--set.FCount)];
      gone.Sector = nullptr;
      gone.Nodes.clear();
    }
  });
}

void TVEMapSectorVisibility::ForgetNodes(const IVESectorNode* root) {
  if (!root) return;
  // A node goes when it is the root or lies below it; nodes elsewhere in the octree stay listed.
  const auto gone = [root](const IVESectorNode* n) { return n == root || root->IsParentOfNode(n); };
  LiveSets().ForEach([&gone](TVEMapSectorVisibility& set) {
    for (std::int32_t i = 0; i < set.FCount; ++i)
      std::erase_if(set.FEntities[static_cast<std::size_t>(i)]->Nodes, gone);
  });
}

void TVEMapSectorVisibility::Clear() {
  // Only in-use entities are reset; their cleared node vectors keep their capacity for the next
  // AddSector.
  for (std::int32_t i = 0; i < FCount; ++i) {
    FEntities[static_cast<std::size_t>(i)]->Sector = nullptr;
    FEntities[static_cast<std::size_t>(i)]->Nodes.clear();
  }
  FCount = 0;
}

std::vector<IVESectorNode*>& TVEMapSectorVisibility::AddSector(TVEMapSector* sector) {
  // The pool grows only when every entity is in use; otherwise a spare left by Clear or
  // ForgetSector is reused and its old nodes are cleared.
  if (static_cast<std::size_t>(FCount) == FEntities.size()) FEntities.push_back(std::make_unique<TVEVisibilityEntity>());
  TVEVisibilityEntity& entity = *FEntities[static_cast<std::size_t>(FCount++)];
  entity.Sector = sector;
  entity.Nodes.clear();
  return entity.Nodes;
}

std::int32_t TVEMapSectorVisibility::IndexOf(const TVEMapSector* sector) const {
  for (std::int32_t i = 0; i < FCount; ++i)
    if (FEntities[static_cast<std::size_t>(i)]->Sector == sector) return i;
  return -1;
}

TVEMapSector* TVEMapSectorVisibility::Sectors(std::int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FEntities[static_cast<std::size_t>(index)]->Sector;
}

std::vector<IVESectorNode*>* TVEMapSectorVisibility::Nodes(const TVEMapSector* sector) {
  const std::int32_t i = IndexOf(sector);
  return i < 0 ? nullptr : &FEntities[static_cast<std::size_t>(i)]->Nodes;
}

void TVEMapSectorVisibility::AssignVisibility(bool value) {
  for (std::int32_t i = 0; i < FCount; ++i)
    for (IVESectorNode* node : FEntities[static_cast<std::size_t>(i)]->Nodes) node->SetVBOsEnabled(value);
}

bool TVEMapSectorVisibility::VisibleNodesOverlappingWithState(const TVEMapSectorVisibility& other) const {
  // Quadratic in the node counts: true as soon as a node of mine equals one of theirs or lies
  // below it.
  const auto covers = [](const std::vector<IVESectorNode*>& mine, const std::vector<IVESectorNode*>& theirs) {
    for (const IVESectorNode* node : mine)
      for (const IVESectorNode* their : theirs)
        if (node == their || their->IsParentOfNode(node)) return true;
    return false;
  };
  for (std::int32_t k = 0; k < FCount; ++k) {
    const auto& entity = FEntities[static_cast<std::size_t>(k)];
    const std::int32_t i = other.IndexOf(entity->Sector);
    if (i < 0) continue;
    const auto& theirs = other.FEntities[static_cast<std::size_t>(i)]->Nodes;
    // Tested both ways round, because the ancestor may belong to either set.
    if (covers(entity->Nodes, theirs) || covers(theirs, entity->Nodes)) return true;
  }
  return false;
}

TVEPointMightSeePointHook& PointMightSeePointHook() {
  static TVEPointMightSeePointHook hook;
  return hook;
}

bool SectorPointMightSeePoint(const TGLVectorf3& a, const TGLVectorf3& b, const TVEMapSectorList* sectors) {
  const TVEPointMightSeePointHook& hook = PointMightSeePointHook();
  // With no sector list or no hook installed, the points count as possibly seeing each other.
  return !sectors || !hook || hook(a, b, *sectors);
}

}  // namespace vesk
