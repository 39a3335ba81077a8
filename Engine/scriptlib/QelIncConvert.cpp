#include "Engine/scriptlib/QelIncConvert.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/scriptlib/QelIncStrings.h"
#include "Engine/scriptlib/QelValueSources.h"
#include "Engine/foundation/util/VEFloatFormat.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace QelConvert {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Returns -1 for any character that is not a hex digit; ParseInteger treats that as failure.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// An empty separator never matches, which lets ParseFloatInvariant pass u"" to mean "no thousands
// separator".
bool StartsWith(V text, std::size_t at, V what) { return !what.empty() && text.substr(at).starts_with(what); }

// A number as written: its digits and where the point falls.
struct TNumber {
  // Whole and Fraction keep the ASCII digits as written, leading zeros included. Exponent is the
  // parsed e-part.
  bool Negative = false;
  std::string Whole, Fraction;
  std::int64_t Exponent = 0;
};

// Accepts leading spaces, an optional sign, digits with optional thousands separators, an optional
// decimal part and an optional exponent, and must consume the whole text. On failure n may be
// partly filled.
bool Scan(V t, V decimal, V thousands, TNumber& n) {
  std::size_t i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) n.Negative = t[i++] == u'-';
  // Thousands separators only between groups of three: "1,5" is no number under ",".
  std::size_t group = 0, groups = 0;
  // The first group may hold one to three digits, and every later group exactly three.
  // "12,345,678" passes; "1,5" ends with a group of one and is rejected below.
  bool firstGroupOk = true;
  while (i < t.size()) {
    if (IsDigit(t[i])) {
      n.Whole += static_cast<char>(t[i++]);
      ++group;
    } else if (StartsWith(t, i, thousands) && !StartsWith(t, i, decimal) && group > 0) {
      if (groups == 0) firstGroupOk = group <= 3;
      else if (group != 3) return false;
      ++groups;
      group = 0;
      i += thousands.size();
    } else {
      break;
    }
  }
  if (groups > 0 && (!firstGroupOk || group != 3)) return false;
  if (StartsWith(t, i, decimal)) {
    i += decimal.size();
    while (i < t.size() && IsDigit(t[i])) n.Fraction += static_cast<char>(t[i++]);
  }
  // A lone sign or separator has no digits and fails, while ".5" and "5." pass.
  if (n.Whole.empty() && n.Fraction.empty()) return false;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
    // An exponent needs at least one digit, so "1e" and "1e+" fail.
    if (i == t.size() || !IsDigit(t[i])) return false;
    // The exponent is clamped at 1000000 so a long one cannot overflow int64; any exponent that
    // large is already beyond the double range.
    for (; i < t.size() && IsDigit(t[i]); ++i) n.Exponent = std::min<std::int64_t>(n.Exponent * 10 + (t[i] - u'0'), 1000000);
    if (negative) n.Exponent = -n.Exponent;
  }
  // Anything left over, including trailing spaces, makes the text fail.
  return i == t.size();
}

bool ToDouble(const TNumber& n, double& value) {
  // The value is rebuilt as ASCII "whole.fraction e exponent" so that from_chars does the rounding
  // regardless of locale. Whole "12", Fraction "5" and Exponent -1 give "12.5e-1", which is 1.25;
  // an empty Whole becomes "0".
  const std::string text = (n.Whole.empty() ? "0" : n.Whole) + "." + n.Fraction + "e" + std::to_string(n.Exponent);
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Too small underflows to zero; too large is no value.
    const std::string digits = n.Whole + n.Fraction;
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
      v = 0;
    } else {
      // This is the number of places before the point of the first significant digit. "1e400"
      // gives 1 + 400 > 0, which is an overflow and fails; "1e-400" gives a negative count and
      // becomes 0.
      const std::int64_t magnitude = static_cast<std::int64_t>(n.Whole.size()) - static_cast<std::int64_t>(first) + n.Exponent;
      if (magnitude > 0) return false;
      v = 0;
    }
  } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    return false;
  }
  // The sign is applied last, so "-0" yields -0.0.
  value = n.Negative ? -v : v;
  return true;
}

