/*
 * Tests the shader digest tables: the built-in table text must parse, and each malformed line is
 * refused with an error that names its line number. The fixture tables decide which release
 * strings and which file digests each version class accepts. Recorded digests must survive a
 * format and parse round trip, with damaged lines dropped.
 */
#include <gtest/gtest.h>

#include "Logic.ShaderDigests.h"
#include "content/sha1.h"
#include "fixture.h"

namespace brelvan::test {
namespace {

// A well-formed lower-case SHA-1 field of 40 hex characters, reused wherever a case needs a valid
// digest.
const std::string kSha(40, 'a');

TEST(ShaderDigests, BuiltInDataFileParses) {
  std::string error;
  // The error text is streamed only on failure, so a refused built-in table reports why.
  EXPECT_TRUE(ParseShaderDigests(BuiltInShaderDigestsText(), &error)) << error;
  EXPECT_FALSE(BuiltInShaderDigestsText().empty());
}

TEST(ShaderDigests, MalformedTablesAreRefusedWithTheirLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"# comment\n\nrelase p3d43_0 4.5", "line 3: unknown entry"},
      {"release p3d43_0", "line 1: wrong number of fields"},
      {"digest p3d43_0 General.fx", "line 1: wrong number of fields"},
      {"release p3d44_0 4.6.0.0", "line 1: unknown version class p3d44_0"},
      {"digest p3d42_0 general.fx " + kSha, "line 1: not a managed file: general.fx"},
      {"digest p3d42_0 General.fx " + std::string(40, 'A'), "line 1: not a lower-case SHA-1 digest"},
      {"digest p3d42_0 General.fx " + std::string(39, 'a'), "line 1: not a lower-case SHA-1 digest"},
      {"release p3d42_0 4.2.0.0\ndigest p3d42_0 General.fx " + kSha,
       "release 4.2.0.0: no digest of PostProcess\\HDR.hlsl under p3d42_0"},
  };
  for (const auto& c : cases) {
    std::string error;
    // A refusal must also return no table; the case text tells failing cases apart.
    EXPECT_FALSE(ParseShaderDigests(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ShaderDigests, KnownReleasesAndSecondDigestOfPrecipParticle) {
  const auto digests = FixtureDigests();
  // A release string is known only together with the version class it was listed under.
  EXPECT_TRUE(digests.IsKnownRelease("4.5.14.28014", TP3DVersion::p3d43_0));
  EXPECT_FALSE(digests.IsKnownRelease("4.5.14.28014", TP3DVersion::p3d42_0));
  EXPECT_FALSE(digests.IsKnownRelease("5.0.24.34874", TP3DVersion::p3d43_0));

  // This digest is accepted only for PrecipParticle under p3d43_0: the other class and another
  // file both refuse it.
  const auto alt = content::SHA1OfFile(InstallFixture() / "precip_alt.fx");
  ASSERT_TRUE(alt);
  EXPECT_TRUE(digests.Accepts(TP3DVersion::p3d43_0, TFileNameType::tfPrecipParticle, *alt));
  EXPECT_FALSE(digests.Accepts(TP3DVersion::p3d42_0, TFileNameType::tfPrecipParticle, *alt));
  EXPECT_FALSE(digests.Accepts(TP3DVersion::p3d43_0, TFileNameType::tfStars, *alt));
}

TEST(RecordedDigests, RoundTripAndDamagedLinesAreDropped) {
  // Two entries with distinct digest characters, so a lost or swapped entry shows in the
  // comparison.
  TRecordedDigests record{{TFileNameType::tfHDR, std::string(40, '1')},
                          {TFileNameType::tfPrecipParticle, std::string(40, 'f')}};
  const auto text = FormatRecordedDigests(record);
  EXPECT_EQ(ParseRecordedDigests(text), record);

  // Appends three damaged CR LF lines: an unknown file name, a digest too short, and a digest with
  // no file name. Parsing must skip them all and leave the same record.
  const auto damaged = ParseRecordedDigests(text + std::string(40, '2') + " Unknown.fx\r\n" +
                                            "1234 General.fx\r\n" + std::string(40, '3') + "\r\n");
  EXPECT_EQ(damaged, record);
}

}  // namespace
}  // namespace brelvan::test
