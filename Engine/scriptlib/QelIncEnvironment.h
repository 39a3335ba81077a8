#pragma once
// The class Environment of module "System" (uQelIncEnvironment) and the
// source-only module "System.Interop.Windows" (uQelIncSystemInteropWindows),
// whose TDynamicLinkLibrary is script text over three kernel functions that
// the execution data answers with refusing stand-ins.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/scriptlib/QelLibFrame.h"

namespace vesk {

namespace QelEnvironment {

// The arguments joined with single spaces; an argument that holds a space,
// or is empty, goes in double quotes, so CommandLineArgs splits it back.
std::u16string JoinCommandLine(const std::vector<std::u16string>& args);
// The process's own arguments, joined.
std::u16string CommandLine();
std::u16string NewLine();
std::int32_t ProcessorCount();
// The low 32 bits of the milliseconds since the system started, widened
// without sign: never negative, 0 again after 2^32 ms.
std::int64_t TickCount();

// The milliseconds-since-start source; nullptr puts back the system's.
using TBootClock = std::uint64_t (*)();
TBootClock SetBootClock(TBootClock clock);

}  // namespace QelEnvironment

namespace uQelIncEnvironment {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelIncEnvironment

namespace uQelIncSystemInteropWindows {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
// Only tests the module name: the unit is script text.
void BindMethods(TQelRunAccess& access);
}  // namespace uQelIncSystemInteropWindows

}  // namespace vesk
