/*
 * Each reporter records the service.operation keys it has seen, under a mutex. It logs its
 * not-available line only when a key arrives the first time.
 */
#include "Engine/services/VEServiceLog.h"

#include "Engine/foundation/util/VELogger.h"

namespace vesk {

bool TVEAbsentService::Report(std::string_view service, std::string_view operation, std::string_view what) {
  {
    std::lock_guard lock(FLock);
    std::string key(service);
    key += '.';
    key += operation;
    // The key is recorded before the Info check, so a later report stays silent even if Info is
    // enabled afterwards.
    if (!FReported.insert(std::move(key)).second) return false;
  }
  TVELoggerPool& log = VEEventLog();
  if (!log.GetInfoEnabled()) return false;
  std::string text(service);
  text += ": ";
  text += what;
  text += " is not available";
  log.Info(kServiceLogCategory, text);
  return true;
}

void TVEAbsentService::Reset() {
  std::lock_guard lock(FLock);
  FReported.clear();
}

}  // namespace vesk
