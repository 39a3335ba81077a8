/*
 * Tests reading, writing and applying material profiles against generated fixtures and a JSON
 * sidecar that holds the expected values. Sidecar parses that sidecar once, and ExpectGolden with
 * ExpectFindOption compares a profile field by field with the sidecar's "golden" entry. The tests
 * check the bytes of an empty profile, loading golden files and writing them back byte for byte,
 * rejected and truncated input, a save that fails on a name outside the ANSI code page, and
 * applying profiles to a model that ReadModel loads. Scratch gives each test that writes files its
 * own emptied folder.
 */
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/model/material_profile.h"
#include "Engine/foundation/io/VEStreams.h"
#include "platform/safe_file.h"
#include "profile_test_support.h"

namespace {

namespace fs = std::filesystem;
using content::TCompleteModelData;
using content::TMaterialFindOption;
using content::TModelProfile;
using modeltest::Open;
using modeltest::RecordingLog;
using testing::HasSubstr;

using profiletest::Fixture;

// The name is a template argument of Sidecar, so it needs static storage; a namespace-scope
// constexpr array qualifies, while a string literal could not be passed.
constexpr char kProfilesSidecar[] = "profiles.json";
// Every call returns the same parsed value, because the template keeps it in a function-local
// static that is filled on the first call.
const testjson::Value& Sidecar() { return profiletest::Sidecar<kProfilesSidecar>(); }

// A failed read throws with the platform's error text, so a missing output file becomes a test
// error instead of an empty string in a comparison.
std::string Bytes(const fs::path& file) {
  std::string bytes, error;
  if (!platform::ReadFileContents(file, bytes, &error)) throw std::runtime_error(error);
  return bytes;
}

// A fresh folder below the build tree for files the tests write.
fs::path Scratch(const std::string& name) {
  const fs::path dir = fs::path(VX_FIXTURE_BUILD_DIR) / "profile" / "scratch" / name;
  // Removing the folder first stops files from an earlier run from satisfying the byte comparisons
  // below.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Each colour is four words, compared as unsigned against the sidecar's integers.
void ExpectFindOption(const TMaterialFindOption& f, const testjson::Value& w) {
  EXPECT_EQ(f.Index, w["index"].Int());
  EXPECT_EQ(f.DiffuseName, w["diffuse"].Str());
  EXPECT_EQ(f.SpecularName, w["specular"].Str());
  EXPECT_EQ(f.EnvironmentName, w["environment"].Str());
  EXPECT_EQ(f.BumpName, w["bump"].Str());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f.DiffuseColor.Words[i], static_cast<uint32_t>(w["diffuse_color"][i].Int()));
    EXPECT_EQ(f.SpecularColor.Words[i], static_cast<uint32_t>(w["specular_color"][i].Int()));
  }
  // Pairs each integer field with its sidecar key, so one loop checks them all and names the key
  // in any failure.
  const std::pair<int32_t, const char*> ints[] = {
      {f.SpecularPower, "specular_power"},         {f.SpecularMapPower, "specular_map_power"},
      {f.ReflectionScale, "reflection_scale"},     {f.SpecularBloomFloor, "specular_bloom_floor"},
      {f.AmbientLightScale, "ambient_light_scale"}, {f.AlphaTestThreshold, "alpha_test_threshold"},
      {f.AlphaFinalMultiply, "alpha_final_multiply"}, {f.SourceBlend, "source_blend"},
      {f.DestinationBlend, "destination_blend"},   {f.AlphaTestFunc, "alpha_test_func"}};
  for (const auto& [value, key] : ints) EXPECT_EQ(value, w[key].Int()) << key;
  EXPECT_EQ(f.Flags1, static_cast<uint32_t>(w["flags1"].Int()));
  EXPECT_EQ(f.Flags2, static_cast<uint32_t>(w["flags2"].Int()));
}

// The size check is an ASSERT so the loop below never indexes past either list.
void ExpectGolden(const TModelProfile& profile) {
  const auto& golden = Sidecar()["golden"];
  EXPECT_EQ(profile.ModelFileName, golden["model_file_name"].Str());
  EXPECT_EQ(profile.ModelHash, golden["model_hash"].Str());
  ASSERT_EQ(profile.Items().size(), golden["deltas"].size());
  for (size_t i = 0; i < profile.Items().size(); ++i) {
    SCOPED_TRACE("delta " + std::to_string(i));
    const auto& d = *profile.Items()[i];
    const auto& w = golden["deltas"][i];
    ExpectFindOption(d.Find(), w["find"]);
    const auto& c = w["change"];
    EXPECT_EQ(d.Change().ChangedFlags1, c["changed_flags1"].boolean);
    EXPECT_EQ(d.Change().ChangedFlags2, c["changed_flags2"].boolean);
    EXPECT_EQ(d.Change().Flags1, static_cast<uint32_t>(c["flags1"].Int()));
    EXPECT_EQ(d.Change().Flags2, static_cast<uint32_t>(c["flags2"].Int()));
    // Each of the kWords buffer words has its own changed flag, and both are compared at every
    // index k.
    for (int k = 0; k < content::TMaterialChange::kWords; ++k) {
      EXPECT_EQ(d.Change().ChangedBuffer[k], c["changed"][k].boolean) << k;
      EXPECT_EQ(d.Change().Buffer[k], static_cast<uint32_t>(c["buffer"][k].Int())) << k;
    }
  }
}

