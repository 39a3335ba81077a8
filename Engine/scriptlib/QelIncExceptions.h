#pragma once
// The script exception classes of module "System" and the host failures
// they stand for: uQelIncExceptions (the root classes) and
// uQelIncScriptExceptions (the host run-time library's failures). Neither
// has natives; their exception tables map host classes to script classes.
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "Engine/scriptlib/QelLibFrame.h"
#include "Engine/qel/QelTryBlock.h"

namespace vesk {

// Host failures natives raise; each reaches scripts as the script class its
// host class is registered for.
#define VX_QEL_HOST_ERROR(Name, Class)                                                          \
  class Name : public EQelHostError {                                                           \
   public:                                                                                      \
    explicit Name(const std::string& message) : EQelHostError(QelHostClasses::Class, message) {} \
  };
VX_QEL_HOST_ERROR(EExternalException, ExternalException)
VX_QEL_HOST_ERROR(EOutOfMemory, OutOfMemory)
VX_QEL_HOST_ERROR(EIntError, IntError)
VX_QEL_HOST_ERROR(EDivByZero, DivByZero)
VX_QEL_HOST_ERROR(EIntOverflow, IntOverflow)
VX_QEL_HOST_ERROR(EMathError, MathError)
VX_QEL_HOST_ERROR(EInvalidOp, InvalidOp)
VX_QEL_HOST_ERROR(EZeroDivide, ZeroDivide)
VX_QEL_HOST_ERROR(EOverflow, Overflow)
VX_QEL_HOST_ERROR(EUnderflow, Underflow)
VX_QEL_HOST_ERROR(EInvalidPointer, InvalidPointer)
VX_QEL_HOST_ERROR(EConvertError, ConvertError)
VX_QEL_HOST_ERROR(EAccessViolation, AccessViolation)
#undef VX_QEL_HOST_ERROR

// Integer division and remainder for natives: C++ leaves division by zero
// and the one overflowing quotient undefined, scripts get EDivByZero and
// EIntOverflow.
template <class T>
T QelIntDiv(T a, T b) {
  static_assert(std::is_integral_v<T>);
  if (b == 0) throw EDivByZero("Division by zero");
  if constexpr (std::is_signed_v<T>)
    if (a == std::numeric_limits<T>::min() && b == -1) throw EIntOverflow("Integer overflow");
  return a / b;
}
template <class T>
T QelIntMod(T a, T b) {
  static_assert(std::is_integral_v<T>);
  if (b == 0) throw EDivByZero("Division by zero");
  if constexpr (std::is_signed_v<T>)
    if (b == -1) return 0;
  return a % b;
}

namespace uQelIncExceptions {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
// Only tests that the image uses module "System".
void BindMethods(TQelRunAccess& access);
void RegisterExceptions(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelIncExceptions

namespace uQelIncScriptExceptions {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
void RegisterExceptions(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelIncScriptExceptions

}  // namespace vesk