std::u16string Separator(const std::string& utf8) { return DecodeUTF8(utf8); }

}  // namespace

// The result comes back as a 64-bit pattern, sign-extended for signed widths of 32 bits and below.
// Hex is marked by "$", "x", "X" or "0x" after the sign. "-$FF" at I32 gives magnitude 255, then
// pattern 0xFFFFFF01 after truncation, which is -255.
bool ParseInteger(V t, TIntWidth width, std::uint64_t& bits) {
  std::size_t i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  bool hex = false;
  if (i < t.size() && (t[i] == u'$' || t[i] == u'x' || t[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  // Empty text, blanks only, or a sign or prefix with no digits fails.
  if (i == t.size()) return false;
  const bool wide = width == TIntWidth::I64 || width == TIntWidth::U64;
  const bool isUnsigned = width == TIntWidth::U32 || width == TIntWidth::U64;
  std::uint64_t limit;
  // The hex limit is the full unsigned range whatever the sign, so "$FFFFFFFF" at I32 reads as -1.
  // A negative decimal may go one past the positive maximum, so "-2147483648" fits I32. The 8- and
  // 16-bit widths use the 32-bit limits and are narrowed in the switch below.
  if (hex) limit = wide ? UINT64_MAX : 0xFFFFFFFFu;
  else if (negative) limit = wide ? 0x8000000000000000u : 0x80000000u;
  else if (isUnsigned) limit = wide ? UINT64_MAX : 0xFFFFFFFFu;
  else limit = wide ? 0x7FFFFFFFFFFFFFFFu : 0x7FFFFFFFu;
  const unsigned base = hex ? 16 : 10;
  std::uint64_t magnitude = 0;
  for (; i < t.size(); ++i) {
    const int d = hex ? HexValue(t[i]) : (IsDigit(t[i]) ? t[i] - u'0' : -1);
    if (d < 0) return false;
    // Checks before multiplying: magnitude*base + d <= limit exactly when magnitude <= (limit - d)
    // / base. For I32, "2147483648" fails because 214748364 > (2147483647 - 8) / 10.
    if (magnitude > (limit - static_cast<unsigned>(d)) / base) return false;
    magnitude = magnitude * base + static_cast<unsigned>(d);
  }
  // Unsigned negation gives the two's-complement pattern with no signed overflow.
  std::uint64_t v = negative ? 0 - magnitude : magnitude;
  if (!wide) {
    // The 32-bit pattern, sign-extended for the signed widths.
    const auto low = static_cast<std::uint32_t>(v);
    v = isUnsigned ? low : static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(low)));
  }
  // Narrow widths are checked on the signed reading: "300" at U8 fails, and so does "$FF" at I8,
  // since 255 > 127.
  const auto s = static_cast<std::int64_t>(v);
  switch (width) {
    case TIntWidth::I8: if (s < -128 || s > 127) return false; break;
    case TIntWidth::U8: if (s < 0 || s > 255) return false; break;
    case TIntWidth::I16: if (s < -32768 || s > 32767) return false; break;
    case TIntWidth::U16: if (s < 0 || s > 65535) return false; break;
    default: break;
  }
  // bits is written only when the parse succeeds.
  bits = v;
  return true;
}

bool ParseFloatInvariant(V text, double& value) {
  TNumber n;
  return Scan(text, u".", u"", n) && ToDouble(n, value);
}

bool ParseFloatLocale(V text, const TVEFormatSettings& fs, double& value) {
  TNumber n;
  const std::u16string decimal = Separator(fs.DecimalSeparator), thousands = Separator(fs.ThousandSeparator);
  return Scan(text, decimal, thousands, n) && ToDouble(n, value);
}

// The "." form comes first, so under a "," locale "1.5" still reads as 1.5, and "1,5" reaches the
// locale parse.
bool ParseFloat(V text, const TVEFormatSettings& fs, double& value) {
  return ParseFloatInvariant(text, value) || ParseFloatLocale(text, fs, value);
}

// Tries the case-insensitive words first, then an integer ("-1" is true), then a float ("0.0" is
// false).
bool ParseBoolean(V text, const TVEFormatSettings& fs, bool& value) {
  if (QelStrings::SameText(text, u"True") || QelStrings::SameText(text, u"False")) {
    value = QelStrings::SameText(text, u"True");
    return true;
  }
  std::uint64_t bits = 0;
  if (ParseInteger(text, TIntWidth::I64, bits)) {
    value = bits != 0;
    return true;
  }
  double d = 0;
  if (!ParseFloat(text, fs, d)) return false;
  value = d != 0;
  return true;
}

// Produces a count of ten-thousandths, rounded half to even at the fifth decimal, using only the
// locale's separators. With ".", "1.23456" keeps 12345; the dropped 6 rounds up to 12346.
bool ParseCurrency(V text, const TVEFormatSettings& fs, std::int64_t& raw) {
  TNumber n;
  if (!Scan(text, Separator(fs.DecimalSeparator), Separator(fs.ThousandSeparator), n)) return false;
  std::string digits = n.Whole + n.Fraction;
  std::int64_t point = static_cast<std::int64_t>(n.Whole.size()) + n.Exponent;  // digits before the point
  const std::size_t first = digits.find_first_not_of('0');
  // All-zero digits give 0 whatever the exponent.
  if (first == std::string::npos) {
    raw = 0;
    return true;
  }
  digits.erase(0, first);
  // Stripping leading zeros moves the point by the same amount: "0.05" becomes digits "5" with
  // point -1, keep 3, count 500.
  point -= static_cast<std::int64_t>(first);
  // Digits of the count: those before the point and four after it.
  const std::int64_t keep = point + 4;
  const std::int64_t length = static_cast<std::int64_t>(digits.size());
  // A count this long has more than 19 digits and must overflow. Failing here avoids looping over
  // keep values as large as the clamped exponent.
  if (keep > length + 19) return false;
  const std::uint64_t limit = n.Negative ? 0x8000000000000000u : 0x7FFFFFFFFFFFFFFFu;
  std::uint64_t count = 0;
  auto push = [&](unsigned d) {
    if (count > (limit - d) / 10) return false;
    count = count * 10 + d;
    return true;
  };
  for (std::int64_t k = 0; k < keep; ++k)
    if (!push(k < length ? static_cast<unsigned>(digits[static_cast<std::size_t>(k)] - '0') : 0)) return false;
  if (keep < length) {
    // Ties to even on the dropped digits.
    bool up = false;
    // A negative keep means even the first digit is more than one place below the fourth decimal,
    // so the result stays 0. At keep 0, "0.00006" rounds its dropped 6 up to 1.
    if (keep >= 0) {
      const auto at = static_cast<std::size_t>(keep);
      const int dropped = digits[at] - '0';
      const bool rest = digits.find_first_not_of('0', at + 1) != std::string::npos;
      // A lone 5 rounds toward an even count: "0.00005" stays 0, while "0.00015" goes from 1 to 2.
      up = dropped > 5 || (dropped == 5 && (rest || (count & 1)));
    }
    if (up) {
      if (count >= limit) return false;
      ++count;
    }
  }
  // For negatives the limit is 2^63, which converts to INT64_MIN.
  raw = n.Negative ? static_cast<std::int64_t>(0 - count) : static_cast<std::int64_t>(count);
  return true;
}

std::u16string FloatText(long double value, std::uint8_t format, std::int32_t precision, std::int32_t digits) {
  const auto fs = VEFormatSettings();
  // Format codes 0 to 4 map to TVEFloatFormat by value; any other code falls back to general.
  const auto f = format <= 4 ? static_cast<TVEFloatFormat>(format) : TVEFloatFormat::ffGeneral;
  return DecodeUTF8(VEFloatToText(value, f, precision, digits, *fs));
}

std::u16string HexText(std::uint64_t bits, std::int32_t digits) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  do {
    // The do-loop emits at least one digit, so 0 becomes "0".
    out.insert(out.begin(), kHex[bits & 15]);
    bits >>= 4;
  } while (bits);
  // Pads with zeros up to digits. QelCheckTextLength is consulted only when padding is needed, and
  // a smaller or negative digits leaves the text as it is.
  if (digits > static_cast<std::int32_t>(out.size())) {
    QelCheckTextLength(digits);
    out.insert(0, static_cast<std::size_t>(digits) - out.size(), u'0');
  }
  return out;
}

}  // namespace QelConvert