// Only ModelFileName is set. The written file must be exactly 23 bytes and equal the sidecar's
// empty fixture.
TEST(ProfileFile, AnEmptyProfileIsTheVersionTwoStringsAndAZeroCount) {
  const fs::path dir = Scratch("empty");
  TModelProfile profile;
  profile.ModelFileName = Sidecar()["empty"]["model_file_name"].Str();
  ASSERT_TRUE(profile.SaveToFile(dir / "a.profile"));
  const std::string written = Bytes(dir / "a.profile");
  EXPECT_EQ(written.size(), 23u);
  EXPECT_EQ(written, Bytes(Fixture(Sidecar()["empty"]["file"].Str())));
}

// The golden file and every file listed under same_as_golden must load without a log line, give
// the golden values and save to the golden bytes, so each of them is written back in the golden
// file's form.
TEST(ProfileFile, GoldenProfilesLoadAndAreWrittenBackAsVersion3ByteForByte) {
  const std::string golden = Bytes(Fixture(Sidecar()["golden"]["file"].Str()));
  std::vector<std::string> files = {Sidecar()["golden"]["file"].Str()};
  for (const auto& f : Sidecar()["same_as_golden"].items) files.push_back(f.Str());
  const fs::path dir = Scratch("golden");
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    TModelProfile profile;
    RecordingLog log;
    ASSERT_TRUE(profile.LoadFromFile(Fixture(file), &log));
    EXPECT_TRUE(log.lines.empty());
    ExpectGolden(profile);
    ASSERT_TRUE(profile.SaveToFile(dir / "out.profile", &log));
    EXPECT_EQ(Bytes(dir / "out.profile"), golden);
  }
}

// Each rejected file is loaded over a profile that already holds the golden data. The load must
// fail, log one line containing the sidecar's reason, and leave the golden data unchanged.
// Requiring at least five cases keeps an emptied sidecar from passing without checking anything.
TEST(ProfileFile, RejectedFilesFailWithTheirReasonAndKeepTheProfile) {
  ASSERT_GE(Sidecar()["rejected"].size(), 5u);
  for (const auto& [file, reason] : Sidecar()["rejected"].members) {
    SCOPED_TRACE(file);
    TModelProfile profile;
    ASSERT_TRUE(profile.LoadFromFile(Fixture("golden_v3.profile")));
    RecordingLog log;
    EXPECT_FALSE(profile.LoadFromFile(Fixture(file), &log));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_THAT(log.lines[0], HasSubstr(reason.Str()));
    ExpectGolden(profile);
  }
  // A missing file fails as well, and its one log line names the file.
  TModelProfile profile;
  RecordingLog log;
  EXPECT_FALSE(profile.LoadFromFile(Fixture("no such file.profile"), &log));
  EXPECT_THAT(log.lines, testing::ElementsAre(HasSubstr("no such file.profile")));
}

// Every proper prefix of the golden bytes, from 1 byte up to one byte short, must make FromStream
// throw. A prefix that ends before a nested object gives the stream's own version message instead
// of kProfileCutShort.
TEST(ProfileFile, EveryCutOfTheGoldenProfileIsRejected) {
  const std::string golden = Bytes(Fixture(Sidecar()["golden"]["file"].Str()));
  for (size_t n = 1; n < golden.size(); ++n) {
    vesk::TMemoryStream stream(golden.substr(0, n));
    TModelProfile profile;
    try {
      profile.FromStream(stream);
      ADD_FAILURE() << "a cut at " << n << " loaded";
    } catch (const vesk::EVEException& e) {
      // a cut just before a nested object leaves its version byte missing
      EXPECT_THAT(e.what(), testing::AnyOf(testing::StrEq(content::kProfileCutShort),
                                           testing::StrEq("Could not read stream version")))
          << n;
    }
    // After a failed read the profile must be empty, not half filled.
    EXPECT_TRUE(profile.Items().empty());
    EXPECT_TRUE(profile.ModelFileName.empty());
  }
}

