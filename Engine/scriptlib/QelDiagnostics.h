#pragma once
// Module "System.Diagnostics" (uQelIncDiagnosticsDebug): the stopwatch's two
// natives over the machine's counter; and the key-code constants of module
// "System" (uQelIncKeyCodes, source only).
#include <cstdint>
#include <functional>
#include <string_view>

#include "Engine/scriptlib/QelLibFrame.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace uQelIncDiagnosticsDebug {

// Ticks per second of the high-resolution counter (the monotonic clock in
// nanoseconds) and of the millisecond fallback.
inline constexpr std::int64_t kHighResolutionFrequency = 1'000'000'000;
inline constexpr std::int64_t kMillisecondFrequency = 1'000;

// The counter behind the natives: the high-resolution source, whether it is
// available (asked once per process, with the frequency), and the
// millisecond tick count (32 bits, widened without sign). Replacing it
// forgets the fetched frequency; empty members keep the defaults.
struct TCounterSources {
  TVECounterSource HighResolution;
  std::function<bool()> Available;
  std::function<std::uint32_t()> TickCount;
};
void SetCounterSources(TCounterSources sources);

std::int64_t GetFrequency();
std::int64_t GetCurrentTicks();

void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
extern const TQelModuleTable Table;

}  // namespace uQelIncDiagnosticsDebug

namespace uQelIncKeyCodes {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
// Only tests the module name: the unit has no natives.
void BindMethods(TQelRunAccess& access);
}  // namespace uQelIncKeyCodes

}  // namespace vesk
