#pragma once
// The level's script modules from one source module: "Vesk.System.Map" (the
// level, its settings and the map renderer), "Vesk.System.Map.Animation" and
// "Vesk.System.Map.Objects". One routine registers the 21 method units of all
// three; the level objects' tables live in VeskScriptApiLevelObjects.cpp.
#include <string_view>

#include "Engine/script/VeskApiEngineClasses.h"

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
// Its tables: the level object keys with the class table, and the keys of
// the world services' objects (VeskScriptApiLevelObjects2.cpp); both bind
// through BindMapObjectsMethods.
extern const TQelModuleTable ObjectsTable;
extern const TQelModuleTable WorldObjectsTable;
}  // namespace veskScriptApiLevel

}  // namespace vesk
