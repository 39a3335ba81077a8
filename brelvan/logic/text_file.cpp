/*
 * Turns a text file's bytes into UTF-8 and turns lines back into ANSI bytes. DetectTextEncoding
 * picks the form from the leading byte-order mark alone. DecodeTextFile strips the mark and
 * decodes the rest. When the marked body does not decode (invalid UTF-8, odd-length or broken
 * UTF-16), it falls back to the ANSI code page. EncodeAnsiLines goes the other way, line by line.
 */
#include "logic/text_file.h"

#include "platform/codepage.h"

namespace brelvan {
namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// Encodes one code point in 1 to 4 bytes by its range; for example, U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Returns nullopt for an odd byte count, a lone low surrogate, or a high surrogate that is not
// followed by a low one.
std::optional<std::string> DecodeUtf16(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size());
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp < 0xDC00) {
      // A full second unit must follow the high surrogate, so index i + 3 has to lie inside the
      // bytes.
      if (i + 3 >= bytes.size()) return std::nullopt;
      const char32_t low = unit(i + 2);
      if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
      // For example, 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (cp >= 0xDC00 && cp < 0xE000) {
      return std::nullopt;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte sets the sequence length; a continuation byte (10xxxxxx) in lead position
    // gives 0 and fails.
    std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

}  // namespace

TTextEncoding DetectTextEncoding(std::string_view bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) return TTextEncoding::Utf8Bom;
  if (StartsWith(bytes, "\xFF\xFE")) return TTextEncoding::Utf16LeBom;
  if (StartsWith(bytes, "\xFE\xFF")) return TTextEncoding::Utf16BeBom;
  return TTextEncoding::Ansi;
}

std::string DecodeTextFile(std::string_view bytes) {
  switch (DetectTextEncoding(bytes)) {
    case TTextEncoding::Utf8Bom: {
      const auto body = bytes.substr(3);
      if (IsValidUtf8(body)) return std::string(body);
      return platform::AnsiToUtf8(body);
    }
    case TTextEncoding::Utf16LeBom:
    case TTextEncoding::Utf16BeBom: {
      const bool be = DetectTextEncoding(bytes) == TTextEncoding::Utf16BeBom;
      if (auto text = DecodeUtf16(bytes.substr(2), be)) return *text;
      // The fallback decodes all the bytes, mark included, so the text keeps the two mark bytes as
      // characters.
      return platform::AnsiToUtf8(bytes);
    }
    case TTextEncoding::Ansi:
      break;
  }
  return platform::AnsiToUtf8(bytes);
}

// *badLine is 1-based. Every line, the last one too, ends with CR LF.
std::optional<std::string> EncodeAnsiLines(const TLineList& lines, std::size_t* badLine) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto ansi = platform::Utf8ToAnsi(lines[i]);
    if (!ansi) {
      if (badLine) *badLine = i + 1;
      return std::nullopt;
    }
    out += *ansi;
    out += "\r\n";
  }
  return out;
}

}  // namespace brelvan
