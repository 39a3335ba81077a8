/*
 * Tokenizes a UTF-16 JSON text one token at a time for scripts, converts numbers and strings to
 * and from their texts, and registers these operations as the "System.Json" script module.
 * ReadNextToken skips blanks and dispatches on the first character to ReadString, ReadNumber or
 * ReadLiteral. Each of these collects the token's characters in buffer_ and converts them once
 * into Value, which it sets even when the read fails. Numbers are accepted only through
 * TJsonConverter's grammar checks. TextToNumber retries with the locale's decimal separator before
 * giving up with a NaN.
 */
#include "Engine/scriptlib/QelJson.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/scriptlib/QelLibSourcesJsonRegEx.h"
#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// ASCII of a text that holds only ASCII (checked by the caller's grammar).
std::string Narrow(std::u16string_view text) {
  std::string s(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) s[i] = static_cast<char>(text[i]);
  return s;
}

// The token's characters as UTF-8 into out (reusing its storage): a
// surrogate pair is one character, an unpaired half U+FFFD.
void AppendUtf8(std::string& out, std::u16string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII runs at once.
    const std::size_t start = i;
    while (i < n && text[i] < 0x80) ++i;
    if (i > start) {
      const std::size_t at = out.size();
      out.resize(at + (i - start));
      for (std::size_t k = start; k < i; ++k) out[at + k - start] = static_cast<char>(text[k]);
      // Stops here so that the step below never reads past the end.
      if (i == n) break;
    }
    // A high half followed by a low half joins: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    char32_t c = text[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < n && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // Below 0x800 takes two bytes, below 0x10000 three, else four; each branch writes the lead and
    // middle bytes, and the last continuation byte, written after the branches, is shared by all
    // three.
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Like Narrow but overwrites out in place, keeping its storage across tokens.
void AssignNarrow(std::string& out, std::u16string_view text) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i]);
}

std::u16string Widen(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// Length of JSON's integer part at p (0 | [1-9][0-9]*), 0 when none.
std::size_t IntegerPart(std::u16string_view t, std::size_t p) {
  if (p >= t.size() || !IsDigit(t[p])) return 0;
  // A leading zero is the whole integer part: for "012" the result is 1, and the callers then
  // reject the digits left over as trailing text.
  if (t[p] == u'0') return 1;
  std::size_t q = p;
  while (q < t.size() && IsDigit(t[q])) ++q;
  return q - p;
}

std::size_t Digits(std::u16string_view t, std::size_t p) {
  std::size_t q = p;
  while (q < t.size() && IsDigit(t[q])) ++q;
  return q - p;
}

// Decimal exponent text without leading zeros.
void AppendExponent(std::u16string& out, int e) {
  if (e < 0) out += u'-';
  out += Widen(std::to_string(std::abs(e)));
}

}  // namespace

// Converter ---------------------------------------------------------------------------------------

std::u16string TJsonConverter::FloatToText(double value) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  // Shortest digits that read back to the same double (at most 17).
  char buf[64];
  // Scientific form without a precision gives the shortest round-trip digits, e.g. 1234.5 as
  // "1.2345e+03".
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::u16string out;
  if (sci.front() == '-') {
    out += u'-';
    sci.remove_prefix(1);
  }
  const std::size_t ePos = sci.find('e');
  std::string digits;
  // Drops the point: "1.2345" becomes "12345", and exp10 becomes 3.
  for (char c : sci.substr(0, ePos))
    if (c != '.') digits += c;
  int exp10 = 0;  // value = d.ddd x 10^exp10
  // Skips a '+' after the 'e', which from_chars does not accept.
  std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Zero of either sign: -0.0 yields "-0".
  if (digits == "0") return out + u"0";
  // For 1234.5, exp10 3 gives e 4.
  const int e = exp10 + 1;  // value = 0.ddd x 10^e
  if (e >= -3 && e <= 16) {
    // 0.00125 has exp10 -3, so e is -2 and the text is "0." + "00" + "125"; e = -3 is the smallest
    // kept fixed.
    if (e <= 0) {
      out += u"0.";
      out.append(static_cast<std::size_t>(-e), u'0');
      out += Widen(digits);
    } else if (static_cast<std::size_t>(e) >= digits.size()) {
      out += Widen(digits);
      out.append(static_cast<std::size_t>(e) - digits.size(), u'0');
    } else {
      out += Widen(std::string_view(digits).substr(0, static_cast<std::size_t>(e)));
      out += u'.';
      out += Widen(std::string_view(digits).substr(static_cast<std::size_t>(e)));
    }
    return out;
  }
  // Outside the fixed range: 1e20 gives "1E20", 1.5e-5 gives "1.5E-5".
  out += static_cast<char16_t>(digits[0]);
  if (digits.size() > 1) {
    out += u'.';
    out += Widen(std::string_view(digits).substr(1));
  }
  out += u'E';
  AppendExponent(out, exp10);
  return out;
}

