/*
 * Checks the engine's stream coders against zlib itself: the hashed class ids, the registry that
 * looks coders up by id, the XOR coder's parameter, and the zlib decoder and encoder. The zlib
 * cases cover varied read sizes, truncated input, wrong checksums and reuse of per-thread inflate
 * state. Deflated makes reference zlib data with compress2, and RandomBytes makes reproducible
 * noise. Both are fed to the coders through a TMemoryStream, used as source or target. The
 * deep.bin fixture is read through the shared helpers, so it must exist under the fixture build
 * folder.
 */
#include "Engine/foundation/io/VEStreamCoders.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "Engine/foundation/io/VEZLibStreams.h"
#include "io_test_util.h"

using namespace vesk;
using vesk::test::ReadAll;

namespace {

// Compresses in one call into a buffer of compressBound bytes, zlib's worst case for that input
// size. A non-Z_OK result is recorded as a test failure, but the buffer is still returned.
std::string Deflated(const std::string& plain, int level) {
  uLongf size = compressBound(plain.size());
  std::string packed(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                      plain.size(), level),
            Z_OK);
  // compress2 has replaced size with the number of bytes it wrote, so the string is trimmed to
  // exactly the zlib stream.
  packed.resize(size);
  return packed;
}

TEST(StreamCoders, IdsHashTheClassNames) {
  struct Case { const char* name; std::uint32_t id; };
  // Each name is paired with the id its class is expected to carry; the empty name must hash to
  // zero.
  const Case cases[] = {{"XOREncoder", 0x8D9E4A94u}, {"ZipDecoder", 0xA7DA464Du}, {"ZipEncoder", 0xA7DA4A95u}, {"", 0u}};
  for (const Case& c : cases) EXPECT_EQ(CoderNameHash(c.name), c.id) << c.name;
  // With the second argument set, the mixed-case name hashes as its lower-case spelling does
  // without it.
  EXPECT_EQ(CoderNameHash("XOREncoder", true), CoderNameHash("xorencoder"));
  EXPECT_EQ(TVEZLibExStreamEncoder::Class().Id(), 0xA7DA4A95u);
  EXPECT_EQ(TVEZLibExStreamDecoder::Class().Id(), 0xA7DA464Du);
  // The two XOR directions share one id, while the zlib encoder and decoder each have their own.
  EXPECT_EQ(TVEXORStreamDecoder::Class().Id(), TVEXORStreamEncoder::Class().Id());
}

TEST(StreamCoders, RegistryFindsPairsByTheirOwnDirection) {
  const TVEStreamEncoderLib& lib = TVEStreamEncoderLib::Instance();
  // The encoder's id is looked up among the decoders and is not found, so each direction searches
  // only its own list.
  EXPECT_EQ(lib.IndexOfDecoder(0xA7DA4A95u), -1);  // the zlib encoder's id
  EXPECT_EQ(lib.IndexOfEncoder(0), 0);
  EXPECT_EQ(lib.IndexOfDecoder(0x8D9E4A94u), 1);
  EXPECT_EQ(lib.IndexOfDecoder(0xA7DA464Du), 2);
  EXPECT_EQ(lib.GetDecoder(2), &TVEZLibExStreamDecoder::Class());
  // Index Count() is one past the end and -1 lies before the start; both give nullptr instead of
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
    // With no parameter set the key is 0, so the three bytes come back unchanged.
    EXPECT_EQ(d.Read(out, 3), 3);
    EXPECT_EQ(std::string(out, 3), stored);  // parameter 0
  }
  TMemoryStream source(stored);
  TVEXORStreamDecoder d(source);
  d.SetParams("511");
  // A string that does not parse as a number leaves the earlier parameter in place, and GetParams
  // still shows it.
  d.SetParams("not a number");  // keeps 511
  EXPECT_EQ(d.GetParams(), "511");
  char out[8] = {'k', 'k', 'k', 'k', 'k', 'k', 'k', 'k'};
  // Eight bytes are asked for from a three-byte source, so the count returned is 3.
  EXPECT_EQ(d.Read(out, 8), 3);
  // 511 is 0x1FF, whose low byte 0xFF flips every bit: 0x01 becomes 0xFE, 0x02 becomes 0xFD and
  // 0xF0 becomes 0x0F.
  EXPECT_EQ(std::string(out, 4), std::string("\xFE\xFD\x0Fk", 4));  // bytes not read stay untouched

  TMemoryStream target;
  TVEXORStreamEncoder e(target);
  // 255 has the same low byte as 511, so encoding the decoded bytes gives back the stored ones.
  e.SetParams("255");
  EXPECT_EQ(e.Write("\xFE\xFD\x0F", 3), 3);
  EXPECT_EQ(target.Bytes(), stored);
  EXPECT_EQ(e.Position(), 3);
}

