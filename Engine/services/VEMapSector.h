#pragma once
// Sectors and portals of a level, and the set of sectors visible from a
// camera. The level code fills the lists; until it exists a sector is a box
// and visibility is the frustum test of that box.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "Engine/util/VEVectors.h"

namespace vesk {

class TVEFrustum;
class TVEMapSectorVisibility;
class TVEMapSector;

using TVEMapSectorList = std::vector<TVEMapSector*>;

class TVEMapSector {
 public:
  virtual ~TVEMapSector() = default;

  // Fills the visibility set with the sectors of the list whose box the
  // frustum sees; the camera position is kept for portal walks.
  static void CheckVisibility(const TGLVectorf3& position, const TVEFrustum& frustum,
                              TVEMapSectorVisibility& visibility, const TVEMapSectorList& sectors);

  TGLVectorf3 BoxMin{};
  TGLVectorf3 BoxMax{};
};

class TVEMapPortal {
 public:
  virtual ~TVEMapPortal() = default;
  TVEMapSector* Front = nullptr;
  TVEMapSector* Back = nullptr;
};

using TVEMapPortalList = std::vector<TVEMapPortal*>;

class TVEMapSectorVisibility {
 public:
  // Makes this set the one that visibility tests read, or stops that.
  void AssignVisibility(bool active) { FActive = active; }
  void Clear() { FVisible.clear(); }
  void Add(const TVEMapSector* sector) { FVisible.insert(sector); }
  bool IsVisible(const TVEMapSector* sector) const { return FVisible.count(sector) != 0; }
  bool Active() const { return FActive; }
  std::size_t Count() const { return FVisible.size(); }

 private:
  bool FActive = false;
  std::unordered_set<const TVEMapSector*> FVisible;
};

}  // namespace vesk