std::u16string TJsonConverter::IntToText(std::int64_t value) { return Widen(std::to_string(value)); }

bool TJsonConverter::IsIntText(std::u16string_view t) {
  const bool negative = !t.empty() && t[0] == u'-';
  std::size_t p = !t.empty() && (t[0] == u'+' || negative) ? 1 : 0;
  const std::size_t n = IntegerPart(t, p);
  // More than 19 digits cannot fit; 19 digits stay below 2^64, so the loop below cannot overflow.
  if (n == 0 || p + n != t.size() || n > 19) return false;
  // Within int64: the magnitude read unsigned (19 digits fit), the sign allowing one more below.
  std::uint64_t v = 0;
  for (; p < t.size(); ++p) v = v * 10 + static_cast<std::uint64_t>(t[p] - u'0');
  // "-9223372036854775808" passes, "9223372036854775808" fails.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  return v <= limit;
}

bool TJsonConverter::IsFloatText(std::u16string_view t) {
  std::size_t p = !t.empty() && (t[0] == u'+' || t[0] == u'-') ? 1 : 0;
  const std::size_t n = IntegerPart(t, p);
  if (n == 0) return false;
  p += n;
  if (p < t.size() && t[p] == u'.') {
    const std::size_t f = Digits(t, p + 1);
    if (f == 0) return false;
    p += 1 + f;
  }
  if (p < t.size() && (t[p] == u'e' || t[p] == u'E')) {
    ++p;
    if (p < t.size() && (t[p] == u'+' || t[p] == u'-')) ++p;
    const std::size_t x = Digits(t, p);
    if (x == 0) return false;
    p += x;
  }
  // Also true for integer text; "1." and "1e" fail above.
  return p == t.size();
}

bool TJsonConverter::TextToFloat(std::u16string_view t, double& value) {
  std::size_t p = 0;
  bool negative = false;
  if (p < t.size() && (t[p] == u'+' || t[p] == u'-')) negative = t[p++] == u'-';
  const std::size_t intDigits = Digits(t, p);
  std::size_t q = p + intDigits, fracDigits = 0;
  if (q < t.size() && t[q] == u'.') {
    fracDigits = Digits(t, q + 1);
    q += 1 + fracDigits;
  }
  // Looser than IsFloatText: "01", ".5" and "5." pass, "." and "-" alone fail.
  if (intDigits + fracDigits == 0) return false;
  if (q < t.size() && (t[q] == u'e' || t[q] == u'E')) {
    ++q;
    if (q < t.size() && (t[q] == u'+' || t[q] == u'-')) ++q;
    const std::size_t x = Digits(t, q);
    if (x == 0) return false;
    q += x;
  }
  if (q != t.size()) return false;
  // from_chars takes no "+" and no sign of its own here; the sign is put back after.
  std::string s = Narrow(t.substr(p));
  // ".5" is read as "0.5".
  if (!s.empty() && s[0] == '.') s.insert(s.begin(), '0');
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the double range: strtod's answer (infinity, zero or a
    // denormal), in the C locale whatever the process's is.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    v = strtod_l(s.c_str(), nullptr, c);
  } else if (r.ec != std::errc()) {
    return false;
  }
  // The sign is applied last, so "-0" gives negative zero.
  value = negative ? -v : v;
  return true;
}

double TJsonConverter::NotANumber() { return std::bit_cast<double>(std::uint64_t{0xFFF8000000000000ull}); }

// Parser ------------------------------------------------------------------------------------------

namespace QelJsonClasses {
const TQelNativeClass JsonParser{"TQelJsonParser", &QelHostClasses::Object};
}

TQelJsonParser::TQelJsonParser(std::u16string json) : Json(std::move(json)) {
  // Construct also sets HostClass after making the object.
  HostClass = &QelJsonClasses::JsonParser;
}

TQelJsonParser::~TQelJsonParser() { QelForgetHostObject(static_cast<TQelHostObject*>(this)); }

