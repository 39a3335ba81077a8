#pragma once
// The one float-to-text routine of the script library (Convert, the console
// and the string builder): the platform's five float formats with a
// precision (significant digits) and digits, in the given format settings.
//
// Digit rules (the value is first rounded once, to nearest with ties to even
// on its exact binary value):
// - precision is clamped to 1..18, digits to 0..18 (0..4 for exponents);
//   NaN is "NAN", infinities "INF" and "-INF"; zero never has a sign.
// - ffGeneral: `precision` significant digits, trailing zeros dropped;
//   fixed notation when the decimal exponent X of the first digit lies in
//   -5 <= X < precision, else scientific ("1.5E20", "1E-7": mantissa without
//   trailing zeros, "E", "-" only for a negative exponent, at least `digits`
//   exponent digits).
// - ffExponent: always scientific with `precision` significant digits kept
//   whole ("1.2340E+003"), the exponent signed and at least `digits` long.
// - ffFixed: `digits` decimals, but no more than `precision` significant
//   digits (the rest written as zeros); a value whose integer part has more
//   than `precision` digits is written as ffGeneral would.
// - ffNumber: ffFixed with the thousands separator between groups of three.
// - ffCurrency: ffNumber's digits placed by CurrencyFormat and
//   NegCurrFormat (the platform's 4 positive and 16 negative patterns)
//   around CurrencyString.
#include <cstdint>
#include <string>

#include "Engine/foundation/util/VEFormatSettings.h"

namespace vesk {

enum class TVEFloatFormat : std::uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

std::string VEFloatToText(long double value, TVEFloatFormat format, std::int32_t precision, std::int32_t digits,
                          const TVEFormatSettings& settings);

// A currency count (1/10,000) in the general format: up to four decimals,
// exact for the whole range.
std::string VECurrencyToText(std::int64_t raw, const TVEFormatSettings& settings);

}  // namespace vesk
