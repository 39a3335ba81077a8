#pragma once
// Every failure the engine throws derives from EVEException, so callers can
// catch engine errors apart from the standard library's.
#include <stdexcept>
#include <string>

namespace vesk {

class EVEException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Index and capacity faults of the engine's containers and builders.
class ERangeError : public EVEException {
 public:
  using EVEException::EVEException;
};

// Integer division by zero, raised where the engine divides for a caller
// (flow graphs) instead of letting the processor trap.
class EVEDivByZero : public EVEException {
 public:
  EVEDivByZero() : EVEException("Division by zero") {}
};

// A sink or device that cannot take its output.
class EInOutError : public EVEException {
 public:
  using EVEException::EVEException;
};

}  // namespace vesk
