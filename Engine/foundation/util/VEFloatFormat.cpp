/*
 * Turns a long double into text in five float formats by rounding it once through snprintf into a
 * string of significant digits and a decimal exponent (TDigits), then laying those digits out.
 * Place positions the digits around the decimal point, Group inserts thousands separators,
 * Exponent writes the E part, General and Fixed choose the layout, and PlaceCurrency wraps a
 * number in a currency pattern. VEFloatToText handles NaN, infinities, clamping and the sign
 * around these steps. VECurrencyToText formats a scaled integer without floating point.
 */
#include "Engine/foundation/util/VEFloatFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace vesk {

namespace {

// Significant digits and the decimal exponent of the first one:
// value = D[0].D[1..] x 10^X, rounded once to `precision` digits.
struct TDigits {
  std::string D;
  int X = 0;
};

// %Le with precision-1 decimals rounds to `precision` significant digits; the loop keeps only
// digit characters before 'e', dropping the point, so 1234.56 at precision 3 prints "1.23e+03" and
// gives D "123", X 3.
TDigits Scientific(long double magnitude, int precision) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*Le", precision - 1, magnitude);
  TDigits r;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') r.D += *p;
  if (*p == 'e') r.X = std::atoi(p + 1);
  return r;
}

bool AllZero(const std::string& s) { return s.find_first_not_of('0') == std::string::npos; }

// The digits of D (first at exponent X) with exactly `decimals` decimals;
// digits past them are dropped (the callers round before).
std::pair<std::string, std::string> Place(const TDigits& d, int decimals) {
  std::string whole, frac;
  const int n = static_cast<int>(d.D.size());
  // Positions outside D become zeros: D "15", X -2 (0.015) with 3 decimals gives "0" and "015"; D
  // "123", X 3 with 2 decimals gives "1230" and "00".
  if (d.X >= 0) {
    for (int i = 0; i <= d.X; ++i) whole += i < n ? d.D[i] : '0';
  } else {
    whole = "0";
  }
  for (int k = 1; k <= decimals; ++k) {
    const int i = d.X + k;  // the digit at 10^-k
    frac += i >= 0 && i < n ? d.D[i] : '0';
  }
  return {whole, frac};
}

std::string Group(const std::string& whole, const std::string& sep) {
  if (sep.empty() || whole.size() <= 3) return whole;
  std::string out;
  // The first group takes the leftover digits, so "1234567" leads with "1", then ",234" and
  // ",567".
  const std::size_t lead = whole.size() % 3 == 0 ? 3 : whole.size() % 3;
  out = whole.substr(0, lead);
  for (std::size_t i = lead; i < whole.size(); i += 3) out += sep + whole.substr(i, 3);
  return out;
}

std::string Exponent(int x, int digits, bool alwaysSign) {
  const std::string e = std::to_string(std::abs(x));
  // A sign appears for a negative exponent, or for any exponent when alwaysSign is set, and the
  // number is zero-padded to `digits`: x 3 with digits 3 and alwaysSign gives "E+003", x -7 with
  // digits 0 gives "E-7".
  std::string out = x < 0 ? "E-" : alwaysSign ? "E+" : "E";
  if (static_cast<int>(e.size()) < digits) out.append(static_cast<std::size_t>(digits - static_cast<int>(e.size())), '0');
  return out += e;
}

std::string General(long double m, int precision, int digits, const TVEFormatSettings& fs) {
  TDigits d = Scientific(m, precision);
  while (d.D.size() > 1 && d.D.back() == '0') d.D.pop_back();
  // After trimming, zero is the single digit "0" and skips both layouts.
  if (AllZero(d.D)) return "0";
  if (d.X >= -5 && d.X < precision) {
    // Decimals are just the digits after X's position: D "15", X -2 gives 3 decimals and "0.015";
    // D "15", X 3 gives 0 decimals and "1500" with no separator.
    const int decimals = std::max(0, static_cast<int>(d.D.size()) - 1 - d.X);
    auto [whole, frac] = Place(d, decimals);
    return frac.empty() ? whole : whole + fs.DecimalSeparator + frac;
  }
  // Scientific layout, e.g. 1.5e20 at precision 15 gives "1.5E20"; exponent padding is capped at
  // four digits.
  std::string out(1, d.D[0]);
  if (d.D.size() > 1) out += fs.DecimalSeparator + d.D.substr(1);
  return out + Exponent(d.X, std::min(digits, 4), false);
}

