#pragma once
// Script mathematics (uQelIncMath): the class Math over double, single,
// int64, UInt64 and currency, and the record Random on the process-wide
// generator (Engine/foundation/util/VERandom.h), which it binds and does not double.
// The rules live in QelMath so tests reach them without an image.
#include <cstdint>
#include <string_view>

#include "Engine/scriptlib/QelLibFrame.h"

namespace vesk {

// A currency value as it crosses to natives: the 64-bit count of 1/10,000.
struct TQelCurrency {
  std::int64_t Raw;
};

// The host's argument error (no script class of its own: EUnknownException
// naming it).
namespace QelMathClasses {
extern const TQelNativeClass ArgumentException;
}

namespace QelMath {

// Ties to even. NaN, an infinity or a value outside the result type gives
// the type's lowest value, as a masked x87 conversion does.
std::int64_t Round(long double v);
std::int64_t RoundCurrency(TQelCurrency c);
std::int64_t Trunc(long double v);
std::int32_t Ceil(long double v);
std::int32_t Floor(long double v);
// ADigit outside -20..20 raises "Invalid argument".
double RoundTo(double v, std::int32_t digit);
long double IntPower(long double base, std::int32_t exponent);
long double Hypot(long double x, long double y);
// Wraps for the lowest value.
std::int64_t Abs(std::int64_t v);
std::int32_t SqrInt(std::int32_t v);
bool IsZero(double a, double epsilon, bool single);
bool SameValue(double a, double b, double epsilon, bool single);
// Unsigned 32 by 16 bits; EDivByZero for a zero divisor or a quotient above 65,535.
void DivMod(std::int32_t dividend, std::uint16_t divisor, std::uint16_t& result, std::uint16_t& remainder);

// Random over the process-wide generator.
double Next();
std::int32_t Next(std::int32_t max);
std::int32_t Next(std::int32_t a, std::int32_t b);
double NextGaussian(double mean, double stdDev);
void Randomize();

}  // namespace QelMath

namespace uQelIncMath {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelIncMath

}  // namespace vesk
