/*
 * Formats the engine's and the script engine's four-part versions and build dates as text, and
 * logs them. Dates are day counts from a fixed epoch and are turned into day, month and year with
 * the std::chrono calendar types. std::call_once makes the log lines appear once per process,
 * however often the start-up step runs.
 */
#include "Engine/engine/VEEngineVersion.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "Engine/qel/QelBaseTypes.h"
#include "Engine/foundation/util/VELogger.h"

namespace vesk {

namespace {

std::string FormatVersion(unsigned a, unsigned b, unsigned c, unsigned d) {
  char text[32];
  // With 16-bit parts, as TVEEngineVersion's are, the text is at most 23 characters.
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a, b, c, d);
  return text;
}

// Date values count days from 30 December 1899.
constexpr std::chrono::sys_days kDateEpoch = std::chrono::sys_days{std::chrono::year{1899} / 12 / 30};

}  // namespace

std::string TVEEngineVersion::Version() {
  return FormatVersion(VersionMajor(), VersionMinor(), VersionRelease(), VersionBuild());
}

double TVEEngineVersion::BuildDate() {
  using namespace std::chrono;
  // Subtracting the epoch gives a whole day count.
  return static_cast<double>((sys_days{year{2014} / November / 22} - kDateEpoch).count());
}

std::string TVEEngineVersion::ScriptEngineVersion() {
  return FormatVersion(TQelScriptEngineInfo::VersionMajor(), TQelScriptEngineInfo::VersionMinor(),
                       TQelScriptEngineInfo::VersionRelease(), TQelScriptEngineInfo::VersionBuild());
}

std::string TVEEngineVersion::FormatDate(double date) {
  using namespace std::chrono;
  // floor drops any time-of-day fraction; for example, 2.75 becomes day 2, which is the epoch plus
  // two days.
  const year_month_day ymd{kDateEpoch + days{static_cast<int>(std::floor(date))}};
  char text[16];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()));
  return text;
}

void TVEEngineVersion::LogVersion(TVELoggerPool& log) {
  if (!log.GetInfoEnabled()) return;
  constexpr std::string_view category = "Vesk Engine";
  log.Info(category, "Main engine version: " + Version());
  log.Info(category, "Engine built date: " + FormatDate(BuildDate()));
  log.Info(category, "Script engine version: " + ScriptEngineVersion());
  log.Info(category, "Script built date: " + FormatDate(TQelScriptEngineInfo::BuildDate()));
}

void VeskVersionInitialization() {
  static std::once_flag once;
  // Concurrent callers wait until the first call has finished logging.
  std::call_once(once, [] { TVEEngineVersion::LogVersion(); });
}

}  // namespace vesk
