#pragma once
// Engine information for scripts: the records ScriptEngineInfo and
// ScriptEngineAdditionalInfo over the machine's engine description
// (uQelIncInfo), and the class ScriptInfo whose constants are filled into
// its text on every request (uQelIncScriptInfo), so a compiled script
// carries its build time and the engine's version.
#include <string>
#include <string_view>

#include "Engine/scriptlib/QelLibFrame.h"

namespace vesk {

namespace uQelIncInfo {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelIncInfo

namespace uQelIncScriptInfo {
// A date-time as a number literal: general format, precision 14, digits 7,
// the locale's decimal separator replaced by ".".
std::u16string NumberText(double value);
void RegisterScriptUnit();
// The stored text with the build time (now, by the script clock), the
// engine version and build date filled in.
std::u16string GetScriptSource();
// Only tests the module name: the unit has no natives.
void BindMethods(TQelRunAccess& access);
}  // namespace uQelIncScriptInfo

}  // namespace vesk
