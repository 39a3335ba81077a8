/*
 * Implements the helper's byte format over TStream. Strings are held as UTF-8 in memory and stored
 * as UTF-16LE code units, with an int32 count in front for String and AnsiString and no count for
 * Chars. Fixed-size values are copied as raw memory through WriteBuffer and ReadBuffer. The
 * length-prefixed readers return how many bytes actually arrived and grow their buffer one chunk
 * at a time, so a large stored count does not allocate up front.
 */
#include "Engine/foundation/io/VEStreamHelper.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

// Values are copied as host memory, so the stored layout is little-endian only because compilation
// is refused on other hosts.
static_assert(std::endian::native == std::endian::little, "stream values are little-endian");

// Up to `wanted` bytes, in chunks, so a forged count allocates only what arrives.
// Not clamped by size - position: for a decompressing stream that is the
// compressed size, far below what it still delivers.
std::string ReadUpTo(TStream& s, std::int64_t wanted, std::int32_t& got) {
  // Example: wanted 150000 reads chunks of 65536, 65536 and 18928. If the second read delivers
  // only 1000 bytes, out ends at 66536 bytes and the loop stops.
  std::string out;
  constexpr std::int64_t kChunk = 1 << 16;
  while (static_cast<std::int64_t>(out.size()) < wanted) {
    const std::size_t at = out.size();
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(wanted - static_cast<std::int64_t>(at), kChunk));
    out.resize(at + static_cast<std::size_t>(n));
    const std::int32_t r = s.Read(out.data() + at, n);
    // A negative result counts as zero, which trims the unread tail of the chunk.
    out.resize(at + static_cast<std::size_t>(std::max(r, 0)));
    // Adds onto the caller's running count, which already holds the prefix bytes.
    if (r > 0) got += r;
    if (r < n) break;
  }
  return out;
}

std::string UnitsToUTF8(const std::string& bytes) {
  // An odd trailing byte is dropped: 5 bytes give 2 units.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return EncodeUTF8(units);
}

// Each unit is stored low byte first.
std::string UTF8ToUnits(const std::string& text) {
  const std::u16string units = DecodeUTF8(text);
  std::string bytes(units.size() * 2, '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return bytes;
}

template <class T>
void WriteValue(TStream& s, const T& v) {
  // Writes the object's raw bytes; per the header, a short transfer raises EWriteError.
  s.WriteBuffer(&v, sizeof v);
}

template <class T>
T ReadValue(TStream& s) {
  // Starts value-initialized and is then filled by ReadBuffer, which raises EReadError on a short
  // read.
  T v{};
  s.ReadBuffer(&v, sizeof v);
  return v;
}

}  // namespace

void TVEStreamHelper::WriteVersion(TStream& s, std::uint8_t version) { s.Write(&version, 1); }

std::uint8_t TVEStreamHelper::ReadVersion(TStream& s) {
  std::uint8_t v = 0;
  // Any short read throws, including on an empty stream.
  if (s.Read(&v, 1) != 1) throw EVEException("Could not read stream version");
  return v;
}

void TVEStreamHelper::RaiseVersionError(const std::string& text) {
  throw EVEException(text.empty() ? "Incompatible stream version" : text);
}

void TVEStreamHelper::WriteString(TStream& s, const std::string& text) {
  const std::string units = UTF8ToUnits(text);
  // The count is in UTF-16 units, not bytes or characters: "hé" is 3 UTF-8 bytes and 2 units, so
  // it writes 2 and then 4 bytes.
  const auto count = static_cast<std::int32_t>(units.size() / 2);
  s.Write(&count, 4);
  if (count > 0) s.Write(units.data(), static_cast<std::int32_t>(units.size()));
}

