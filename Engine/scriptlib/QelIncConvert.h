#pragma once
// Script value conversions (uQelIncConvert): the text members of the class
// Convert. The numeric-to-numeric members are script code in the interface
// text. The parsers live in QelConvert so tests and the fuzz target reach
// them without an image.
#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/scriptlib/QelIncMath.h"
#include "Engine/scriptlib/QelLibFrame.h"
#include "Engine/foundation/util/VEFormatSettings.h"

namespace vesk {

namespace QelConvert {

using V = std::u16string_view;

// The integer widths of the text parse. Decimal texts accept the signed
// range, and the unsigned widths also the unsigned range above it (negative
// texts wrap); hexadecimal texts ($, x, X, 0x, 0X) give the bit pattern of
// up to 32 or 64 bits.
enum class TIntWidth : std::uint8_t { I8, U8, I16, U16, I32, U32, I64, U64 };

// Leading spaces, a sign, then digits to the end. `bits` holds the value in
// two's complement of the width (sign-extended for signed widths). The
// 8- and 16-bit widths refuse values outside their range.
bool ParseInteger(V text, TIntWidth width, std::uint64_t& bits);
// Locale-independent: sign, digits with "." and an exponent, nothing else.
bool ParseFloatInvariant(V text, double& value);
// The settings' decimal separator, thousands separators between groups of three.
bool ParseFloatLocale(V text, const TVEFormatSettings& fs, double& value);
// Invariant first, then the locale (ToDouble, ToSingle, IsDouble, IsSingle).
bool ParseFloat(V text, const TVEFormatSettings& fs, double& value);
// "True" or "False" in any case, or a number (true when not 0).
bool ParseBoolean(V text, const TVEFormatSettings& fs, bool& value);
// The locale parse, exact to four decimals (ties to even), within the currency range.
bool ParseCurrency(V text, const TVEFormatSettings& fs, std::int64_t& raw);

// Text from values.
std::u16string FloatText(long double value, std::uint8_t format, std::int32_t precision, std::int32_t digits);
std::u16string HexText(std::uint64_t bits, std::int32_t digits);

}  // namespace QelConvert

namespace uQelIncConvert {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelIncConvert

}  // namespace vesk