// ffFixed's digits without sign and grouping; empty when the integer part
// needs more than `precision` digits.
bool Fixed(long double m, int precision, int digits, std::string& whole, std::string& frac) {
  const TDigits d = Scientific(m, precision);
  // X >= precision means the integer part alone has more than `precision` digits; the caller then
  // falls back to General.
  if (d.X >= precision) return false;
  // The significant-digit limit is reached within `digits` decimals, so the already rounded digits
  // are placed and the rest padded with zeros: 1234.5678 at precision 6, digits 4 gives "1234" and
  // "5700".
  if (digits >= precision - 1 - d.X) {
    std::tie(whole, frac) = Place(d, digits);
    return true;
  }
  // The decimals bind before the significant digits do: round there.
  char buf[512];
  // Otherwise %Lf rounds directly to `digits` decimals; since X < precision <= 18, the integer
  // part stays short.
  std::snprintf(buf, sizeof buf, "%.*Lf", digits, m);
  const std::string s = buf;
  const std::size_t dot = s.find('.');
  whole = s.substr(0, dot);
  frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
  return true;
}

std::string PlaceCurrency(const std::string& number, bool negative, const TVEFormatSettings& fs) {
  const std::string& c = fs.CurrencyString;
  const std::string& n = number;
  if (!negative) {
    // Positive patterns 1 to 3 as listed for CurrencyFormat; 0 and any other value put the symbol
    // directly before the number.
    switch (fs.CurrencyFormat) {
      case 1: return n + c;
      case 2: return c + " " + n;
      case 3: return n + " " + c;
      default: return c + n;
    }
  }
  // Negative patterns 1 to 15 place a minus or parentheses (pattern 8 turns "1,234.50" and "$"
  // into "-1,234.50 $"); 0 and any other value give the "($1)" form.
  switch (fs.NegCurrFormat) {
    case 1: return "-" + c + n;
    case 2: return c + "-" + n;
    case 3: return c + n + "-";
    case 4: return "(" + n + c + ")";
    case 5: return "-" + n + c;
    case 6: return n + "-" + c;
    case 7: return n + c + "-";
    case 8: return "-" + n + " " + c;
    case 9: return "-" + c + " " + n;
    case 10: return n + " " + c + "-";
    case 11: return c + " " + n + "-";
    case 12: return c + " -" + n;
    case 13: return n + "- " + c;
    case 14: return "(" + c + " " + n + ")";
    case 15: return "(" + n + " " + c + ")";
    default: return "(" + c + n + ")";
  }
}

}  // namespace

std::string VEFloatToText(long double value, TVEFloatFormat format, std::int32_t precision, std::int32_t digits,
                          const TVEFormatSettings& fs) {
  // NaN and infinities are answered before clamping and never reach the digit routines.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  precision = std::clamp(precision, 1, 18);
  digits = std::clamp(digits, 0, 18);
  // signbit also marks -0.0; every branch returns zero results before the minus is added, so a
  // value like -0.001 at 2 decimals prints "0.00".
  const bool negative = std::signbit(value);
  const long double m = std::fabs(value);
  std::string body;
  switch (format) {
    case TVEFloatFormat::ffExponent: {
      const TDigits d = Scientific(m, precision);
      body = std::string(1, d.D[0]);
      if (d.D.size() > 1) body += fs.DecimalSeparator + d.D.substr(1);
      // Digits are kept whole here, without trimming: 1234 at precision 5, digits 3 gives
      // "1.2340E+003"; a zero value gets exponent 0.
      body += Exponent(AllZero(d.D) ? 0 : d.X, std::min(digits, 4), true);
      if (AllZero(d.D)) return body;
      break;
    }
    case TVEFloatFormat::ffFixed:
    case TVEFloatFormat::ffNumber:
    case TVEFloatFormat::ffCurrency: {
      std::string whole, frac;
      if (!Fixed(m, precision, digits, whole, frac)) {
        // This fallback breaks straight to the sign step, so it gets no grouping and no currency
        // placement.
        body = General(m, precision, 0, fs);
        break;
      }
      if (format != TVEFloatFormat::ffFixed) whole = Group(whole, fs.ThousandSeparator);
      body = frac.empty() ? whole : whole + fs.DecimalSeparator + frac;
      // Zero is judged on the printed digits, so a negative value that rounds to zero loses its
      // sign, in the currency pattern too.
      const bool zero = AllZero(whole + frac);
      if (format == TVEFloatFormat::ffCurrency) return PlaceCurrency(body, negative && !zero, fs);
      if (zero) return body;
      break;
    }
    default:
      body = General(m, precision, digits, fs);
      if (body == "0") return body;
      break;
  }
  return negative ? "-" + body : body;
}

std::string VECurrencyToText(std::int64_t raw, const TVEFormatSettings& fs) {
  // Negating in unsigned arithmetic yields the magnitude even for the most negative int64, whose
  // signed negation would overflow.
  const std::uint64_t u = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
  std::string out = raw < 0 ? "-" : "";
  out += std::to_string(u / 10000);
  const std::string low = std::to_string(u % 10000);
  // The low four digits are left-padded, then trailing zeros are stripped: raw -12500 gives "-1"
  // and "2500", then "25", so "-1.25"; raw 30000 gives "3" with no separator.
  std::string frac(4 - low.size(), '0');
  frac += low;
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) out += fs.DecimalSeparator + frac;
  return out;
}

}  // namespace vesk
