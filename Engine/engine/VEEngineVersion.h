#pragma once
// The engine's version and build date, logged with the script engine's once
// at start-up.
#include <cstdint>
#include <string>

#include "Engine/foundation/util/VELogger.h"

namespace vesk {

class TVEEngineVersion {
 public:
  TVEEngineVersion() = delete;
  static std::uint16_t VersionMajor() { return 0; }
  static std::uint16_t VersionMinor() { return 8; }
  static std::uint16_t VersionRelease() { return 6; }
  static std::uint16_t VersionBuild() { return 1420; }
  // "0.8.6.1420".
  static std::string Version();
  // A date value: days since 30 December 1899.
  static double BuildDate();
  static std::string ScriptEngineVersion();
  // "dd.mm.yyyy" of a date value.
  static std::string FormatDate(double date);
  // Four Info lines under "Vesk Engine" when Info is on; nothing otherwise.
  static void LogVersion(TVELoggerPool& log = VEEventLog());
};

// The module's start-up step: logs the versions once per process.
void VeskVersionInitialization();

}  // namespace vesk