TEST(StreamCoders, ZlibDecoderKeepsItsPlaceWhenTheSourceMoves) {
  const std::string plain = vesk::test::FileBytes(vesk::test::PackFixture("deep.bin"));
  ASSERT_EQ(plain.size(), 300000u);
  const std::string packed = Deflated(plain, 9);
  // Six bytes come before the zlib data. Setting the position to 6 makes the decoder start at the
  // zlib header, so it begins at the source's position and not at its start.
  TMemoryStream source("prefix" + packed);
  source.SetPosition(6);
  TVEZLibExStreamDecoder d(source);
  std::string half1(150000, '\0'), half2(150000, '\0');
  ASSERT_EQ(d.Read(half1.data(), 150000), 150000);
  // The decoder must go on from its own place in the source and not from wherever the source now
  // points.
  source.SetPosition(0);  // someone else moves the source
  ASSERT_EQ(d.Read(half2.data(), 150000), 150000);
  EXPECT_EQ(half1 + half2, plain);
  EXPECT_EQ(d.Seek(10, TSeekOrigin::soBeginning), 10);
  char c;
  d.Read(&c, 1);
  EXPECT_EQ(c, plain[10]);
  // The end is the decoded size, 300000, not the size of the packed data.
  EXPECT_EQ(d.Seek(0, TSeekOrigin::soEnd), 300000);
}

TEST(StreamCoders, ZlibDecoderGivesTheSameBytesWhateverTheReadSizes) {
  const std::string plain = vesk::test::FileBytes(vesk::test::PackFixture("deep.bin"));
  const std::string packed = Deflated(plain, 6);
  struct Case { std::size_t piece; std::size_t storedBytes; };
  // Each case pairs a read size with how many packed bytes the source holds. Cutting the packed
  // data in half must give a nonempty prefix of the plain bytes, not an error.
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
    // Reads go on until the decoder returns 0 or less, so a short last read is kept and the next
    // call ends the loop.
    for (std::int32_t n; (n = d.Read(piece.data(), static_cast<std::int32_t>(piece.size()))) > 0;)
      got.append(piece.data(), static_cast<std::size_t>(n));
    if (c.storedBytes == packed.size()) {
      EXPECT_EQ(got, plain);
    } else {
      EXPECT_GT(got.size(), 0u);
      EXPECT_LT(got.size(), plain.size());
      EXPECT_EQ(got, plain.substr(0, got.size()));
    }
  }
}

// A fixed seed makes mt19937 give the same bytes on every run, so a failing case reproduces. The
// low 8 bits of each draw become one byte.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

