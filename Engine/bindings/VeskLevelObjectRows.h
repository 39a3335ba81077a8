#pragma once
// What the two sources of "Vesk.System.Map.Objects" share: level objects as
// scripts hold them (their own class, kept until a parent that frees its
// children takes them), snapshot lists of engine pointers, and the engine
// classes level objects hand out that no module binds yet.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/engine/scene/VELObject.h"
#include "Engine/scriptlib/QelIncCollections.h"
#include "Engine/bindings/VeskApiEngineClasses.h"
#include "Engine/bindings/VeskRenderRows.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "Engine/bindings/VeskScriptApiTypes.h"

namespace vesk {

namespace VeskApiClasses {
// Render module classes that level objects hand out: one class object each,
// so a light read from a level object passes the Render module's own keys.
inline constexpr const TQelNativeClass& DynamicLight = VeskRenderClasses::DynamicLight;
inline constexpr const TQelNativeClass& DynamicSpotLight = VeskRenderClasses::DynamicSpotLight;
inline constexpr const TQelNativeClass& DynamicPointLight = VeskRenderClasses::DynamicPointLight;
inline constexpr const TQelNativeClass& ParticleEffect = VeskRenderClasses::ParticleEffect;
inline constexpr const TQelNativeClass& PostSceneEffect = VeskRenderClasses::PostSceneEffect;
inline constexpr const TQelNativeClass& IndirectLayer = VeskRenderClasses::IndirectLightLayer;
}  // namespace VeskApiClasses

namespace level_rows {

using D = TQelExecutionData;
using Obj = std::shared_ptr<TQelHostObject>;
using K = TQelRowKind;

// The most derived class of the module a level object is (a zone as a
// sphere zone); TVELObject for kinds the module does not name.
const TQelNativeClass& ObjectClass(const TVELObject* o);

// A new level object for the script, which frees it with Free; nil for none.
Obj Own(std::unique_ptr<TVELObject> o);
template <class T>
Obj Make(TVEEngineData* engineData) {
  return Own(std::make_unique<T>(engineData));
}

// A script-kept object that an owner takes over (a parent that frees its
// children, a decal that frees its object, a library its decals) leaves the
// script's keeping: its handle turns host-owned. Nothing for a host-owned one.
template <class Base>
void Take(D& d, std::uint32_t object) {
  const std::shared_ptr<TQelHostObject> held = object ? d.HostObject(object) : nullptr;
  if (held && dynamic_cast<TVeskOwned<Base>*>(static_cast<TVeskKeptBase*>(held.get())))
    VeskTakeOwned<Base>(d, object).release();  // its new owner frees it
}
inline void Take(D& d, std::uint32_t object) { Take<TVELObject>(d, object); }
inline void HandOver(D& d, std::uint32_t handle, const TVELObject& child, const TVELObject& parent) {
  if (parent.OwnsChild(&child)) Take(d, handle);
}

// A snapshot of engine objects as a new TList of their handles.
template <class T>
std::shared_ptr<TQelScriptList> ListOf(D& d, const std::vector<T*>& items, const TQelNativeClass& c) {
  auto list = std::make_shared<TQelScriptList>();
  for (T* o : items) list->Add(QelHostHandle(d, o, c));
  return list;
}
// The engine objects a script's TList holds, each checked for T's class
// (nil entries skipped); none for a nil list.
template <class T>
std::vector<T*> FromList(D& d, std::uint32_t handle) {
  std::vector<T*> out;
  if (!handle) return out;
  TQelScriptListBase* list = VeskObject<TQelScriptListBase>(d, handle);
  for (std::int32_t i = 0; i < list->Count(); ++i)
    if (const std::uint32_t h = list->Word(i)) out.push_back(VeskObject<T>(d, h));
  return out;
}

template <auto F>
constexpr TQelMethodRow Row(std::u16string_view key, K kind) {
  return render_row::Row<F>(key, kind);
}
template <class T>
constexpr TQelMethodRow Create(std::u16string_view key) {
  return render_row::Row<&Make<T>>(key, K::Constructor);
}

}  // namespace level_rows

template <>
struct TQelHostType<TVEFrustum> {
  static const TQelNativeClass& Class() { return VeskApiClasses::Frustum; }
};

template <>
struct render_row::TDynamicClass<TVELObject> {
  static const TQelNativeClass& Of(const TVELObject* o) { return level_rows::ObjectClass(o); }
};

}  // namespace vesk
