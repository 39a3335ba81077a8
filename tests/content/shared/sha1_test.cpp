/*
 * Checks the SHA-1 routines against the system sha1sum program and against known digests.
 * SHA1OfFile is run over generated inputs whose sizes lie at and around the 64-byte block and the
 * 8150-byte file read block; the Init, Update, Final sequence is fed the same bytes in many piece
 * sizes; SHA1OfStream must start at the stream's current position; and the context must refuse use
 * after Final until a new Init. Input files are generated at build time and found through
 * Sha1Input.
 */
#include "content/sha1.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "test_support.h"

namespace {

using content_test::ReadBytes;
using content_test::RunProgram;
using content_test::TempDir;

std::string Sha1sumOf(const std::filesystem::path& file) {
  const std::string out = RunProgram({"sha1sum", file.string()});
  // sha1sum prints the digest, a space and the file name, so the digest is everything before the
  // first space.
  return out.substr(0, out.find(' '));
}

// Feeds Update in chunks of piece bytes with a shorter last chunk, e.g. 10 bytes in pieces of 4
// give 4, 4 and 2; for empty input the loop never runs and Final alone gives the empty-input
// digest.
std::string DigestInPieces(const std::string& bytes, std::size_t piece) {
  content::TSHA1Context context;
  content::SHA1Init(context);
  for (std::size_t p = 0; p < bytes.size(); p += piece)
    content::SHA1Update(context, bytes.data() + p, std::min(piece, bytes.size() - p));
  content::TSHA1Digest digest{};
  content::SHA1Final(context, digest);
  return content::SHA1DigestToHex(digest);
}

class Sha1Files : public ::testing::Test {
 protected:
  static std::filesystem::path File(std::size_t size) { return content_test::Sha1Input(size); }
  // 8149, 8150 and 8151 bracket the file read block, 16300 is exactly two blocks, and 1 << 20
  // spans many.
  static constexpr std::size_t kSizes[] = {0, 1, 63, 64, 8149, 8150, 8151, 16300, 1 << 20};
};

TEST_F(Sha1Files, FileDigestsEqualSha1sum) {
  for (std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    const auto digest = content::SHA1OfFile(File(size));
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(*digest, Sha1sumOf(File(size)));
    // Forty hex characters are the 20 digest bytes.
    EXPECT_EQ(digest->size(), 40u);
  }
}

TEST_F(Sha1Files, AnySplitOfTheInputGivesTheSameDigest) {
  // Pieces across and inside the 64-byte blocks, and the file block size.
  for (std::size_t size : {std::size_t{8150}, std::size_t{16300}, std::size_t{1} << 20}) {
    const std::string bytes = ReadBytes(File(size));
    const std::string whole = DigestInPieces(bytes, bytes.size());
    for (std::size_t piece : {1, 7, 63, 64, 65, 8150}) {
      SCOPED_TRACE(std::to_string(size) + "/" + std::to_string(piece));
      EXPECT_EQ(DigestInPieces(bytes, piece), whole);
    }
  }
}

TEST_F(Sha1Files, StreamDigestStartsAtTheCurrentPosition) {
  const std::string bytes = ReadBytes(File(8151));
  std::istringstream stream(bytes);
  stream.seekg(1);
  // After seekg(1) the digest must equal that of bytes 1 through 8150, so SHA1OfStream reads from
  // the current position to the end.
  EXPECT_EQ(content::SHA1OfStream(stream), DigestInPieces(bytes.substr(1), 8150));
}

TEST(Sha1, KnownVectorsAndHexForm) {
  const struct {
    std::string input;
    std::string hex;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  for (const auto& c : cases) EXPECT_EQ(DigestInPieces(c.input, 5), c.hex) << c.input;

  content::TSHA1Digest digest{};
  digest[0] = 0x0f;
  digest[19] = 0xa0;
  // Lowercase hex, two digits per byte with a leading zero kept, first byte first.
  EXPECT_EQ(content::SHA1DigestToHex(digest), "0f" + std::string(36, '0') + "a0");
}

TEST(Sha1, FinalWipesTheContext) {
  content::TSHA1Context context;
  content::SHA1Init(context);
  content::SHA1Update(context, "abc", 3);
  EXPECT_EQ(context.Count(), 3u);
  content::TSHA1Digest digest{};
  content::SHA1Final(context, digest);
  EXPECT_FALSE(context.Initialised());
  EXPECT_EQ(context.Count(), 0u);
  // After Final both Update and Final throw logic_error until Init is called again.
  EXPECT_THROW(content::SHA1Update(context, "abc", 3), std::logic_error);
  EXPECT_THROW(content::SHA1Final(context, digest), std::logic_error);

  // A new Init starts over: the old input leaves no trace.
  content::SHA1Init(context);
  content::SHA1Final(context, digest);
  EXPECT_EQ(content::SHA1DigestToHex(digest), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1, MissingFileHasNoDigest) {
  TempDir dir;
  EXPECT_FALSE(content::SHA1OfFile(dir.path() / "absent.bin").has_value());
  // A directory gives no digest either, just like a missing file.
  EXPECT_FALSE(content::SHA1OfFile(dir.path()).has_value());
}

}  // namespace