// Returns 0 on an empty stream, 4 when the stored count is zero or negative, and otherwise 4 plus
// the payload bytes that arrived; text is emptied first so a failed read leaves it empty.
std::int32_t TVEStreamHelper::ReadStringTo(TStream& s, std::string& text) {
  text.clear();
  std::int32_t count = 0;
  std::int32_t got = std::max(s.Read(&count, 4), 0);
  if (got < 4 || count <= 0) return got;
  // The 64-bit multiply keeps a count near the int32 maximum from overflowing before the doubling.
  text = UnitsToUTF8(ReadUpTo(s, std::int64_t(count) * 2, got));
  return got;
}

// No count is written, so the reader must know the unit count from elsewhere.
void TVEStreamHelper::WriteChars(TStream& s, const std::string& text) {
  const std::string units = UTF8ToUnits(text);
  if (!units.empty()) s.Write(units.data(), static_cast<std::int32_t>(units.size()));
}

// count is in units, so 3 reads up to 6 bytes; zero or negative reads nothing and leaves text
// empty.
void TVEStreamHelper::ReadChars(TStream& s, std::int32_t count, std::string& text) {
  text.clear();
  if (count <= 0) return;
  std::int32_t got = 0;
  text = UnitsToUTF8(ReadUpTo(s, std::int64_t(count) * 2, got));
}

// The bytes are stored as they are, with no conversion, and the count is in bytes.
void TVEStreamHelper::WriteAnsiString(TStream& s, const std::string& bytes) {
  const auto count = static_cast<std::int32_t>(bytes.size());
  s.Write(&count, 4);
  if (count > 0) s.Write(bytes.data(), count);
}

std::int32_t TVEStreamHelper::ReadAnsiStringTo(TStream& s, std::string& bytes) {
  bytes.clear();
  std::int32_t count = 0;
  std::int32_t got = std::max(s.Read(&count, 4), 0);
  if (got < 4 || count <= 0) return got;
  // The count is in bytes here, not doubled as in ReadStringTo.
  bytes = ReadUpTo(s, count, got);
  return got;
}

// Each of these goes through WriteValue or ReadValue and so is all or nothing.
void TVEStreamHelper::WriteByte(TStream& s, std::uint8_t v) { WriteValue(s, v); }
std::uint8_t TVEStreamHelper::ReadByte(TStream& s) { return ReadValue<std::uint8_t>(s); }
void TVEStreamHelper::WriteInteger(TStream& s, std::int32_t v) { WriteValue(s, v); }
std::int32_t TVEStreamHelper::ReadInteger(TStream& s) { return ReadValue<std::int32_t>(s); }
void TVEStreamHelper::WriteCardinal(TStream& s, std::uint32_t v) { WriteValue(s, v); }
std::uint32_t TVEStreamHelper::ReadCardinal(TStream& s) { return ReadValue<std::uint32_t>(s); }
void TVEStreamHelper::WriteSingle(TStream& s, float v) { WriteValue(s, v); }
float TVEStreamHelper::ReadSingle(TStream& s) { return ReadValue<float>(s); }
void TVEStreamHelper::WriteVec2(TStream& s, const TGLVectorf2& v) { WriteValue(s, v); }
TGLVectorf2 TVEStreamHelper::ReadVec2(TStream& s) { return ReadValue<TGLVectorf2>(s); }
void TVEStreamHelper::WriteVec3(TStream& s, const TGLVectorf3& v) { WriteValue(s, v); }
TGLVectorf3 TVEStreamHelper::ReadVec3(TStream& s) { return ReadValue<TGLVectorf3>(s); }
void TVEStreamHelper::WriteVec4(TStream& s, const TGLVectorf4& v) { WriteValue(s, v); }
TGLVectorf4 TVEStreamHelper::ReadVec4(TStream& s) { return ReadValue<TGLVectorf4>(s); }
void TVEStreamHelper::WriteMatrix4(TStream& s, const TGLMatrixf4& m) { WriteValue(s, m); }
TGLMatrixf4 TVEStreamHelper::ReadMatrix4(TStream& s) { return ReadValue<TGLMatrixf4>(s); }

}  // namespace vesk
