/*
 * Keeps, per frustum and then per vertex buffer, a copy of the rendering-part list last found for
 * that buffer, stamped with the buffer's modification count. TryReuse hands the copy back only
 * while the stamp still matches, Store refreshes copy and stamp, and the Reset calls set stamps to
 * 0 so the next TryReuse fails until a fresh list is stored. Entries are created on first request
 * and owned by the maps; frustum and buffer pointers serve only as keys.
 */
#include "Engine/vbo/VEFrustumData.h"

namespace vesk {

bool TVEFrustumVBOPartData::TryReuse(TVEVBORenderingPartList& target) const {
  // A stamp of 0 always reads as stale, so while the buffer's own count is 0 a stored list is
  // never reused.
  if (Stamp == 0 || !VBO || Stamp != VBO->ModificationCount()) return false;
  target.Assign(Parts);
  return true;
}

void TVEFrustumVBOPartData::Store(const TVEVBORenderingPartList& list) {
  Parts.Assign(list);
  Stamp = VBO ? VBO->ModificationCount() : 0;
}

TVEFrustumVBOPartData& TVEFrustumVBOParts::GetItem(TVEVBO* vbo) {
  // operator[] inserts an empty pointer for a new key, so repeated requests for one buffer return
  // the same entry.
  auto& slot = FItems[vbo];
  if (!slot) slot = std::make_unique<TVEFrustumVBOPartData>(vbo);
  return *slot;
}

TVEFrustumVBOPartData* TVEFrustumVBOParts::Find(TVEVBO* vbo) const {
  const auto it = FItems.find(vbo);
  return it == FItems.end() ? nullptr : it->second.get();
}

void TVEFrustumData::ResetVBOPart(TVEVBO* vbo) {
  if (TVEFrustumVBOPartData* data = VBOParts.Find(vbo)) data->MarkStale();
}

void TVEFrustumData::ResetAll() {
  VBOParts.ForEach([](TVEFrustumVBOPartData& data) { data.MarkStale(); });
}

TVEFrustumData& TVEFrustumCollection::AddFrustum(TVEFrustum* frustum) {
  auto& slot = FItems[frustum];
  if (!slot) slot = std::make_unique<TVEFrustumData>(frustum);
  return *slot;
}

TVEFrustumData* TVEFrustumCollection::Find(TVEFrustum* frustum) const {
  const auto it = FItems.find(frustum);
  return it == FItems.end() ? nullptr : it->second.get();
}

void TVEFrustumCollection::ResetFrustum(TVEFrustum* frustum) {
  if (TVEFrustumData* data = Find(frustum)) data->ResetAll();
}

// Erasing frees the data, so references obtained from AddFrustum or GetItem for that frustum
// become invalid.
bool TVEFrustumCollection::RemoveFrustum(TVEFrustum* frustum) { return FItems.erase(frustum) > 0; }

void TVEFrustumCollection::ResetVBOPart(TVEVBO* vbo) {
  // Find is used per frustum, so frustums holding no entry for this buffer gain none.
  for (auto& [frustum, data] : FItems) data->ResetVBOPart(vbo);
}

}  // namespace vesk