// The target first holds "old". The save must fail, log one line about the ANSI code page and
// leave "old" in place. A save into a folder that does not exist also fails and adds a second
// line.
TEST(ProfileFile, ANameOutsideTheAnsiCodePageFailsTheSaveAndLeavesTheFile) {
  const fs::path dir = Scratch("ansi");
  ASSERT_TRUE(platform::ReplaceFileContents(dir / "keep.profile", "old"));
  TModelProfile profile;
  ASSERT_TRUE(profile.LoadFromFile(Fixture("golden_v3.profile")));
  profile.Items()[0]->Find().DiffuseName = "\xE2\x9C\x88.dds";  // no such character in the code page
  RecordingLog log;
  EXPECT_FALSE(profile.SaveToFile(dir / "keep.profile", &log));
  EXPECT_THAT(log.lines, testing::ElementsAre(HasSubstr("ANSI code page")));
  EXPECT_EQ(Bytes(dir / "keep.profile"), "old");
  EXPECT_FALSE(profile.SaveToFile(dir / "missing" / "x.profile", &log));
  EXPECT_EQ(log.lines.size(), 2u);
}

// Reads the full model that the profile generator describes.
void ReadModel(TCompleteModelData& model) {
  RecordingLog log;
  // An ASSERT here returns only from this helper, so a caller keeps running with whatever the
  // model holds.
  auto handler = modeltest::Handler(log, Open(Fixture(Sidecar()["apply"]["model"].Str())));
  ASSERT_TRUE(handler.ReadMaterials(model.Textures, model.Materials, &model));
}

// by_index passes true to Apply and by_find passes false. Each mode reads its own model, so
// changes from the first pass cannot affect the second.
TEST(ProfileFile, TheGoldenProfileAppliedToItsModelGivesTheStatedMaterials) {
  TModelProfile profile;
  ASSERT_TRUE(profile.LoadFromFile(Fixture("golden_v3.profile")));
  for (const char* mode : {"by_index", "by_find"}) {
    SCOPED_TRACE(mode);
    const auto& want = Sidecar()["apply"][mode];
    TCompleteModelData model;
    ReadModel(model);
    RecordingLog log;
    EXPECT_EQ(profile.Apply(model.Materials, std::string(mode) == "by_index", &log), want["applied"].Int());
    EXPECT_EQ(log.lines, modeltest::Lines(want["log"]));
    ASSERT_EQ(model.Materials.size(), want["materials"].size());
    for (size_t i = 0; i < model.Materials.size(); ++i) {
      const auto& m = *model.Materials[i];
      const auto& w = want["materials"][i];
      EXPECT_EQ(m.Flags1, static_cast<uint32_t>(w["flags1"].Int())) << i;
      EXPECT_EQ(m.Flags2, static_cast<uint32_t>(w["flags2"].Int())) << i;
      // Only the first BufferSize words of each buffer are compared.
      EXPECT_EQ(std::vector<uint32_t>(m.Buffer.begin(), m.Buffer.begin() + m.BufferSize),
                modeltest::Ints<uint32_t>(w["words"]))
          << i;
    }
  }
}

// Two copies of the model are read. The edits to materials 0 and 2 become the profile through
// Generate, and the profile is saved and loaded back. Applied to a fresh model in either mode, it
// must change 2 materials and make every material equal its edited counterpart.
TEST(ProfileFile, AProfileSavedFromEditsRecreatesThemOnAFreshCopyOfTheModel) {
  TCompleteModelData original, edited;
  ReadModel(original);
  ReadModel(edited);
  edited.Materials[0]->SetEnvironmentAmount(0.8f);
  edited.Materials[0]->SetUsesP3DEnvironmentTexture(false);
  edited.Materials[2]->SetPrecipitationOffset(0.2f);
  edited.Materials[2]->SetHasDiffuseFresnel(true);

  TModelProfile profile;
  profile.ModelFileName = "full_mdlx.mdl";
  ASSERT_TRUE(profile.Generate(original.Materials, edited.Materials));
  const fs::path dir = Scratch("roundtrip");
  ASSERT_TRUE(profile.SaveToFile(dir / "edits.profile"));

  TModelProfile loaded;
  ASSERT_TRUE(loaded.LoadFromFile(dir / "edits.profile"));
  EXPECT_EQ(loaded.ModelFileName, "full_mdlx.mdl");
  for (bool byIndex : {true, false}) {
    TCompleteModelData fresh;
    ReadModel(fresh);
    EXPECT_EQ(loaded.Apply(fresh.Materials, byIndex), 2);
    for (size_t i = 0; i < fresh.Materials.size(); ++i)
      EXPECT_TRUE(fresh.Materials[i]->EqualTo(*edited.Materials[i])) << i << (byIndex ? " by index" : " by find");
  }
}

}  // namespace
