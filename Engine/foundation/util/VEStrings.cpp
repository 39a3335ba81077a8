/*
 * Text helpers for the foundation. They provide hashes and comparisons that fold only A to Z,
 * Base64 and percent coding that stop quietly at the first character they cannot read, and
 * conversion between UTF-8 and UTF-16 that puts U+FFFD in place of malformed input. They also
 * parse and print booleans and semicolon-separated float vectors, and build unused names. The
 * UTF-8 hash and the UTF-8 encoder take an ASCII fast path and switch to full conversion at the
 * first non-ASCII unit, so the two hash overloads agree on the same text.
 */
#include "Engine/foundation/util/VEStrings.h"

#include <charconv>

#include "Engine/foundation/util/VEXML.h"

namespace vesk {

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Index(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Only ASCII letters are folded; other letters hash and compare with their case.
constexpr char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Example: U+00E9 becomes the bytes 0xC3 0xA9. The callers here pass at most 0x10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::uint32_t StringHash(std::u16string_view text, bool ignoreCase) {
  std::uint32_t h = 0;
  for (char16_t c : text) {
    if (ignoreCase) c = AsciiLower(c);
    // Rotates left by 7 bits, then adds the unit. Example: "ab" gives 97 shifted to 12416, plus
    // 98, which is 12514.
    h = ((h << 7) | (h >> 25)) + c;
  }
  return h;
}

std::uint32_t StringHash(std::string_view utf8, bool ignoreCase) {
  // ASCII bytes are their own UTF-16 units: hash them without converting.
  std::uint32_t h = 0;
  for (char b : utf8) {
    // At the first non-ASCII byte the whole string is decoded and hashed again, so the result
    // matches the UTF-16 overload.
    if (static_cast<unsigned char>(b) >= 0x80) return StringHash(DecodeUTF8(utf8), ignoreCase);
    const char c = ignoreCase ? AsciiLower(b) : b;
    h = ((h << 7) | (h >> 25)) + static_cast<unsigned char>(c);
  }
  return h;
}

bool StringEquals(std::string_view a, std::string_view b, bool caseSensitive) {
  if (caseSensitive) return a == b;
  // Folding keeps the length, so strings of different sizes cannot match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

namespace Base64 {
std::string Encode(std::string_view bytes) {
  std::string out;
  // Reserves four output characters per three bytes, rounded up. No '=' padding is ever written.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned char c : bytes) {
    // Only the low count bits are still pending; higher bits that shift out of the word were
    // already emitted. Example: "M" gives "TQ", that is 010011 and then 01 padded to 010000.
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += kBase64Alphabet[(bits >> count) & 0x3F];
    }
  }
  if (count > 0) out += kBase64Alphabet[(bits << (6 - count)) & 0x3F];
  return out;
}

std::string Decode(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const int v = Base64Index(c);
    // Decoding stops at the first character outside the alphabet, which includes '=' and
    // whitespace. Leftover bits fewer than 8 are dropped.
    if (v < 0) break;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}
}  // namespace Base64

namespace URL {
std::string Encode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    // Only letters, digits, '[', ']' and '_' pass through. Every other byte, including '-', '.'
    // and the space, becomes %XX in uppercase hex.
    const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      c == '[' || c == ']' || c == '_';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string Decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' without two more characters after it ends decoding, as does a '%' followed by non-hex
    // characters. Text decoded up to that point is kept.
    if (i + 2 >= text.size()) break;
    const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) break;
    // Example: "%2F" gives '/'.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}
}  // namespace URL

