#pragma once
// The level's script modules from one source module: "Vesk.System.Map" (the
// level, its settings and the map renderer), "Vesk.System.Map.Animation" and
// "Vesk.System.Map.Objects". One routine registers the 21 method units of all
// three; the level objects' tables live in VeskScriptApiLevelObjects.cpp.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "Engine/bindings/VeskApiEngineClasses.h"

namespace vesk {

namespace veskScriptApiLevel {
inline constexpr std::u16string_view kMapModule = u"Vesk.System.Map";
inline constexpr std::u16string_view kAnimationModule = u"Vesk.System.Map.Animation";
inline constexpr std::u16string_view kObjectsModule = u"Vesk.System.Map.Objects";

void RegisterScriptUnit();
// Interface texts A to F.
std::u16string_view GetScriptSource();
std::u16string_view GetScriptSource2();
std::u16string_view GetScriptSource3();
std::u16string_view GetScriptSource4();
std::u16string_view GetScriptSource5();
std::u16string_view GetScriptSource6();

void BindMapMethods(TQelRunAccess& access);
void BindMapClasses(TQelRunAccess& access);
void BindMapAnimationMethods(TQelRunAccess& access);
void BindMapAnimationClasses(TQelRunAccess& access);
// VeskScriptApiLevelObjects.cpp
void BindMapObjectsMethods(TQelRunAccess& access);
void BindMapObjectsClasses(TQelRunAccess& access);

// The method and class tables of "Vesk.System.Map" and
// "Vesk.System.Map.Animation", each bound once per image.
extern const TQelModuleTable MapTable;
extern const TQelModuleTable AnimationTable;
// A level object presents as its own kind (by its class name), else as
// TVELObject.
const TQelNativeClass& LevelObjectClass(const TVELObject* object);
std::uint32_t LevelObjectHandle(TQelExecutionData& d, const TVELObject* object);
// Its tables: the level object keys with the class table, and the keys of
// the world services' objects (VeskScriptApiLevelObjects2.cpp); both bind
// through BindMapObjectsMethods.
extern const TQelModuleTable ObjectsTable;
extern const TQelModuleTable WorldObjectsTable;
}  // namespace veskScriptApiLevel

// TVELevel.OnProgress as scripts read and write it: the script's method gets
// (Sender, Fraction); a handler the host set reads nil.
namespace VeskApiEvents {
TQelNativeMethodPointer GetLevelOnProgress(TQelExecutionData& d, std::uint32_t self);
void SetLevelOnProgress(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer);
}  // namespace VeskApiEvents

}  // namespace vesk
