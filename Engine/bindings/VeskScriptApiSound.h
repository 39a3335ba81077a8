#pragma once
// "Vesk.System.Sound" (veskScriptApiSound): the sound layer for scripts:
// contexts, resources and their lists, emitters and their settings, the
// environment, the listener and the resource library. One method unit,
// order 0.
#include <cstdint>
#include <string_view>

#include "Engine/bindings/VeskApiEngineClasses.h"

namespace vesk {

namespace veskScriptApiSound {
inline constexpr std::u16string_view kModule = u"Vesk.System.Sound";
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace veskScriptApiSound

// The module's events as scripts read and write them (the rows call these).
namespace VeskSoundEvents {
// TVESoundEmitter.OnStateChanged: the script's method gets (Sender, OldState, NewState).
TQelNativeMethodPointer GetOnStateChanged(TQelExecutionData& d, std::uint32_t self);
void SetOnStateChanged(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer);
// TVESoundEmitter.OnDestroy: the script's method gets (Sender); the context's
// own handler runs after it.
TQelNativeMethodPointer GetOnDestroy(TQelExecutionData& d, std::uint32_t self);
void SetOnDestroy(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer);
}  // namespace VeskSoundEvents

}  // namespace vesk
