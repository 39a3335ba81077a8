#pragma once
// The sector and portal lists a level holds and the set of sectors visible
// from a camera. Sectors and portals are level object kinds, defined with the
// level objects (Engine/scene/VEMapSector.h); the rendering core below them
// only carries their lists.
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace vesk {

class TVEMapSector;
class TVEMapPortal;

using TVEMapSectorList = std::vector<TVEMapSector*>;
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
