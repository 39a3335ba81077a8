/*
 * Checks TVEStreamHelper's binary layouts byte by byte: length-prefixed UTF-16 and single-byte
 * strings, raw characters, little-endian numbers, vectors, matrices, GUIDs and version bytes. It
 * also checks reading back from short, forged and compressed input. Hex turns bytes into a spaced
 * dump so the expected layouts can be written as hex.
 */
#include "Engine/foundation/io/VEStreamHelper.h"

#include <gtest/gtest.h>

#include <string>

#include "Engine/foundation/util/VEUniqueId.h"

using namespace vesk;

namespace {

// Each byte becomes two upper-case hex digits, high nibble first, with one space between bytes;
// 0xAB gives "AB".
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(StreamValues, StringEncodings) {
  struct Case { void (*write)(TStream&, const std::string&); std::string text; const char* hex; };
  // WriteString writes a 4-byte little-endian count of UTF-16 units, then the units. The two-byte
  // UTF-8 sequence becomes one unit and the four-byte one a surrogate pair, so the count is 3.
  // WriteAnsiString counts bytes, and WriteChars writes no count.
  const Case cases[] = {
      {&TVEStreamHelper::WriteString, "abc", "03 00 00 00 61 00 62 00 63 00"},
      {&TVEStreamHelper::WriteString, "", "00 00 00 00"},
      {&TVEStreamHelper::WriteString, "\xC3\xBC\xF0\x9F\x98\x80", "03 00 00 00 FC 00 3D D8 00 DE"},  // surrogate pair
      {&TVEStreamHelper::WriteAnsiString, "abc", "03 00 00 00 61 62 63"},
      {&TVEStreamHelper::WriteAnsiString, "", "00 00 00 00"},
      {&TVEStreamHelper::WriteChars, "ab", "61 00 62 00"},
  };
  for (const Case& c : cases) {
    TMemoryStream s;
    c.write(s, c.text);
    EXPECT_EQ(Hex(s.Bytes()), c.hex) << c.text;
  }
  TMemoryStream s;
  TVEStreamHelper::WriteString(s, "Z\xC3\xBCrich");
  // A NUL and a 0xFF byte survive, so the length comes from the count and not from a terminator.
  TVEStreamHelper::WriteAnsiString(s, std::string("\x00\xFF", 2));
  TVEStreamHelper::WriteChars(s, "xy");
  s.SetPosition(0);
  std::string text;
  // The return is the number of bytes consumed: a 4-byte count plus 6 UTF-16 units of 2 bytes
  // each.
  EXPECT_EQ(TVEStreamHelper::ReadStringTo(s, text), 4 + 12);
  EXPECT_EQ(text, "Z\xC3\xBCrich");
  TVEStreamHelper::ReadAnsiString(s, text);
  EXPECT_EQ(text, std::string("\x00\xFF", 2));
  TVEStreamHelper::ReadChars(s, 2, text);
  EXPECT_EQ(text, "xy");
}

TEST(StreamValues, ShortAndForgedStringsReadWhatIsThere) {
  std::string text = "old";
  TMemoryStream two(std::string("\x03\x00", 2));
  // Only two of the four count bytes are there: both are consumed, and the old text is cleared.
  EXPECT_EQ(TVEStreamHelper::ReadStringTo(two, text), 2);
  EXPECT_EQ(text, "");
  // A count of two billion characters over four bytes: two characters, no huge buffer.
  TMemoryStream forged(std::string("\xFF\xFF\xFF\x7F" "a\0b\0", 8));
  // The count claims 0x7FFFFFFF characters, but reading stops at the four bytes present.
  EXPECT_EQ(TVEStreamHelper::ReadStringTo(forged, text), 8);
  EXPECT_EQ(text, "ab");
  TMemoryStream forgedAnsi(std::string("\xFF\xFF\xFF\x7F" "abc", 7));
  EXPECT_EQ(TVEStreamHelper::ReadAnsiStringTo(forgedAnsi, text), 7);
  EXPECT_EQ(text, "abc");
  TMemoryStream negative(std::string("\xFE\xFF\xFF\xFF" "abc", 7));
  // FE FF FF FF reads as -2, which gives an empty string; only the 4 count bytes are consumed.
  EXPECT_EQ(TVEStreamHelper::ReadStringTo(negative, text), 4);
  EXPECT_EQ(text, "");
}

TEST(StreamValues, StringsSurviveACompressionAdapter) {
  // The adapter's size is that of its compressed inner stream, far below what
  // it decodes: a string read through it must still come back whole.
  const std::string text(5000, 'a'), bytes(3000, 'b');
  auto packed = std::make_unique<TMemoryStream>();
  TMemoryStream* packedRaw = packed.get();
  std::string compressed;
  {
    // Mode 1 deflates into the inner stream, and mode 0 below inflates from it.
    TVECompressStreamAdapter deflate(std::move(packed), 1);
    TVEStreamHelper::WriteVersion(deflate, 2);
    TVEStreamHelper::WriteString(deflate, text);
    TVEStreamHelper::WriteAnsiString(deflate, bytes);
    TVEStreamHelper::WriteChars(deflate, text);
    deflate.Finish();
    compressed = packedRaw->Bytes();
  }
  ASSERT_LT(compressed.size(), 1000u);
  TVECompressStreamAdapter inflate(std::make_unique<TMemoryStream>(compressed), 0);
  EXPECT_EQ(TVEStreamHelper::ReadVersion(inflate), 2);
  std::string back;
  // 4 count bytes plus 5000 characters of 2 bytes each.
  EXPECT_EQ(TVEStreamHelper::ReadStringTo(inflate, back), 4 + 10000);
  EXPECT_EQ(back, text);
  EXPECT_EQ(TVEStreamHelper::ReadAnsiStringTo(inflate, back), 4 + 3000);
  EXPECT_EQ(back, bytes);
  TVEStreamHelper::ReadChars(inflate, 5000, back);
  EXPECT_EQ(back, text);
}

TEST(StreamValues, VersionsAcceptedOrRefused) {
  auto readObject = [](TStream& s) {
    const std::uint8_t v = TVEStreamHelper::ReadVersion(s);
    // The lambda accepts versions 1 to 3, so the 4 written second is refused.
    if (v < 1 || v > 3) TVEStreamHelper::RaiseVersionError();
    return v;
  };
  TMemoryStream s;
  TVEStreamHelper::WriteVersion(s, 3);
  TVEStreamHelper::WriteVersion(s, 4);
  s.SetPosition(0);
  EXPECT_EQ(readObject(s), 3);
  try {
    readObject(s);
    FAIL();
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "Incompatible stream version");
  }
  try {
    // With no byte left the message differs from the refused-version one.
    readObject(s);  // nothing left
    FAIL();
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "Could not read stream version");
  }
  EXPECT_THROW(TVEStreamHelper::RaiseVersionError("mine"), EVEException);
}

