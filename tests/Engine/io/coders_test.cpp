/*
 * Tests the stream coders. It covers the ids derived from coder names, the registry's lookups by
 * direction, how the XOR coder uses its parameter, and the zlib decoder and encoder. The zlib
 * coders are checked against zlib itself: Deflated makes reference data with compress2 for the
 * decoder, and the encoder's output is read back with uncompress. Every coder here sits on a
 * TMemoryStream. The decoder tests show that it keeps its own place in the source, and the encoder
 * test calls Finish before the target's bytes are inflated.
 */
#include "Engine/io/VEStreamCoders.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "io_test_util.h"

using namespace vesk;

namespace {

// compressBound gives the worst-case packed size, so compress2 always has room; it then writes the
// real length back into size, and the string is cut to that. level is zlib's level, 0 to 9.
std::string Deflated(const std::string& plain, int level) {
  uLongf size = compressBound(plain.size());
  std::string packed(size, '\0');
  // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                      plain.size(), level),
            Z_OK);
  packed.resize(size);
  return packed;
}

TEST(StreamCoders, IdsHashTheClassNames) {
  struct Case { const char* name; std::uint32_t id; };
  // The last case shows that an empty name hashes to 0.
  const Case cases[] = {{"XOREncoder", 0x8D9E4A94u}, {"ZipDecoder", 0xA7DA464Du}, {"ZipEncoder", 0xA7DA4A95u}, {"", 0u}};
  for (const Case& c : cases) EXPECT_EQ(CoderNameHash(c.name), c.id) << c.name;
  // With the second argument true, the mixed-case name hashes the same as its lowercase spelling
  // without it.
  EXPECT_EQ(CoderNameHash("XOREncoder", true), CoderNameHash("xorencoder"));
  // Each zlib class's id equals the hash of its own name in the table above, so the two directions
  // have different ids.
  EXPECT_EQ(TVEZLibExStreamEncoder::Class().Id(), 0xA7DA4A95u);
  EXPECT_EQ(TVEZLibExStreamDecoder::Class().Id(), 0xA7DA464Du);
  // The XOR pair shares one id, unlike the zlib pair.
  EXPECT_EQ(TVEXORStreamDecoder::Class().Id(), TVEXORStreamEncoder::Class().Id());
}

TEST(StreamCoders, RegistryFindsPairsByTheirOwnDirection) {
  const TVEStreamEncoderLib& lib = TVEStreamEncoderLib::Instance();
  // A decoder lookup never matches an encoder's id, even for the same pair: -1 means not found.
  EXPECT_EQ(lib.IndexOfDecoder(0xA7DA4A95u), -1);  // the zlib encoder's id
  EXPECT_EQ(lib.IndexOfEncoder(0), 0);
  // Ids 0, XOR and zlib sit at indexes 0, 1 and 2, and one index names both directions of a pair.
  EXPECT_EQ(lib.IndexOfDecoder(0x8D9E4A94u), 1);
  EXPECT_EQ(lib.IndexOfDecoder(0xA7DA464Du), 2);
  EXPECT_EQ(lib.GetDecoder(2), &TVEZLibExStreamDecoder::Class());
  // Count() is one past the last index and -1 is before the first; both give nullptr rather than
  // failing.
  EXPECT_EQ(lib.GetEncoder(lib.Count()), nullptr);
  EXPECT_EQ(lib.GetDecoder(-1), nullptr);
}

TEST(StreamCoders, XorUsesTheLowByteOfItsParameter) {
  const std::string stored = "\x01\x02\xF0";
  {
    TMemoryStream source(stored);
    TVEXORStreamDecoder d(source);
    char out[3];
    EXPECT_EQ(d.Read(out, 3), 3);
    // With the default parameter 0, XOR leaves every byte unchanged.
    EXPECT_EQ(std::string(out, 3), stored);  // parameter 0
  }
  TMemoryStream source(stored);
  TVEXORStreamDecoder d(source);
  d.SetParams("511");
  // Text that does not parse leaves the earlier value in place.
  d.SetParams("not a number");  // keeps 511
  EXPECT_EQ(d.GetParams(), "511");
  char out[8] = {'k', 'k', 'k', 'k', 'k', 'k', 'k', 'k'};
  EXPECT_EQ(d.Read(out, 8), 3);
  // The low byte of 511 is 0xFF, so 0x01, 0x02 and 0xF0 become 0xFE, 0xFD and 0x0F. Read returns 3
  // of the 8 asked because the source ends.
  EXPECT_EQ(std::string(out, 4), std::string("\xFE\xFD\x0Fk", 4));  // bytes not read stay untouched

  TMemoryStream target;
  TVEXORStreamEncoder e(target);
  // 255 has the same low byte as 511, so encoding turns the decoded bytes back into the stored
  // ones.
  e.SetParams("255");
  EXPECT_EQ(e.Write("\xFE\xFD\x0F", 3), 3);
  EXPECT_EQ(target.Bytes(), stored);
  EXPECT_EQ(e.Position(), 3);
}

