/*
 * Implements the script machine's name hashing, its case-insensitive name comparison, conversion
 * between the ANSI code page and UTF-16, and the length-prefixed string format of its streams.
 * Case mapping works on one UTF-16 code unit at a time through a single locale made on first use.
 * QelLowerCase, the hashes and SameName all share that mapping, so two names that SameName matches
 * also hash alike. Every stream string carries a little-endian int32 count before its data, and
 * every reader fetches the data through ReadUpTo.
 */
#include "Engine/qel/QelBaseTypes.h"

#include <locale.h>
#include <wctype.h>

#include <bit>

#include "Engine/foundation/util/VEStrings.h"
#include "platform/codepage.h"

namespace vesk {

// Deletes the attached object only when it is owned; any exception from that delete is caught here
// so that it does not leave this destructor.
TQelObject::~TQelObject() noexcept(false) {
  if (OwnsAttached && AttachedObject) {
    try {
      delete AttachedObject;
    } catch (...) {
    }
  }
}

namespace {

// One process-wide UTF-8 locale for case mapping, independent of the locale
// the program happens to run in.
locale_t CaseLocale() {
  // The static initialiser runs once, and C++ makes that thread-safe. When the C.UTF-8 locale is
  // missing, newlocale gives a null locale, and LowerUnit then leaves every non-ASCII unit
  // unchanged.
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

// ASCII is lowered without the locale. Surrogate halves pass unchanged, and a mapping that lands
// outside the basic plane is refused, so one unit always maps to exactly one unit.
char16_t LowerUnit(char16_t c, locale_t loc) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  if (!loc) return c;
  const auto lower = towlower_l(static_cast<wint_t>(c), loc);
  return lower <= 0xFFFF ? static_cast<char16_t>(lower) : c;
}

// Example: "ab" gives h = rotl(0,7)+97 = 97, then rotl(97,7)+98 = 12416+98 = 12514, with a sum of
// 97+98 = 195. Unsigned arithmetic wraps, so long names simply overflow.
std::uint32_t HashRaw(std::u16string_view text, std::uint8_t* sum) {
  std::uint32_t h = 0;
  std::uint32_t s = 0;
  for (char16_t c : text) {
    h = std::rotl(h, 7) + c;
    s += c;
  }
  if (sum) *sum = static_cast<std::uint8_t>(s);
  return h;
}

bool HasBlank(std::u16string_view text) { return text.find(u' ') != std::u16string_view::npos; }

}  // namespace

// The output has the same length as the input, since LowerUnit maps each unit to one unit.
std::u16string QelLowerCase(std::u16string_view text) {
  std::u16string out(text);
  const locale_t loc = CaseLocale();
  for (char16_t& c : out) c = LowerUnit(c, loc);
  return out;
}

// With lowerCase the lowered copy is hashed, so names that differ only in case share a hash.
std::uint32_t MakeNameHash(std::u16string_view text, bool lowerCase) {
  if (lowerCase) return HashRaw(QelLowerCase(text), nullptr);
  return HashRaw(text, nullptr);
}

std::uint32_t MakeNameHashAndSum(std::u16string_view text, std::uint8_t& sum, bool lowerCase) {
  if (lowerCase) return HashRaw(QelLowerCase(text), &sum);
  return HashRaw(text, &sum);
}

// Equal units skip the locale. Texts of unequal length never match, which fits the
// one-unit-to-one-unit lowering.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  const locale_t loc = CaseLocale();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && LowerUnit(a[i], loc) != LowerUnit(b[i], loc)) return false;
  return true;
}

// Splits at the last dot. With no dot, the whole text is the last name and the result is true even
// for blanks or empty text. With a dot, an empty qualifier, as in ".x", is still accepted.
bool SplitQualifiedName(std::u16string_view text, std::u16string& qualifier, std::u16string& lastName) {
  const auto dot = text.rfind(u'.');
  if (dot == std::u16string_view::npos) {
    qualifier.clear();
    lastName = std::u16string(text);
    return true;
  }
  qualifier = std::u16string(text.substr(0, dot));
  lastName = std::u16string(text.substr(dot + 1));
  return !HasBlank(qualifier) && !HasBlank(lastName) && !lastName.empty();
}

std::u16string AnsiToUnicode(std::string_view ansi) { return DecodeUTF8(platform::AnsiToUtf8(ansi)); }