TEST(StreamValues, NumbersVectorsAndMatricesAreAllOrNothing) {
  TMemoryStream s;
  TVEStreamHelper::WriteByte(s, 0xAB);
  TVEStreamHelper::WriteInteger(s, -2);
  TVEStreamHelper::WriteCardinal(s, 0xDEADBEEF);
  TVEStreamHelper::WriteSingle(s, 1.5f);
  TVEStreamHelper::WriteVec2(s, {1, 2});
  TVEStreamHelper::WriteVec3(s, {3, 4, 5});
  TVEStreamHelper::WriteVec4(s, {6, 7, 8, 9});
  TGLMatrixf4 m;
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i) - 0.25f;
  TVEStreamHelper::WriteMatrix4(s, m);
  // 1 + 4 + 4 + 4 bytes for the scalars, 2, 3 and 4 floats of 4 bytes for the vectors, and 16
  // floats for the matrix: 113 in all.
  EXPECT_EQ(s.GetSize(), 1 + 4 + 4 + 4 + 8 + 12 + 16 + 64);
  // Little-endian: -2 is FE FF FF FF, 0xDEADBEEF is EF BE AD DE and 1.5f, which is 0x3FC00000, is
  // 00 00 C0 3F.
  EXPECT_EQ(Hex(s.Bytes().substr(0, 13)), "AB FE FF FF FF EF BE AD DE 00 00 C0 3F");
  s.SetPosition(0);
  EXPECT_EQ(TVEStreamHelper::ReadByte(s), 0xAB);
  EXPECT_EQ(TVEStreamHelper::ReadInteger(s), -2);
  EXPECT_EQ(TVEStreamHelper::ReadCardinal(s), 0xDEADBEEFu);
  EXPECT_EQ(TVEStreamHelper::ReadSingle(s), 1.5f);
  EXPECT_EQ(TVEStreamHelper::ReadVec2(s).y, 2.0f);
  EXPECT_EQ(TVEStreamHelper::ReadVec3(s).z, 5.0f);
  EXPECT_EQ(TVEStreamHelper::ReadVec4(s).w, 9.0f);
  const TGLMatrixf4 back = TVEStreamHelper::ReadMatrix4(s);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], m[i]);
  // A read past the end raises EReadError; so does a 4-byte integer from only three bytes.
  EXPECT_THROW(TVEStreamHelper::ReadByte(s), EReadError);
  TMemoryStream three(std::string("abc"));
  EXPECT_THROW(TVEStreamHelper::ReadInteger(three), EReadError);
}

TEST(StreamValues, GuidHelpersRunOnEngineStreams) {
  TGUID id;
  VEUniqueID::FromString("{01234567-89AB-CDEF-0123-456789ABCDEF}", id);
  TMemoryStream s;
  VEUniqueID::WriteToStream(id, s);
  // The first three fields are written little-endian in 4, 2 and 2 bytes; the last 8 bytes keep
  // their order.
  EXPECT_EQ(Hex(s.Bytes()), "67 45 23 01 AB 89 EF CD 01 23 45 67 89 AB CD EF");
  s.SetPosition(0);
  TGUID back;
  VEUniqueID::ReadFromStream(s, back);
  EXPECT_TRUE(VEUniqueID::Equal(id, back));
}

}  // namespace
