/*
 * Converts between Windows-1252 bytes and UTF-8 through a 32-entry table for bytes 0x80..0x9F,
 * while every other byte is its own code point. AnsiToUtf8 maps each byte and appends it as UTF-8.
 * Utf8ToAnsi decodes each sequence by hand, rejects malformed, truncated or overlong ones, and
 * reverses the table lookup.
 */
#include "platform/codepage.h"

#include <array>
#include <cstdint>

#include "text_util.h"

namespace platform {
namespace {

// 0x80..0x9F of Windows-1252. The undefined bytes 0x81, 0x8D, 0x8F, 0x90 and
// 0x9D keep the C1 control of the same value, so every byte round-trips.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t ByteToCodePoint(unsigned char b) {
  // Only 0x80..0x9F go through the table, indexed by b - 0x80.
  if (b >= 0x80 && b < 0xA0) return kHighControls[b - 0x80];
  return b;
}

std::optional<unsigned char> CodePointToByte(char32_t cp) {
  // Other code points are found by a linear search of the 32 entries, or give nullopt.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  for (std::size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == cp) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (unsigned char b : ansi) detail::AppendUtf8(out, ByteToCodePoint(b));
  return out;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    std::size_t len;
    if (b0 < 0x80) {
      cp = b0;
      len = 1;
    } else if ((b0 & 0xE0) == 0xC0) {
      cp = b0 & 0x1F;
      len = 2;
    } else if ((b0 & 0xF0) == 0xE0) {
      cp = b0 & 0x0F;
      len = 3;
    } else if ((b0 & 0xF8) == 0xF0) {
      cp = b0 & 0x07;
      len = 4;
    } else {
      return std::nullopt;
    }
    // A lead byte whose sequence runs past the end is truncated input.
    if (i + len > utf8.size()) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which then maps to byte 0xE9.
      cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms would smuggle ASCII (an encoded '/' or '\n') past
    // checks made on the UTF-8 text.
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // For example, C0 AF decodes to 0x2F, below kShortest[2] = 0x80, so it is refused.
    if (cp < kShortest[len]) return std::nullopt;
    const auto byte = CodePointToByte(cp);
    if (!byte) return std::nullopt;
    out.push_back(static_cast<char>(*byte));
    i += len;
  }
  return out;
}

}  // namespace platform