// Units below 0x80 are copied as bytes. Every other unit goes through UTF-8 to the platform code
// page and becomes '?' unless it comes back as exactly one byte.
std::string UnicodeToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // A valid surrogate pair is consumed whole and gives a single '?', not two.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;  // no character beyond the basic plane is in the code page
      out += '?';
      continue;
    }
    const auto ansi = platform::Utf8ToAnsi(EncodeUTF8(std::u16string_view(&c, 1)));
    out += ansi && ansi->size() == 1 ? (*ansi)[0] : '?';
  }
  return out;
}

namespace {

// The int32 length of a string; nullopt when the stream ends inside it.
bool ReadLength(TStream& s, std::int32_t& length) {
  unsigned char b[4];
  if (s.Read(b, 4) != 4) return false;
  length = static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                     std::uint32_t(b[3]) << 24);
  return true;
}

// Reads up to count bytes in slices, so a huge length in a short stream never
// sizes more memory than the bytes that arrive.
std::string ReadUpTo(TStream& s, std::int64_t count, bool* complete) {
  // A read that returns less than was asked is taken as the end of the stream, so no further read
  // is tried. complete is true only when count reaches zero.
  std::string out;
  char buffer[4096];
  while (count > 0) {
    const auto want = static_cast<std::int32_t>(std::min<std::int64_t>(count, sizeof buffer));
    const std::int32_t got = s.Read(buffer, want);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
    count -= got;
    if (got < want) break;
  }
  if (complete) *complete = count <= 0;
  return out;
}

// Bytes pair up low byte first: 0x41 followed by 0x00 gives u'A'.
std::u16string UnitsOf(const std::string& bytes) {
  // A trailing odd byte is no whole code unit and is dropped.
  std::u16string out(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return out;
}

// The int32 length; false (and not complete) when the stream ends inside it.
bool ReadLengthOf(TStream& s, std::int32_t& length, bool* complete) {
  // complete is first set from the length read alone; ReadUpTo overwrites it only when data are
  // requested.
  const bool ok = ReadLength(s, length);
  if (complete) *complete = ok;
  return ok;
}

}  // namespace

// The count is widened to int64 before doubling, so a count of 0x7FFFFFFF asks for 4294967294
// bytes instead of overflowing. A zero or negative count returns empty text with complete still
// true, since the length itself arrived.
std::u16string TQelStreamHelper::ReadString(TStream& s, bool* complete) {
  std::int32_t length = 0;
  if (!ReadLengthOf(s, length, complete) || length <= 0) return {};
  return UnitsOf(ReadUpTo(s, std::int64_t{length} * 2, complete));
}

std::string TQelStreamHelper::ReadAnsiString(TStream& s, bool* complete) {
  std::int32_t length = 0;
  if (!ReadLengthOf(s, length, complete) || length <= 0) return {};
  return ReadUpTo(s, length, complete);
}

// Only a zero count returns before the encoding check. So an empty text is accepted with any
// encoding, while a negative count with a bad encoding still throws.
std::u16string TQelStreamHelper::ReadEncodedString(TStream& s, std::uint8_t encoding, bool* complete) {
  std::int32_t length = 0;
  if (!ReadLengthOf(s, length, complete) || length == 0) return {};
  if (encoding > 1) throw EQelInvalidDataStream("Unsupported encoding selected");
  if (length < 0) return {};
  if (encoding == 0) return AnsiToUnicode(ReadUpTo(s, length, complete));
  return UnitsOf(ReadUpTo(s, std::int64_t{length} * 2, complete));
}

// Writes the format ReadString reads: the unit count as four little-endian bytes, then each unit
// low byte first. An empty text writes only the count.
void TQelStreamHelper::WriteString(TStream& s, std::u16string_view text) {
  const auto length = static_cast<std::int32_t>(text.size());
  unsigned char b[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
  s.WriteBuffer(b, 4);
  if (length == 0) return;
  std::string bytes(text.size() * 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  s.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

std::u16string TQelScriptEngineInfo::Name() { return u"Ondrel"; }
std::u16string TQelScriptEngineInfo::Author() { return u"The Vesk engine team"; }
std::u16string TQelScriptEngineInfo::Version() {
  const std::string v = std::to_string(VersionMajor()) + "." + std::to_string(VersionMinor()) + "." +
                        std::to_string(VersionRelease()) + "." + std::to_string(VersionBuild());
  return DecodeUTF8(v);
}
// 21 June 2014.
double TQelScriptEngineInfo::BuildDate() { return 41811.0; }
std::u16string TQelScriptEngineInfo::Copyright() { return u"Copyright (c) the Vesk engine team. All rights reserved."; }

}  // namespace vesk
