#pragma once
// "Vesk.System.Collision" (veskScriptApiCollision): collision trees, moving
// entries, entry lists, the collision manager and the zone listener for
// scripts. Three method units (orders 0 to 2) share one method and class table.
#include <cstdint>
#include <string_view>

#include "Engine/bindings/VeskApiEngineClasses.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "Engine/engine/collision/VECollision.h"
#include "Engine/scriptlib/QelLibFrame.h"

namespace vesk {

class TVECollisionAABB;
class TVECollisionEntries;
class TVECollisionEntry;
class TVECollisionEntryListener;
class TVECollisionManager;
class TVECollisionNode;
class TVECollisionPoint;
class TVECollisionSphere;
class TVECollisionTree;
class TVEList;
class TVEMaterial;

namespace VeskApiClasses {
inline constexpr const TQelNativeClass& CollisionEntry = VECollisionClasses::Entry;
inline constexpr const TQelNativeClass& CollisionPoint = VECollisionClasses::Point;
inline constexpr const TQelNativeClass& CollisionSphere = VECollisionClasses::Sphere;
inline constexpr const TQelNativeClass& CollisionAABB = VECollisionClasses::AABB;
extern const TQelNativeClass CollisionEntries;
extern const TQelNativeClass CollisionManager;
extern const TQelNativeClass CollisionEntryListener;
extern const TQelNativeClass CollisionNode;
extern const TQelNativeClass CollisionTree;
// Classes of other modules that collision members take or give; their own
// modules register them with scripts.
inline constexpr const TQelNativeClass& Material = VeskRenderClasses::Material;
extern const TQelNativeClass MaterialList;
}  // namespace VeskApiClasses

#define VX_HOST_TYPE(T, C)                                          \
  template <>                                                       \
  struct TQelHostType<T> {                                          \
    static const TQelNativeClass& Class() { return VeskApiClasses::C; } \
  };
VX_HOST_TYPE(TVECollisionEntry, CollisionEntry)
VX_HOST_TYPE(TVECollisionPoint, CollisionPoint)
VX_HOST_TYPE(TVECollisionSphere, CollisionSphere)
VX_HOST_TYPE(TVECollisionAABB, CollisionAABB)
VX_HOST_TYPE(TVECollisionEntries, CollisionEntries)
VX_HOST_TYPE(TVECollisionManager, CollisionManager)
VX_HOST_TYPE(TVECollisionEntryListener, CollisionEntryListener)
VX_HOST_TYPE(TVECollisionNode, CollisionNode)
VX_HOST_TYPE(TVECollisionTree, CollisionTree)
VX_HOST_TYPE(TVEMaterial, Material)
VX_HOST_TYPE(TVEList, MaterialList)
#undef VX_HOST_TYPE

// An entry's OnDestroy as scripts read and write it: nil unless the script's
// own handler is in place.
namespace VeskApiEvents {
TQelNativeMethodPointer GetEntryOnDestroy(TQelExecutionData& d, std::uint32_t self);
void SetEntryOnDestroy(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer);
}  // namespace VeskApiEvents

namespace veskScriptApiCollision {
inline constexpr std::u16string_view kModule = u"Vesk.System.Collision";
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
std::u16string_view GetScriptSource2();
std::u16string_view GetScriptSource3();
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace veskScriptApiCollision

}  // namespace vesk
