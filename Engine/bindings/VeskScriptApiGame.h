#pragma once
// "Vesk.System.Game" (veskScriptApiGame): the game object and the map for
// scripts; TVEMap.Create is the only way to make a map. Three method units,
// orders 0 to 2, alike.
#include <cstdint>
#include <string_view>

#include "Engine/bindings/VeskApiEngineClasses.h"

namespace vesk {

namespace veskScriptApiGame {
inline constexpr std::u16string_view kModule = u"Vesk.System.Game";
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace veskScriptApiGame

// The map's progress event: the script's method gets (Sender, Step).
namespace VeskGameEvents {
TQelNativeMethodPointer GetOnProgress(TQelExecutionData& d, std::uint32_t self);
void SetOnProgress(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer);
}  // namespace VeskGameEvents

}  // namespace vesk
