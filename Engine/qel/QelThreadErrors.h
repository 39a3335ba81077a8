#pragma once
// Exceptions of script threads, monitors and mutexes.
#include "Engine/qel/QelBaseTypes.h"

namespace vesk {

class EQelThreadException : public EQelRunTimeError {
 public:
  using EQelRunTimeError::EQelRunTimeError;
};
// Raised in a script thread at its next operation after a terminate request.
class EQelThreadTerminate : public EQelThreadException {
 public:
  EQelThreadTerminate() : EQelThreadException("Terminal signal raised") {}
};
// Releasing, waiting on or pulsing a monitor or mutex the caller does not own.
class EQelMonitorNotLocked : public EQelException {
 public:
  EQelMonitorNotLocked() : EQelException("Monitor not locked") {}
};

}  // namespace vesk