std::u16string DecodeUTF8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char b0 = static_cast<unsigned char>(bytes[i]);
    int len = 0;
    // min is the smallest code point each length may encode; a smaller value is an overlong form
    // and is rejected.
    char32_t cp = 0, min = 0;
    if (b0 < 0x80) {
      len = 1, cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4, cp = b0 & 0x07, min = 0x10000;
    }
    // This check fails for a sequence cut off at the end of the input, and for a lead byte that
    // matches no pattern, such as a continuation byte or 0xF8 and above.
    bool ok = len > 0 && i + len <= bytes.size();
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char b = static_cast<unsigned char>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    // Each bad sequence yields one U+FFFD and decoding resumes at the next byte, so stray
    // continuation bytes after it each become U+FFFD as well.
    if (!ok) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    i += len;
    if (cp >= 0x10000) {
      // Example: U+1F600 becomes 0xF600, then the high unit 0xD83D and the low unit 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string EncodeUTF8(std::u16string_view text) {
  // Names and keys are mostly ASCII: those characters are copied narrowed,
  // without the per-character append.
  std::size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  std::string out(ascii, '\0');
  for (std::size_t i = 0; i < ascii; ++i) out[i] = static_cast<char>(text[i]);
  if (ascii == text.size()) return out;
  // A non-ASCII unit takes at most three bytes, and a surrogate pair takes four bytes for its two
  // units, which stays within this reserve.
  out.reserve(text.size() + (text.size() - ascii) * 2);
  for (std::size_t i = ascii; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // An unpaired surrogate is written as U+FFFD, which is the bytes EF BF BD.
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::size_t LastPos(std::string_view sub, std::string_view text) {
  // Returns a 1-based position, with 0 both for no match and for an empty sub. Example: "b" in
  // "abcb" gives 4.
  if (sub.empty()) return 0;
  const std::size_t p = text.rfind(sub);
  return p == std::string_view::npos ? 0 : p + 1;
}

std::string ExtractField(std::string_view text, char separator, int n) {
  for (int i = 0; i < n; ++i) {
    const std::size_t p = text.find(separator);
    if (p == std::string_view::npos) return {};
    text.remove_prefix(p + 1);
  }
  // Field n counts from 0; text with fewer than n separators gives an empty string. Example:
  // "1;2;3" with ';' and 1 gives "2".
  return std::string(text.substr(0, text.find(separator)));
}

bool TextToBool(std::string_view text) {
  // Only "true" is matched without regard to case, and "false" must match exactly. Any other text
  // goes to TextToInt64 with a default of 0 and counts as true when that result is non-zero.
  if (StringEquals(text, "true", false)) return true;
  if (text == "false") return false;
  return TVEConverter::TextToInt64(text, 0) != 0;
}

std::string BoolToText(bool b) { return b ? "true" : "false"; }

namespace {
template <class V>
std::string VecToText(const V& v) {
  std::string s;
  for (int i = 0; i < V::size; ++i) {
    // The components are joined with ';' and no separator follows the last one.
    if (i) s += ';';
    s += TVEConverter::FloatToText(v[i], 8);
  }
  return s;
}
template <class V>
V TextToVec(std::string_view text) {
  V v;
  for (int i = 0; i < V::size; ++i)
    v[i] = NumberToFloat(TVEConverter::TextToFloat(ExtractField(text, ';', i), 0));
  return v;
}
}  // namespace

std::string Vec2ToText(const TGLVectorf2& v) { return VecToText(v); }
std::string Vec3ToText(const TGLVectorf3& v) { return VecToText(v); }
std::string Vec4ToText(const TGLVectorf4& v) { return VecToText(v); }
TGLVectorf2 TextToVec2(std::string_view text) { return TextToVec<TGLVectorf2>(text); }
TGLVectorf3 TextToVec3(std::string_view text) { return TextToVec<TGLVectorf3>(text); }
TGLVectorf4 TextToVec4(std::string_view text) { return TextToVec<TGLVectorf4>(text); }

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // Trims only spaces, tabs, CR and LF. Text made only of these gives an empty string.
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

std::string UnusedName(std::string_view baseName, const std::function<bool(const std::string&)>& taken) {
  std::size_t digits = baseName.size();
  while (digits > 0 && baseName[digits - 1] >= '0' && baseName[digits - 1] <= '9') --digits;
  // Splits off the trailing digits as a counter and tries each next number upward. Example: "Box7"
  // tries "Box8" first, "Box007" also starts at "Box8", and "Box" tries "Box1" first.
  const std::string prefix(baseName.substr(0, digits));
  std::uint64_t counter = 0;
  if (digits < baseName.size()) {
    const std::string_view number = baseName.substr(digits);
    // If the digit run is too long for 64 bits, from_chars reports out of range and leaves counter
    // at 0.
    std::from_chars(number.data(), number.data() + number.size(), counter);
  }
  for (;;) {
    std::string name = prefix + std::to_string(++counter);
    if (!taken(name)) return name;
  }
}

}  // namespace vesk