TEST(ZlibChecksum, Adler32EqualsZlibsForAnyLengthAlignmentAndStart) {
  const std::string fills[] = {RandomBytes(80000, 1), std::string(80000, '\xFF'), std::string(80000, '\0')};
  // Around the 32-byte steps, the 64-byte threshold and the 5536-byte rounds.
  const std::size_t lengths[] = {0, 1, 31, 32, 63, 64, 65, 2048, 5535, 5536, 5537, 5568, 11073, 70001};
  // Three start values: 1, which is Adler-32's initial value; a running value after "abc"; and
  // 0xFFF0FFF0, whose halves are both 65520, the largest value below the modulus 65521.
  const std::uint32_t starts[] = {1, static_cast<std::uint32_t>(adler32(1, reinterpret_cast<const Bytef*>("abc"), 3)),
                                  0xFFF0FFF0u};
  for (const std::string& bytes : fills)
    for (std::size_t length : lengths)
      for (std::size_t offset : {0, 1, 31})
        for (std::uint32_t start : starts) {
          const auto* p = reinterpret_cast<const Bytef*>(bytes.data()) + offset;
          // The first byte is printed so the random, all-0xFF and all-zero fills can be told
          // apart.
          EXPECT_EQ(Adler32(start, p, length), adler32_z(start, p, length))
              << "byte " << int(static_cast<unsigned char>(bytes[0])) << ", length " << length << ", offset " << offset
              << ", start " << start;
        }
}

// The decoder reads its source 64 KB at a time: the checksum at the stream's end
// may lie in the input just inflated or reach back into the piece before.
TEST(ZlibDecoder, AWrongChecksumRaisesWhereverItLiesAndHoweverTheStreamIsRead) {
  const std::string small = vesk::test::FileBytes(vesk::test::PackFixture("deep.bin")).substr(0, 3000);
  // Stored as is (level 0), so the size is the plain size and a few bytes of
  // framing: chosen so 2 bytes of the checksum come after the first 64 KB.
  const std::string random = RandomBytes(66000, 2);
  // Level 0 stores the bytes, so the packed size grows one for one with n. Each try moves n by the
  // distance to 65538, which is 65536 plus 2. For example, if 65500 packs to S bytes, the next n
  // is 65500 + 65538 - S.
  std::size_t n = 65500, size = 0;
  for (int tries = 0; tries < 10 && (size = Deflated(random.substr(0, n), 0).size()) != 65538; ++tries)
    n += 65538 - size;
  // At 65538 packed bytes, the last two of the four checksum bytes fall into the second 64 KB read
  // of the source.
  ASSERT_EQ(size, 65538u);
  const std::string straddling = random.substr(0, n);
  // corrupt counts back from the end: -1 leaves the data intact, 1 is the last byte and 4 is the
  // first of the four checksum bytes. piece is the size of each Read.
  struct Case { const char* what; const std::string& plain; int level; int corrupt; std::int32_t piece; };
  const Case cases[] = {
      {"whole", small, 9, -1, 1 << 20},
      {"whole, last byte wrong", small, 9, 1, 1 << 20},
      {"in pieces, first checksum byte wrong", small, 9, 4, 100},
      {"straddling, whole", straddling, 0, -1, 1 << 20},
      {"straddling, whole, last byte wrong", straddling, 0, 1, 1 << 20},
      {"straddling, in pieces, first checksum byte wrong", straddling, 0, 4, 4096},
  };
  // Expected verbatim, including zlib's code -3, Z_DATA_ERROR.
  const std::string wrong = "zlib error -3: incorrect data check";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string packed = Deflated(c.plain, c.level);
    if (c.corrupt > 0) packed[packed.size() - static_cast<std::size_t>(c.corrupt)] ^= 0x5A;
    TMemoryStream source(packed);
    TZDecompressionStream z(source);
    std::string got, piece(static_cast<std::size_t>(c.piece), '\0');
    try {
      // Reading to the end without an error is right only for the intact cases; continue skips the
      // checks after a failure.
      for (std::int32_t n; (n = z.Read(piece.data(), c.piece)) > 0;) got.append(piece.data(), static_cast<std::size_t>(n));
      EXPECT_LT(c.corrupt, 0) << "no error";
      EXPECT_EQ(got, c.plain);
      continue;
    } catch (const EZLibError& e) {
      EXPECT_GT(c.corrupt, 0) << e.what();
      EXPECT_EQ(e.what(), wrong);
    }
    // As zlib does: every later read raises too, also after going back to the start.
    EXPECT_THROW(z.Read(piece.data(), 1), EZLibError);
    // Seeking back to 0 still reports 0, but it does not clear the error, as the next read shows.
    EXPECT_EQ(z.Seek(0, TSeekOrigin::soBeginning), 0);
    try {
      ReadAll(z);
      ADD_FAILURE() << "read again without error";
    } catch (const EZLibError& e) {
      EXPECT_EQ(e.what(), wrong);
    }
  }
}