bool TQelJsonParser::ReadNextToken() {
  char16_t c;
  // Skips code units 1 to 32; the 0 that NextChar returns at the end stops the skip and falls to
  // the default case, so end of text reads as false with TokenType jtUnknown.
  do c = NextChar();
  while (c >= 1 && c <= 32);
  Value.clear();
  TokenType = jtUnknown;
  switch (c) {
    case u'"': return ReadString();
    case u'+': case u'-': case u'0': case u'1': case u'2': case u'3': case u'4':
    case u'5': case u'6': case u'7': case u'8': case u'9':
      // Current already holds this first character, which ReadNumber starts from.
      return ReadNumber();
    case u'{': TokenType = jtElementStart; return true;
    case u'}': TokenType = jtElementStop; return true;
    case u'[': TokenType = jtListStart; return true;
    case u']': TokenType = jtListStop; return true;
    case u':': TokenType = jtDoublePoint; return true;
    case u',': TokenType = jtColon; return true;
    case u'f': case u'n': case u't': return ReadLiteral();
    default: return false;
  }
}

bool TQelJsonParser::ReadString() {
  buffer_.clear();
  const std::size_t n = Json.size();
  for (;;) {
    // A run of plain characters at once.
    // Position lies past the end after an escape cut short by it.
    std::size_t p = std::min(static_cast<std::size_t>(Position), n), s = p;
    while (p < n && Json[p] != u'"' && Json[p] != u'\\' && Json[p] != 0) ++p;
    buffer_.append(Json, s, p - s);
    // Position moves only past a non-empty run, so a following NextChar reads the character that
    // stopped the run.
    if (p > s) Position = static_cast<std::int32_t>(p);
    const char16_t c = NextChar();
    // End of text, or a NUL code unit, before the closing quote: an unterminated string.
    if (c == 0) {
      // A failed read keeps what it read, as literals and numbers do.
      AppendUtf8(Value, buffer_);
      return false;
    }
    if (c == u'"') break;
    switch (const char16_t e = NextChar()) {
      case u'"': case u'/': case u'\\': buffer_ += e; break;
      case u'b': buffer_ += u'\b'; break;
      case u'f': buffer_ += u'\f'; break;
      case u'n': buffer_ += u'\n'; break;
      case u'r': buffer_ += u'\r'; break;
      case u't': buffer_ += u'\t'; break;
      case u'u': {
        std::u16string hex;
        char16_t v = 0;
        for (int i = 0; i < 4; ++i) {
          const char16_t h = NextChar();
          hex += h;
          int d;
          if (h >= u'0' && h <= u'9') d = h - u'0';
          else if (h >= u'a' && h <= u'f') d = h - u'a' + 10;
          else if (h >= u'A' && h <= u'F') d = h - u'A' + 10;
          else {
            if (h == 0) hex.pop_back();
            AppendUtf8(Value, buffer_);
            throw EConvertError("'$" + EncodeUTF8(hex) + "' is not a valid integer value");
          }
          // Four digits fill the 16-bit unit exactly, e.g. "00e9" gives 0xE9.
          v = static_cast<char16_t>(v * 16 + d);
        }
        // Surrogate halves stay UTF-16 until the token's one conversion pairs them.
        buffer_ += v;
        break;
      }
      default: break;  // unknown escape: both characters dropped
    }
  }
  // The token's one conversion: pairs join here, unpaired halves become U+FFFD.
  AppendUtf8(Value, buffer_);
  TokenType = jtText;
  return true;
}

bool TQelJsonParser::ReadNumber() {
  buffer_.assign(1, Current);
  for (;;) {
    const char16_t c = NextChar();
    // '+' joins only right after 'e' or 'E', so "1+2" stops at '+'; '-' joins anywhere, so "1-2"
    // is one token that the grammar check below rejects.
    const bool exponentSign = c == u'+' && (buffer_.back() == u'e' || buffer_.back() == u'E');
    if (!(IsDigit(c) || c == u'-' || c == u'.' || c == u'e' || c == u'E' || exponentSign)) break;
    buffer_ += c;
  }
  // The character that ended the number is read again by the next call; a
  // number that runs to the end of the text is still a token.
  --Position;
  // Value holds the text before the check so that a rejected number still shows what was read.
  AssignNarrow(Value, buffer_);
  if (!TJsonConverter::IsIntText(buffer_) && !TJsonConverter::IsFloatText(buffer_)) return false;
  TokenType = jtNumber;
  return true;
}

bool TQelJsonParser::ReadLiteral() {
  buffer_.assign(1, Current);
  for (;;) {
    const char16_t c = NextChar();
    // Letters only, so "nulls" fails whole while "null1" gives null and leaves '1' for the next
    // token.
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) break;
    buffer_ += c;
  }
  --Position;
  AssignNarrow(Value, buffer_);
  if (buffer_ == u"null") TokenType = jtNull;
  else if (buffer_ == u"true") TokenType = jtTrue;
  else if (buffer_ == u"false") TokenType = jtFalse;
  else return false;
  return true;
}

