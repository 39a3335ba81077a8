#pragma once
// Per-frustum caches of the rendering parts found visible in each vertex
// buffer: a cached list is reused while the buffer has not changed since it
// was stored.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "Engine/vbo/VEVBOAdapter.h"

namespace vesk {

class TVEFrustum;

class TVEFrustumVBOPartData {
 public:
  explicit TVEFrustumVBOPartData(TVEVBO* vbo) : VBO(vbo) {}

  // Copies the cached list into target when its stamp equals the buffer's
  // change count; false (target untouched) otherwise.
  bool TryReuse(TVEVBORenderingPartList& target) const;
  // Keeps a copy of list, stamped with the buffer's change count.
  void Store(const TVEVBORenderingPartList& list);
  void MarkStale() { Stamp = 0; }

  TVEVBO* VBO;  // not owned
  TVEVBORenderingPartList Parts;
  std::uint32_t Stamp = 0;  // 0: stale
};

class TVEFrustumVBOParts {
 public:
  // Created (empty, stale) on the first request.
  TVEFrustumVBOPartData& GetItem(TVEVBO* vbo);
  TVEFrustumVBOPartData* Find(TVEVBO* vbo) const;
  std::size_t Count() const { return FItems.size(); }
  template <class Fn>
  void ForEach(Fn fn) {
    for (auto& [vbo, data] : FItems) fn(*data);
  }

 private:
  std::unordered_map<TVEVBO*, std::unique_ptr<TVEFrustumVBOPartData>> FItems;
};

class TVEFrustumData {
 public:
  explicit TVEFrustumData(TVEFrustum* frustum) : Frustum(frustum) {}
  void ResetVBOPart(TVEVBO* vbo);
  void ResetAll();

  TVEFrustum* Frustum;  // not owned
  TVEFrustumVBOParts VBOParts;
};

class TVEFrustumCollection {
 public:
  TVEFrustumData& GetItem(TVEFrustum* frustum) { return AddFrustum(frustum); }
  TVEFrustumData& AddFrustum(TVEFrustum* frustum);
  TVEFrustumData* Find(TVEFrustum* frustum) const;
  void ResetFrustum(TVEFrustum* frustum);
  // Frees the frustum's data; false when it was not held.
  bool RemoveFrustum(TVEFrustum* frustum);
  bool Contains(TVEFrustum* frustum) const { return Find(frustum) != nullptr; }
  // Every frustum's list of one buffer, for a level that changed it.
  void ResetVBOPart(TVEVBO* vbo);
  std::size_t Count() const { return FItems.size(); }

 private:
  std::unordered_map<TVEFrustum*, std::unique_ptr<TVEFrustumData>> FItems;
};

}  // namespace vesk