// Each thread keeps the inflate state of a closed stream for the next one: it
// must decode as a fresh one, whatever the stream before did with it.
TEST(ZlibDecoder, AStreamAfterAFailedOrUnfinishedOneDecodesAsAFreshOne) {
  const std::string plain = vesk::test::FileBytes(vesk::test::PackFixture("deep.bin"));
  const std::string packed = Deflated(plain, 6);
  std::string badChecksum = packed, badData = packed;
  // Flipping the low bit of the last byte spoils only the checksum; the other copy has a byte in
  // the middle of the deflate data spoiled.
  badChecksum.back() ^= 1;
  badData[packed.size() / 2] ^= 0x55;
  enum class Before { ReadWhole, ReadPartly, WrongChecksum, WrongData };
  // Each kind of earlier use leaves the thread's kept inflate state in a different condition
  // before the fresh stream below takes it.
  for (Before before : {Before::ReadWhole, Before::ReadPartly, Before::WrongChecksum, Before::WrongData}) {
    SCOPED_TRACE(static_cast<int>(before));
    {
      TMemoryStream source(before == Before::WrongChecksum ? badChecksum
                           : before == Before::WrongData   ? badData
                                                           : packed);
      TZDecompressionStream z(source);
      // ReadPartly stops after 1000 bytes, so the state is mid-stream when this scope closes.
      std::string part(before == Before::ReadPartly ? 1000 : plain.size(), '\0');
      try {
        z.Read(part.data(), static_cast<std::int32_t>(part.size()));
      } catch (const EZLibError&) {
        // Only the two spoiled inputs may raise here.
        EXPECT_TRUE(before == Before::WrongChecksum || before == Before::WrongData);
      }
    }
    TMemoryStream source(packed);
    TZDecompressionStream z(source);
    std::string got(plain.size(), '\0');
    // The fresh stream must give every byte in a single Read.
    EXPECT_EQ(z.Read(got.data(), static_cast<std::int32_t>(got.size())), static_cast<std::int32_t>(plain.size()));
    EXPECT_EQ(got, plain);
    TMemoryStream other(packed);  // two at once: the second gets a state of its own
    TZDecompressionStream second(other);
    EXPECT_EQ(ReadAll(second), plain);
  }
}

TEST(StreamCoders, ZlibEncoderWritesWhatZlibReads) {
  const std::string plain(50000, 'q');
  TMemoryStream target;
  {
    TVEZLibExStreamEncoder e(target);
    // Seeking to the current position is allowed: it reports 0 before writing and 50000 after.
    EXPECT_EQ(e.Seek(0, TSeekOrigin::soBeginning), 0);
    EXPECT_EQ(e.Write(plain.data(), 50000), 50000);
    EXPECT_EQ(e.Seek(0, TSeekOrigin::soCurrent), 50000);
    try {
      // Any other seek raises, with the message checked below.
      e.Seek(5, TSeekOrigin::soBeginning);
      FAIL();
    } catch (const EVEException& ex) {
      EXPECT_STREQ(ex.what(), "Write stream can not seek");
    }
    // Finish is called before the encoder goes out of scope. uncompress below returns Z_OK only
    // for a whole zlib stream, trailer included.
    e.Finish();
  }
  std::string back(plain.size(), '\0');
  uLongf size = back.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &size,
                       reinterpret_cast<const Bytef*>(target.Bytes().data()), target.Bytes().size()),
            Z_OK);
  EXPECT_EQ(back, plain);
}

}  // namespace