double TQelJsonParser::TextToNumber(std::string text) {
  const std::u16string t = DecodeUTF8(text);
  double v;
  if (TJsonConverter::TextToFloat(t, v)) return v;
  // The locale's separator in place of the point.
  const std::u16string sep = DecodeUTF8(VEFormatSettings()->DecimalSeparator);
  // Only when the text has no point and the locale separator differs: with "," the text "1,5"
  // becomes "1.5"; only the first separator is replaced.
  if (!sep.empty() && sep != u"." && t.find(u'.') == std::u16string::npos) {
    const std::size_t at = t.find(sep);
    if (at != std::u16string::npos) {
      std::u16string local = t;
      local.replace(at, sep.size(), u".");
      if (TJsonConverter::TextToFloat(local, v)) return v;
    }
  }
  // Neither form reads: NaN.
  return TJsonConverter::NotANumber();
}

// FloatToText writes only ASCII, so narrowing loses nothing.
std::string TQelJsonParser::NumberToText(double value) { return Narrow(TJsonConverter::FloatToText(value)); }
std::string TQelJsonParser::NumberToText(std::int64_t value) { return std::to_string(value); }

void TQelJsonParser::EncodeTo(std::u16string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char16_t c : text) {
    switch (c) {
      case u'\b': out += "\\b"; continue;
      case u'\t': out += "\\t"; continue;
      case u'\n': out += "\\n"; continue;
      case u'\f': out += "\\f"; continue;
      case u'\r': out += "\\r"; continue;
      // '/' is escaped too.
      case u'"': case u'/': case u'\\':
        out += '\\';
        out += static_cast<char>(c);
        continue;
      default: break;
    }
    const bool plain = c == u'!' || c == u'$' || c == u'\'' || c == u'(' || c == u')' || c == u'*' || c == u'-' ||
                       c == u'.' || IsDigit(c) || c == u'@' || (c >= u'A' && c <= u'Z') || c == u'_' ||
                       (c >= u'a' && c <= u'z');
    if (plain) {
      out += static_cast<char>(c);
    } else {
      const char esc[] = {'\\', 'u', kHex[c >> 12], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15], kHex[c & 15]};
      out.append(esc, sizeof esc);
    }
  }
}

std::string TQelJsonParser::Encode(std::string text) {
  const std::u16string t = DecodeUTF8(text);
  std::string out;
  out.reserve(t.size() + 32);
  EncodeTo(t, out);
  return out;
}

// Module ------------------------------------------------------------------------------------------

namespace uQelIncSystemJson {

namespace {

constexpr std::u16string_view kModule = u"System.Json";
using P = TQelJsonParser;

// Rows are bound only for keys the script image declares as externals; the two NumberToText rows
// are told apart by the index in brackets.
constexpr TQelMethodRow kMethods[] = {
    QelConstructor<P, std::u16string>(u"TJsonParser.Create[0]"),
    QelClassLevel<&P::TextToNumber>(u"TJsonParser.TextToNumber[0]"),
    QelClassLevel<static_cast<std::string (*)(double)>(&P::NumberToText)>(u"TJsonParser.NumberToText[0]"),
    QelClassLevel<static_cast<std::string (*)(std::int64_t)>(&P::NumberToText)>(u"TJsonParser.NumberToText[1]"),
    QelClassLevel<&P::Encode>(u"TJsonParser.Encode[0]"),
    QelForward<&P::ReadNextToken>(u"TJsonParser.ReadNextToken[0]"),
    QelForward<&P::GetTokenType>(u"TJsonParser.|GetTokenType[0]"),
    QelForward<&P::GetValue>(u"TJsonParser.|GetValue[0]"),
};

constexpr TQelClassRow kClasses[] = {
    {&QelJsonClasses::JsonParser, u"TJsonParser"},
};

}  // namespace

// The module has no exception table.
const TQelModuleTable Table{kModule, kMethods, kClasses, {}};

std::u16string_view GetScriptSource() { return QelLibSources::SystemJson; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }

void RegisterScriptUnit() {
  // The unit brings the module's script source with its method and class binders; nullptr fills
  // the slot between them.
  QelRegisterUnit({kModule, TQelManagedUnit::kDefaultOrder, GetScriptSource(), BindMethods, nullptr, BindClasses});
}

}  // namespace uQelIncSystemJson

}  // namespace vesk