TEST(StreamCoders, ZlibDecoderKeepsItsPlaceWhenTheSourceMoves) {
  const std::string plain = vesk::test::FileBytes(vesk::test::PackFixture("deep.bin"));
  ASSERT_EQ(plain.size(), 300000u);
  const std::string packed = Deflated(plain, 9);
  TMemoryStream source("prefix" + packed);
  // The packed data starts after the 6-byte "prefix", and the decoder starts from the source's
  // current position.
  source.SetPosition(6);
  TVEZLibExStreamDecoder d(source);
  std::string half1(150000, '\0'), half2(150000, '\0');
  ASSERT_EQ(d.Read(half1.data(), 150000), 150000);
  // Were the decoder to read from the source's current position, it would now be fed the prefix
  // bytes and the second half would be wrong.
  source.SetPosition(0);  // someone else moves the source
  ASSERT_EQ(d.Read(half2.data(), 150000), 150000);
  EXPECT_EQ(half1 + half2, plain);
  // Seeking back to 10 works on the decoder, and the next byte read is the plain byte at that
  // offset.
  EXPECT_EQ(d.Seek(10, TSeekOrigin::soBeginning), 10);
  char c;
  d.Read(&c, 1);
  EXPECT_EQ(c, plain[10]);
  // Seeking to the end reports the full decoded length, 300000.
  EXPECT_EQ(d.Seek(0, TSeekOrigin::soEnd), 300000);
}

TEST(StreamCoders, ZlibDecoderGivesTheSameBytesWhateverTheReadSizes) {
  const std::string plain = vesk::test::FileBytes(vesk::test::PackFixture("deep.bin"));
  const std::string packed = Deflated(plain, 6);
  struct Case { std::size_t piece; std::size_t storedBytes; };
  const Case cases[] = {
      {plain.size(), packed.size()},      // whole in one read
      {plain.size() + 100, packed.size()},  // asked for more than there is
      {1, packed.size()},
      {4093, packed.size()},
      {65536, packed.size()},
      {plain.size(), packed.size() / 2},  // the stored bytes end early: what was decoded
      {777, packed.size() / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.piece << " of " << c.storedBytes);
    TMemoryStream source(packed.substr(0, c.storedBytes));
    TVEZLibExStreamDecoder d(source);
    std::string got, piece(c.piece, '\0');
    // Reads until Read returns 0 or less, whatever piece size is asked for.
    for (std::int32_t n; (n = d.Read(piece.data(), static_cast<std::int32_t>(piece.size()))) > 0;)
      got.append(piece.data(), static_cast<std::size_t>(n));
    // With all the stored bytes, the output is the plain text. With half of them, it is a
    // non-empty strict prefix: the decoder hands back what it decoded before the data ran out.
    if (c.storedBytes == packed.size()) {
      EXPECT_EQ(got, plain);
    } else {
      EXPECT_GT(got.size(), 0u);
      EXPECT_LT(got.size(), plain.size());
      EXPECT_EQ(got, plain.substr(0, got.size()));
    }
  }
}

TEST(StreamCoders, ZlibEncoderWritesWhatZlibReads) {
  const std::string plain(50000, 'q');
  TMemoryStream target;
  {
    TVEZLibExStreamEncoder e(target);
    // A seek to the current position is allowed: 0 before writing, 50000 after.
    EXPECT_EQ(e.Seek(0, TSeekOrigin::soBeginning), 0);
    EXPECT_EQ(e.Write(plain.data(), 50000), 50000);
    EXPECT_EQ(e.Seek(0, TSeekOrigin::soCurrent), 50000);
    try {
      // Any seek that would move the position throws EVEException with this message.
      e.Seek(5, TSeekOrigin::soBeginning);
      FAIL();
    } catch (const EVEException& ex) {
      EXPECT_STREQ(ex.what(), "Write stream can not seek");
    }
    e.Finish();
  }
  std::string back(plain.size(), '\0');
  // uncompress takes the room in size and writes back the length it produced.
  uLongf size = back.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &size,
                       reinterpret_cast<const Bytef*>(target.Bytes().data()), target.Bytes().size()),
            Z_OK);
  EXPECT_EQ(back, plain);
}

}  // namespace