namespace uQelIncConvert {

namespace {

using namespace QelConvert;
using S = std::u16string;
using I = std::int32_t;
using C = TQelCurrency;
using W = TIntWidth;

[[noreturn]] void Fail(const S& text, const char* what) {
  // The message quotes the rejected text in UTF-8 along with the expected kind.
  throw EConvertError("'" + EncodeUTF8(text) + "' is not a valid " + what);
}

std::shared_ptr<const TVEFormatSettings> Settings() { return VEFormatSettings(); }

// Integer targets: T with its parse width.
template <class T, W Width>
T ToInt(S text) {
  std::uint64_t bits = 0;
  if (!ParseInteger(text, Width, bits)) Fail(text, "integer value");
  // ParseInteger has already range-checked for Width, so this cast only narrows the pattern to T.
  return static_cast<T>(bits);
}
template <class T, W Width>
T ToIntDefault(S text, T fallback) {
  std::uint64_t bits = 0;
  return ParseInteger(text, Width, bits) ? static_cast<T>(bits) : fallback;
}
template <class T, W Width>
bool TryToInt(S text, TQelVar<std::int64_t> res) {
  std::uint64_t bits = 0;
  if (!ParseInteger(text, Width, bits)) return false;
  // Casting to T first makes U32 "$FFFFFFFF" come back as 4294967295 and I32 as -1.
  res.Set(static_cast<std::int64_t>(static_cast<T>(bits)));
  return true;
}
template <W Width>
bool IsInt(S text) {
  std::uint64_t bits = 0;
  return ParseInteger(text, Width, bits);
}

// Float targets: a single takes the double parse narrowed, and a text beyond
// its range is no single.
template <class T>
bool FloatFits(double d) {
  // A double always fits. A finite value that becomes infinite as a float, such as 1e39, is
  // rejected for a single.
  return !std::isfinite(d) || std::is_same_v<T, double> || std::isfinite(static_cast<float>(d));
}
template <class T>
T ToFloat(S text) {
  double d = 0;
  if (!ParseFloat(text, *Settings(), d) || !FloatFits<T>(d)) Fail(text, "floating point value");
  return static_cast<T>(d);
}
template <class T>
T ToFloatDefault(S text, T fallback) {
  double d = 0;
  return ParseFloat(text, *Settings(), d) && FloatFits<T>(d) ? static_cast<T>(d) : fallback;
}
template <class T>
bool TryToFloat(S text, TQelVar<double> res) {
  double d = 0;
  // Uses only the locale parse, whereas ToFloat and IsFloat try the "." form first.
  if (!ParseFloatLocale(text, *Settings(), d) || !FloatFits<T>(d)) return false;
  res.Set(static_cast<T>(d));
  return true;
}
template <class T>
bool IsFloat(S text) {
  double d = 0;
  return ParseFloat(text, *Settings(), d) && FloatFits<T>(d);
}

bool ToBoolean(S text) {
  bool b = false;
  if (!ParseBoolean(text, *Settings(), b)) Fail(text, "boolean value");
  return b;
}
bool ToBooleanDefault(S text, bool fallback) {
  bool b = false;
  return ParseBoolean(text, *Settings(), b) ? b : fallback;
}
bool TryToBoolean(S text, TQelVar<bool> res) {
  bool b = false;
  if (!ParseBoolean(text, *Settings(), b)) return false;
  res.Set(b);
  return true;
}
bool IsBoolean(S text) {
  bool b = false;
  return ParseBoolean(text, *Settings(), b);
}

C ToCurrency(S text) {
  C c{};
  if (!ParseCurrency(text, *Settings(), c.Raw)) Fail(text, "floating point value");
  return c;
}
C ToCurrencyDefault(S text, C fallback) {
  C c{};
  return ParseCurrency(text, *Settings(), c.Raw) ? c : fallback;
}
bool TryToCurrency(S text, TQelVar<long double> res) {
  std::int64_t raw = 0;
  if (!ParseCurrency(text, *Settings(), raw)) return false;
  // Scales the count back: raw 12346 becomes 1.2346.
  res.Set(static_cast<long double>(raw) / 10000);
  return true;
}
bool IsCurrency(S text) {
  std::int64_t raw = 0;
  return ParseCurrency(text, *Settings(), raw);
}

// Each integer type at its own width, whatever the upper bits of its word hold.
template <class T>
S IntText(T v) {
  // Unary + promotes the 8-bit types so they print as numbers.
  return DecodeUTF8(std::to_string(+v));
}
// True prints as "-1", false as "0".
S BoolText(bool b) { return b ? u"-1" : u"0"; }
S BoolTextNamed(bool b, bool names) { return names ? (b ? u"True" : u"False") : BoolText(b); }

// A single is widened to double first, so it prints with its widening digits.
template <class T>
S FloatGeneral(T v) {
  // Passes format 0 with 15 digits, so a single prints the digits it gains when widened.
  return FloatText(static_cast<double>(v), 0, 15, 0);
}
template <class T, I Precision>
S FloatFixed(T v, I digits) {
  // Format code 2; the template sets Precision to 8 for singles and 16 for doubles.
  return FloatText(static_cast<double>(v), 2, Precision, digits);
}
template <class T, I Precision>
S FloatFormat(T v, std::uint8_t format, I digits) {
  return FloatText(static_cast<double>(v), format, Precision, digits);
}
template <class T>
S FloatFull(T v, std::uint8_t format, I precision, I digits) {
  return FloatText(static_cast<double>(v), format, precision, digits);
}
S CurrencyText(C c) { return DecodeUTF8(VECurrencyToText(c.Raw, *Settings())); }

// Narrower signed types widen to a signed 32-bit value, unsigned ones to an
// unsigned one; 64-bit types print their pattern.
template <class T>
S Hex(T v, I digits) {
  // Hex<i8>(-1) widens to int32 -1 and prints "FFFFFFFF", while Hex<u8>(255) prints "FF".
  std::uint64_t bits;
  if constexpr (sizeof(T) == 8) bits = static_cast<std::uint64_t>(v);
  else if constexpr (std::is_signed_v<T>) bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
  else bits = static_cast<std::uint32_t>(v);
  return HexText(bits, digits);
}

using i8 = std::int8_t;
using u8 = std::uint8_t;
using i16 = std::int16_t;
using u16 = std::uint16_t;
using i32 = std::int32_t;
using u32 = std::uint32_t;
using i64 = std::int64_t;
using u64 = std::uint64_t;

// Adds four rows for each integer type: To[8], To[9], TryTo[0] and Is[0].
#define VX_INT_ROWS(Name, T, Width)                                                   \
  QelClassLevel<&ToInt<T, W::Width>>(u"Convert.To" #Name "[8]"),                      \
      QelClassLevel<&ToIntDefault<T, W::Width>>(u"Convert.To" #Name "[9]"),           \
      QelClassLevel<&TryToInt<T, W::Width>>(u"Convert.TryTo" #Name "[0]"),            \
      QelClassLevel<&IsInt<W::Width>>(u"Convert.Is" #Name "[0]")

constexpr TQelMethodRow kMethods[] = {
    VX_INT_ROWS(Int8, i8, I8),
    VX_INT_ROWS(Int16, i16, I16),
    VX_INT_ROWS(Int32, i32, I32),
    VX_INT_ROWS(Int64, i64, I64),
    VX_INT_ROWS(UInt8, u8, U8),
    VX_INT_ROWS(UInt16, u16, U16),
    VX_INT_ROWS(UInt32, u32, U32),
    VX_INT_ROWS(UInt64, u64, U64),
    QelClassLevel<&ToFloat<float>>(u"Convert.ToSingle[8]"),
    QelClassLevel<&ToFloatDefault<float>>(u"Convert.ToSingle[9]"),
    QelClassLevel<&TryToFloat<float>>(u"Convert.TryToSingle[0]"),
    QelClassLevel<&IsFloat<float>>(u"Convert.IsSingle[0]"),
    QelClassLevel<&ToFloat<double>>(u"Convert.ToDouble[8]"),
    QelClassLevel<&ToFloatDefault<double>>(u"Convert.ToDouble[9]"),
    QelClassLevel<&TryToFloat<double>>(u"Convert.TryToDouble[0]"),
    QelClassLevel<&IsFloat<double>>(u"Convert.IsDouble[0]"),
    QelClassLevel<&ToBoolean>(u"Convert.ToBoolean[8]"),
    QelClassLevel<&ToBooleanDefault>(u"Convert.ToBoolean[9]"),
    QelClassLevel<&TryToBoolean>(u"Convert.TryToBoolean[0]"),
    QelClassLevel<&IsBoolean>(u"Convert.IsBoolean[0]"),
    QelClassLevel<&ToCurrency>(u"Convert.ToCurrency[8]"),
    QelClassLevel<&ToCurrencyDefault>(u"Convert.ToCurrency[9]"),
    QelClassLevel<&TryToCurrency>(u"Convert.TryToCurrency[0]"),
    QelClassLevel<&IsCurrency>(u"Convert.IsCurrency[0]"),
    QelClassLevel<&IntText<i8>>(u"Convert.ToString[0]"),
    QelClassLevel<&IntText<u8>>(u"Convert.ToString[3]"),
    QelClassLevel<&IntText<i16>>(u"Convert.ToString[6]"),
    QelClassLevel<&IntText<u16>>(u"Convert.ToString[9]"),
    QelClassLevel<&IntText<i32>>(u"Convert.ToString[12]"),
    QelClassLevel<&IntText<u32>>(u"Convert.ToString[15]"),
    QelClassLevel<&IntText<i64>>(u"Convert.ToString[18]"),
    QelClassLevel<&IntText<u64>>(u"Convert.ToString[21]"),
    QelClassLevel<&BoolText>(u"Convert.ToString[24]"),
    QelClassLevel<&BoolTextNamed>(u"Convert.ToString[25]"),
    QelClassLevel<&FloatGeneral<float>>(u"Convert.ToString[26]"),
    QelClassLevel<&FloatFixed<float, 8>>(u"Convert.ToString[27]"),
    QelClassLevel<&FloatFormat<float, 8>>(u"Convert.ToString[28]"),
    QelClassLevel<&FloatFull<float>>(u"Convert.ToString[29]"),
    QelClassLevel<&FloatGeneral<double>>(u"Convert.ToString[30]"),
    QelClassLevel<&FloatFixed<double, 16>>(u"Convert.ToString[31]"),
    QelClassLevel<&FloatFormat<double, 16>>(u"Convert.ToString[32]"),
    QelClassLevel<&FloatFull<double>>(u"Convert.ToString[33]"),
    QelClassLevel<&CurrencyText>(u"Convert.ToString[34]"),
    QelClassLevel<&Hex<i8>>(u"Convert.ToHex[1]"),
    QelClassLevel<&Hex<u8>>(u"Convert.ToHex[3]"),
    QelClassLevel<&Hex<i16>>(u"Convert.ToHex[5]"),
    QelClassLevel<&Hex<u16>>(u"Convert.ToHex[7]"),
    QelClassLevel<&Hex<i32>>(u"Convert.ToHex[9]"),
    QelClassLevel<&Hex<u32>>(u"Convert.ToHex[11]"),
    QelClassLevel<&Hex<i64>>(u"Convert.ToHex[13]"),
    QelClassLevel<&Hex<u64>>(u"Convert.ToHex[15]"),
};
#undef VX_INT_ROWS

}  // namespace

const TQelModuleTable Table{u"System", kMethods, {}, {}};

std::u16string_view GetScriptSource() { return QelValueSources::Convert; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
// Registers the Convert source and binder with the unit registry under "System".
void RegisterScriptUnit() { QelRegisterUnit({u"System", 11, GetScriptSource(), BindMethods, nullptr, nullptr}); }

}  // namespace uQelIncConvert

}  // namespace vesk
