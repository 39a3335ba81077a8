/*
 * Tests for the GUID helpers: parsing and printing the braced text form, hashing and equality,
 * stream I/O through any type with Read and Write, and creating and clearing ids. Parsing takes
 * hex in either case, while printing uses upper case. Malformed text leaves the zero id, whatever
 * the output held before.
 */
#include "Engine/foundation/util/VEUniqueId.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace vesk;

namespace {

// The least a stream needs: Read and Write over a byte string.
struct ByteStream {
  std::string bytes;
  std::size_t pos = 0;
  void Write(const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); }
  // Returns fewer bytes than asked once the string runs out, as a stream read would.
  std::size_t Read(void* p, std::size_t n) {
    n = std::min(n, bytes.size() - pos);
    std::memcpy(p, bytes.data() + pos, n);
    pos += n;
    return n;
  }
};

constexpr const char* kText = "{6B29FC40-CA47-101B-B31D-00DD010662DA}";

TEST(UniqueId, TextFormFieldsAndHash) {
  TGUID id;
  VEUniqueID::FromString(kText, id);
  EXPECT_EQ(id.D1, 0x6B29FC40u);
  EXPECT_EQ(id.D2, 0xCA47);
  EXPECT_EQ(id.D3, 0x101B);
  EXPECT_EQ(id.D4[0], 0xB3);
  EXPECT_EQ(id.D4[7], 0xDA);
  // ToString prints upper-case hex inside braces and gives back the text exactly.
  EXPECT_EQ(VEUniqueID::ToString(id), kText);
  EXPECT_EQ(VEUniqueID::Hash(id), 0xA16EEC81u);
  TGUID lower;
  VEUniqueID::FromString("{6b29fc40-ca47-101b-b31d-00dd010662da}", lower);
  // Parsing lower-case hex yields the same id.
  EXPECT_TRUE(VEUniqueID::Equal(id, lower));
}

TEST(UniqueId, MalformedTextGivesTheZeroId) {
  const TGUID zero{};
  for (const char* bad : {"", "not a guid", "6B29FC40-CA47-101B-B31D-00DD010662DA",
                          "{6B29FC40-CA47-101B-B31D-00DD010662D}", "{6B29FC40-CA47-101B-B31D-00DD010662DAX",
                          "{6B29FC40xCA47-101B-B31D-00DD010662DA}", "{6B29FC4G-CA47-101B-B31D-00DD010662DA}"}) {
    TGUID id;
    // Loading a valid id first proves that a bad parse clears the output rather than leaving the
    // old value.
    VEUniqueID::FromString(kText, id);
    VEUniqueID::FromString(bad, id);
    EXPECT_TRUE(VEUniqueID::Equal(id, zero)) << bad;
  }
}

TEST(UniqueId, StreamBytesUseThePlatformLayout) {
  TGUID id;
  VEUniqueID::FromString(kText, id);
  ByteStream s;
  VEUniqueID::WriteToStream(id, s);
  EXPECT_EQ(s.bytes, std::string("\x40\xFC\x29\x6B\x47\xCA\x1B\x10\xB3\x1D\x00\xDD\x01\x06\x62\xDA", 16));
  TGUID back;
  VEUniqueID::ReadFromStream(s, back);
  EXPECT_TRUE(VEUniqueID::Equal(back, id));
}

TEST(UniqueId, NewIdsAreDistinctVersion4AndRoundTripAsText) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    TGUID id;
    VEUniqueID::CreateNew(id);
    const std::string text = VEUniqueID::ToString(id);
    EXPECT_EQ(text[15], '4') << text;  // random-based identifiers
    TGUID back;
    VEUniqueID::FromString(text, back);
    EXPECT_TRUE(VEUniqueID::Equal(back, id));
    seen.insert(text);
  }
  // Fifty new ids give fifty distinct strings.
  EXPECT_EQ(seen.size(), 50u);
  TGUID id;
  VEUniqueID::CreateNew(id);
  VEUniqueID::Clear(id);
  EXPECT_EQ(VEUniqueID::ToString(id), "{00000000-0000-0000-0000-000000000000}");
}

}  // namespace
