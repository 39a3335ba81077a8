/*
 * Implements the keyed state maps: one hash map from an int32 key to an owned entry, with the
 * boolean and parameter maps choosing their entry type through a virtual factory. Callers first
 * ask Differs for a key and value, and call Set only after passing the value on, so an absent key
 * always counts as different. Entries are created only by Set, through Obtain; reads never create
 * them.
 */
#include "Engine/renderer/VEOpenGLStateMap.h"

namespace vesk {

// The pointer is non-const although the method is const, because it comes from the unique_ptr.
bool TVEBaseStateMap::Find(std::int32_t key, TVEStateEntity*& entity) const {
  auto it = FItems.find(key);
  entity = it == FItems.end() ? nullptr : it->second.get();
  return entity != nullptr;
}

// The derived maps override this so that Obtain builds the entry type their static_casts expect.
std::unique_ptr<TVEStateEntity> TVEBaseStateMap::CreateEntity(std::int32_t key) {
  return std::make_unique<TVEStateEntity>(key);
}

TVEStateEntity& TVEBaseStateMap::Obtain(std::int32_t key) {
  // operator[] inserts an empty slot for a new key; the virtual factory then fills it, and the
  // slot persists until Clear.
  auto& slot = FItems[key];
  if (!slot) slot = CreateEntity(key);
  return *slot;
}

// --- Boolean map ---

std::unique_ptr<TVEStateEntity> TVEBoolStateMap::CreateEntity(std::int32_t key) {
  return std::make_unique<TVEBoolStateEntity>(key);
}

const TVEBoolStateEntity* TVEBoolStateMap::Get(std::int32_t key) const {
  TVEStateEntity* e = nullptr;
  Find(key, e);
  // The downcast holds because this map's only insertion path, Obtain, creates entries through
  // TVEBoolStateMap::CreateEntity.
  return static_cast<const TVEBoolStateEntity*>(e);
}

bool TVEBoolStateMap::GetEnabled(std::int32_t key) const {
  const auto* e = Get(key);
  // An absent key reads as disabled.
  return e && e->Value;
}

void TVEBoolStateMap::SetEnabled(std::int32_t key, bool value) {
  static_cast<TVEBoolStateEntity&>(Obtain(key)).Value = value;
}

bool TVEBoolStateMap::Differs(std::int32_t key, bool value) const {
  const auto* e = Get(key);
  // A missing entry counts as different, so the first request for any key passes.
  return !e || e->Value != value;
}

// --- parameter map ---

std::unique_ptr<TVEStateEntity> TVEParamStateMap::CreateEntity(std::int32_t key) {
  return std::make_unique<TVEParamStateEntity>(key);
}

const TVEParamStateEntity* TVEParamStateMap::Get(std::int32_t key) const {
  TVEStateEntity* e = nullptr;
  Find(key, e);
  return static_cast<const TVEParamStateEntity*>(e);
}

TVEParamStateEntity& TVEParamStateMap::Param(std::int32_t key) {
  return static_cast<TVEParamStateEntity&>(Obtain(key));
}

namespace {
template <class V>
bool SameComponents(const V& a, const V& b, int n) {
  for (int i = 0; i < n; ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}
}  // namespace

TGLVectorf4 TVEParamStateMap::GetParamF(std::int32_t key) const {
  const auto* e = Get(key);
  // An absent key reads as a zero vector.
  return e ? e->ValueF : TGLVectorf4{};
}
void TVEParamStateMap::SetParamF(std::int32_t key, const TGLVectorf4& value) {
  Param(key).ValueF = value;
}
bool TVEParamStateMap::DiffersF(std::int32_t key, const TGLVectorf4& value) const {
  const auto* e = Get(key);
  return !e || !SameComponents(e->ValueF, value, 4);
}

TGLVectori4 TVEParamStateMap::GetParamI(std::int32_t key) const {
  const auto* e = Get(key);
  return e ? e->ValueI : TGLVectori4{};
}
void TVEParamStateMap::SetParamI(std::int32_t key, const TGLVectori4& value) {
  Param(key).ValueI = value;
}
bool TVEParamStateMap::DiffersI(std::int32_t key, const TGLVectori4& value) const {
  const auto* e = Get(key);
  return !e || !SameComponents(e->ValueI, value, 4);
}

TGLVectorf3 TVEParamStateMap::GetParamF3(std::int32_t key) const {
  const auto v = GetParamF(key);
  return {v.x, v.y, v.z};
}
void TVEParamStateMap::SetParamF3(std::int32_t key, const TGLVectorf3& value) {
  // Only x, y and z are written. w keeps its stored value, or zero for a new entry, since ValueF
  // is value-initialised.
  auto& v = Param(key).ValueF;
  v.x = value.x;
  v.y = value.y;
  v.z = value.z;
}
bool TVEParamStateMap::DiffersF3(std::int32_t key, const TGLVectorf3& value) const {
  const auto* e = Get(key);
  // The zero pad is never compared, since n is 3.
  return !e || !SameComponents(e->ValueF, TGLVectorf4{value.x, value.y, value.z, 0}, 3);
}

TGLVectorf2 TVEParamStateMap::GetParamF2(std::int32_t key) const {
  const auto v = GetParamF(key);
  return {v.x, v.y};
}
void TVEParamStateMap::SetParamF2(std::int32_t key, const TGLVectorf2& value) {
  auto& v = Param(key).ValueF;
  v.x = value.x;
  v.y = value.y;
}
bool TVEParamStateMap::DiffersF2(std::int32_t key, const TGLVectorf2& value) const {
  const auto* e = Get(key);
  // Only x and y are compared; the stored z and w are ignored.
  return !e || !SameComponents(e->ValueF, TGLVectorf4{value.x, value.y, 0, 0}, 2);
}

float TVEParamStateMap::GetParamF1(std::int32_t key) const { return GetParamF(key).x; }
void TVEParamStateMap::SetParamF1(std::int32_t key, float value) { Param(key).ValueF.x = value; }
bool TVEParamStateMap::DiffersF1(std::int32_t key, float value) const {
  const auto* e = Get(key);
  // Written as !(==) so NaN always differs.
  return !e || !(e->ValueF.x == value);
}

std::int32_t TVEParamStateMap::GetParamI1(std::int32_t key) const { return GetParamI(key).x; }
void TVEParamStateMap::SetParamI1(std::int32_t key, std::int32_t value) {
  Param(key).ValueI.x = value;
}
bool TVEParamStateMap::DiffersI1(std::int32_t key, std::int32_t value) const {
  const auto* e = Get(key);
  return !e || e->ValueI.x != value;
}

}  // namespace vesk
