#pragma once
// The sector and portal lists a level holds and the set of sectors visible
// from a camera with their visible octree nodes. Sectors, portals and the
// octree are level-side classes (Engine/engine/scene/VEMapSector.h,
// Engine/engine/collision/VESectorOctree.h); the rendering core below them reaches
// their nodes through IVESectorNode and the portal graph through the hook
// that RegisterWorldServices installs.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEMapSector;
class TVEMapPortal;

using TVEMapSectorList = std::vector<TVEMapSector*>;
using TVEMapPortalList = std::vector<TVEMapPortal*>;

// What the visibility set needs of a sector octree node.
class IVESectorNode {
 public:
  // The nearest node with VBOs, from this one upwards, shows or hides them.
  virtual void SetVBOsEnabled(bool value) = 0;
  // True when node lies below this one.
  virtual bool IsParentOfNode(const IVESectorNode* node) const = 0;

 protected:
  ~IVESectorNode() = default;
};

struct TVEVisibilityEntity {
  TVEMapSector* Sector = nullptr;  // borrowed
  std::vector<IVESectorNode*> Nodes;  // borrowed
};

class TVEMapSectorVisibility {
 public:
  TVEMapSectorVisibility();
  ~TVEMapSectorVisibility();
  TVEMapSectorVisibility(const TVEMapSectorVisibility&) = delete;
  TVEMapSectorVisibility& operator=(const TVEMapSectorVisibility&) = delete;

  // A sector being freed leaves every set that lists it, with its nodes (its
  // octree's); the others keep their order. Sectors call it from their end.
  static void ForgetSector(const TVEMapSector* sector);
  // Nodes being freed (root and those below it, as an octree cleared or
  // rebuilt) leave the node lists of every set; the sectors stay listed.
  static void ForgetNodes(const IVESectorNode* root);

  // Entities are kept for the next fill: a renderer refills the set every frame.
  void Clear();
  // The new entity's node list.
  std::vector<IVESectorNode*>& AddSector(TVEMapSector* sector);
  std::int32_t IndexOf(const TVEMapSector* sector) const;
  std::int32_t Count() const { return FCount; }
  // Nil outside 0..Count-1.
  TVEMapSector* Sectors(std::int32_t index) const;
  // Nil when the sector is not in the set.
  std::vector<IVESectorNode*>* Nodes(const TVEMapSector* sector);
  bool IsVisible(const TVEMapSector* sector) const { return IndexOf(sector) >= 0; }
  // SetVBOsEnabled(value) on every listed node.
  void AssignVisibility(bool value);
  // True when for a sector in both sets a node of one is listed in the other
  // or lies below one of its nodes, either way round.
  bool VisibleNodesOverlappingWithState(const TVEMapSectorVisibility& other) const;

 private:
  std::vector<std::unique_ptr<TVEVisibilityEntity>> FEntities;  // the first FCount are in use
  std::int32_t FCount = 0;
};

// Whether a might see b through the sectors' portals; installed by
// RegisterWorldServices. Without it every point might see every other.
using TVEPointMightSeePointHook =
    std::function<bool(const TGLVectorf3& a, const TGLVectorf3& b, const TVEMapSectorList& sectors)>;
TVEPointMightSeePointHook& PointMightSeePointHook();
bool SectorPointMightSeePoint(const TGLVectorf3& a, const TGLVectorf3& b, const TVEMapSectorList* sectors);

}  // namespace vesk
