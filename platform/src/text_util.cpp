/*
 * Implements the platform text helpers: case folding of UTF-8 names, blank trimming, splitting and
 * UTF-8 encoding. FoldCase walks the bytes, folding ASCII directly and decoding two-byte sequences
 * so that FoldCodePoint can lower Latin-1, Latin Extended-A, Greek and Cyrillic capitals. All
 * other bytes are copied unchanged.
 */
#include "text_util.h"

#include <cstdint>

namespace platform::detail {
namespace {

// Lowers by range arithmetic: Latin-1, Greek and the main Cyrillic capitals sit 0x20 below their
// small forms, and Latin Extended-A pairs differ in the lowest bit, e.g. U+0100 gives U+0101 and
// U+0139 gives U+013A.
char32_t FoldCodePoint(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c < 0x80) return c;
  // U+00D7, the multiplication sign, is not a letter and is skipped.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;           // Latin-1
  if (c >= 0x100 && c <= 0x137 && c != 0x130) return c | 1;               // Latin Extended-A, pairs
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return c | 1;
  // U+0178 pairs with U+00FF, outside its own block.
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
  // U+03A2 is an unassigned gap among the Greek capitals.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;           // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;                         // Cyrillic
  // These capitals lie 0x50 below their small forms, e.g. U+0401 gives U+0451.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

// Decodes a two- or three-byte sequence at `i`; 0 when there is none (the
// folded ranges all lie below U+0800, so longer sequences are copied).
std::size_t DecodeShort(std::string_view s, std::size_t i, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // b0 >= 0xC2 rejects overlong forms of ASCII. A missing or wrong continuation byte returns 0, so
  // the lead byte is copied alone.
  if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2 && i + 1 < s.size()) {
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if ((b1 & 0xC0) != 0x80) return 0;
    // For example, C3 84 gives 0xC4, which FoldCodePoint turns into 0xE4.
    c = (char32_t(b0 & 0x1F) << 6) | (b1 & 0x3F);
    return 2;
  }
  return 0;
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(FoldCodePoint(b)));
      ++i;
      continue;
    }
    char32_t c = 0;
    if (const std::size_t len = DecodeShort(text, i, c)) {
      AppendUtf8(out, FoldCodePoint(c));
      i += len;
    } else {
      // Stray bytes and every byte of a longer sequence are copied one at a time; continuation
      // bytes take this path too, because they are never two-byte leads.
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Two strings match when they fold to the same bytes.
  return FoldCase(a) == FoldCase(b);
}

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // All-blank text gives an empty view.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::vector<std::string_view> SplitNonEmpty(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t p = 0;
  // p can equal the size after a trailing separator, and the empty piece found there is dropped,
  // so "a\b\" gives {"a", "b"}.
  while (p <= text.size()) {
    const auto next = text.find_first_of(separators, p);
    const auto part = text.substr(p, next == std::string_view::npos ? std::string_view::npos : next - p);
    if (!part.empty()) parts.push_back(part);
    if (next == std::string_view::npos) break;
    p = next + 1;
  }
  return parts;
}

// Picks 1 to 4 bytes by the size of the code point, e.g. U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace platform::detail
