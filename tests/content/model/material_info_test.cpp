/*
 * Unit tests for TMaterialInfo and TTextureInfo: how texture getters and setters map buffer words
 * and Flags1 bits to names in a shared texture list, the float and flag accessors, equality with
 * and without texture names, uniqueness and the hash-based FirstEqualMaterials, and backup and
 * restore of the buffer. The fixture builds seven textures whose names differ in case, and a
 * material whose word i holds index i, so each getter's expected name shows which word it read.
 */
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "content/model/material_info.h"

namespace {

using content::TMaterialInfo;
using content::TTextureInfo;

class MaterialInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"DIFF.DDS", "detail.dds", "BUMP.DDS", "Spec.dds", "EMIS.DDS", "refl.dds", "fres.dds"})
      textures.push_back(std::make_unique<TTextureInfo>(n));
  }
  TMaterialInfo Material(uint32_t flags1) {
    // false selects the 28-word record, as RecordSizeFollowsTheSection shows.
    TMaterialInfo m(false);
    m.AllTextures = &textures;
    m.Flags1 = flags1;
    for (uint32_t w = 0; w < 7; ++w) m.Buffer[w] = w;  // word i names texture i
    return m;
  }
  content::TTextureList textures;
};

// Only Name is trimmed; RawName keeps the leading space and tab and the trailing space and
// carriage return.
TEST(TextureInfo, TrimsBlanksAndControlsButKeepsTheRawName) {
  TTextureInfo t(" \tname with blanks.dds \r");
  EXPECT_EQ(t.RawName, " \tname with blanks.dds \r");
  EXPECT_EQ(t.Name, "name with blanks.dds");
}

TEST(MaterialInfo, RecordSizeFollowsTheSection) {
  EXPECT_EQ(TMaterialInfo(false).BufferSize, 28);
  EXPECT_EQ(TMaterialInfo(true).BufferSize, 29);
}

TEST_F(MaterialInfoTest, EachTextureGetterReadsItsWordUnderItsBit) {
  struct Case {
    const char* what;
    uint32_t bit;
    std::function<std::string(const TMaterialInfo&)> get;
    const char* name;
  } cases[] = {
      {"diffuse", 0, [](const TMaterialInfo& m) { return m.DiffuseTexture(); }, "DIFF.DDS"},
      {"detail", 0x10, [](const TMaterialInfo& m) { return m.GetDetailTexture(); }, "detail.dds"},
      {"bump", 0x4, [](const TMaterialInfo& m) { return m.BumpmapTexture(); }, "BUMP.DDS"},
      {"specular", 0x8, [](const TMaterialInfo& m) { return m.SpecularTexture(); }, "Spec.dds"},
      {"emissive", 0x80, [](const TMaterialInfo& m) { return m.GetEmissiveTexture(); }, "EMIS.DDS"},
      {"reflection", 0x20, [](const TMaterialInfo& m) { return m.GetReflectionTexture(); }, "refl.dds"},
      {"fresnel 0x100", 0x100, [](const TMaterialInfo& m) { return m.GetFresnelTexture(); }, "fres.dds"},
      {"fresnel 0x200", 0x200, [](const TMaterialInfo& m) { return m.GetFresnelTexture(); }, "fres.dds"},
      {"fresnel 0x400", 0x400, [](const TMaterialInfo& m) { return m.GetFresnelTexture(); }, "fres.dds"},
  };
  // Each case checks four things: the name with 0x2 and its own bit, nothing without 0x2, nothing
  // with 0x2 and every other bit, and nothing without a texture list.
  for (const auto& c : cases) {
    EXPECT_EQ(c.get(Material(0x2 | c.bit)), c.name) << c.what;
    // Without 0x2 every name is empty, even with the texture's own bit set.
    EXPECT_EQ(c.get(Material(c.bit)), "") << c.what;
    if (c.bit) {
      // Every bit but the case's own and the three fresnel bits 0x700 is set, so a getter
      // answering to another texture's bit would return a name; diffuse has bit 0 and needs only
      // 0x2, so it is skipped.
      EXPECT_EQ(c.get(Material(0x2 | (0xFFFFFFFFu & ~c.bit & ~0x700u))), "") << c.what;
    }
    TMaterialInfo unassigned = Material(0xFFFFFFFF);
    unassigned.AllTextures = nullptr;
    // With all flags set but no list, every getter still returns an empty name.
    EXPECT_EQ(c.get(unassigned), "") << c.what;
  }
}

TEST_F(MaterialInfoTest, IndexOutsideTheTextureListIsARangeError) {
  TMaterialInfo m = Material(0x2 | 0x8);
  // Index 7 equals the list size of seven, one past the last entry; the all-ones word then checks
  // that a very large index throws as well.
  m.Buffer[3] = 7;
  EXPECT_THROW(m.SpecularTexture(), std::out_of_range);
  m.Buffer[3] = 0xFFFFFFFF;
  EXPECT_THROW(m.SpecularTexture(), std::out_of_range);
}

TEST_F(MaterialInfoTest, SettingAnUnknownNameClearsTheBitAndKeepsTheWord) {
  TMaterialInfo m = Material(0x2 | 0x8);
  // The bit is cleared but word 3 keeps its old index 3, so the getter returns empty only because
  // of the bit.
  m.SetSpecularTexture("missing.dds");
  EXPECT_FALSE(m.Flags1 & 0x8);
  EXPECT_EQ(m.Buffer[3], 3u);
  EXPECT_EQ(m.SpecularTexture(), "");

  m.SetSpecularTexture("emis.dds");  // case ignored; first match wins
  EXPECT_TRUE(m.Flags1 & 0x8);
  EXPECT_EQ(m.Buffer[3], 4u);
  EXPECT_EQ(m.SpecularTexture(), "EMIS.DDS");

  // Spec.dds sits at index 3 and is matched against SPEC.DDS without regard to case.
  m.SetBumpmapTexture("SPEC.DDS");
  EXPECT_EQ(m.Buffer[2], 3u);
  EXPECT_TRUE(m.Flags1 & 0x4);
}

TEST_F(MaterialInfoTest, SettersDoNothingWithoutTextures) {
  TMaterialInfo m = Material(0x2);
  m.AllTextures = nullptr;
  m.SetSpecularTexture("DIFF.DDS");
  m.SetBumpmapTexture("missing");
  // With no list, neither a known nor an unknown name changes the flags or the words.
  EXPECT_EQ(m.Flags1, 0x2u);
  EXPECT_EQ(m.Buffer[2], 2u);
  EXPECT_EQ(m.Buffer[3], 3u);
}

TEST_F(MaterialInfoTest, TypedAccessorsUseTheirWordsAndBits) {
  struct FloatCase {
    int word;
    std::function<void(TMaterialInfo&, float)> set;
    std::function<float(const TMaterialInfo&)> get;
  } floats[] = {
      {15, &TMaterialInfo::SetSpecularPower, &TMaterialInfo::SpecularPower},
      {16, &TMaterialInfo::SetDetailMapScale, &TMaterialInfo::DetailMapScale},
      {18, &TMaterialInfo::SetEnvironmentAmount, &TMaterialInfo::EnvironmentAmount},
      {19, &TMaterialInfo::SetPrecipitationOffset, &TMaterialInfo::PrecipitationOffset},
      {20, &TMaterialInfo::SetSpecularMapPowerScale, &TMaterialInfo::SpecularMapPowerScale},
      {26, &TMaterialInfo::SetAlphaTestThreshold, &TMaterialInfo::AlphaTestThreshold},
  };
  for (const auto& c : floats) {
    TMaterialInfo m(false);
    c.set(m, 0.75f);
    // Floats are stored by bit pattern in their own word, and every other word stays zero.
    EXPECT_EQ(m.Buffer[c.word], std::bit_cast<uint32_t>(0.75f)) << c.word;
    EXPECT_EQ(c.get(m), 0.75f) << c.word;
    for (int w = 0; w < TMaterialInfo::kBufferWords; ++w)
      if (w != c.word) {
        EXPECT_EQ(m.Buffer[w], 0u) << c.word;
      }
  }
  struct FlagCase {
    uint32_t bit;
    std::function<void(TMaterialInfo&, bool)> set;
    std::function<bool(const TMaterialInfo&)> get;
  } flags[] = {
      {0x40, &TMaterialInfo::SetUsesP3DEnvironmentTexture, &TMaterialInfo::UsesP3DEnvironmentTexture},
      {0x200, &TMaterialInfo::SetHasDiffuseFresnel, &TMaterialInfo::HasDiffuseFresnel},
      {0x800, &TMaterialInfo::SetHasPrecipitationOffset, &TMaterialInfo::HasPrecipitationOffset},
      {0x1000, &TMaterialInfo::SetPrecipitationDepended, &TMaterialInfo::PrecipitationDepended},
  };
  for (const auto& c : flags) {
    TMaterialInfo m(false);
    // Sentinel bits at both ends of Flags1 show that each setter changes only its own bit.
    m.Flags1 = 0x80000001;
    c.set(m, true);
    EXPECT_EQ(m.Flags1, 0x80000001 | c.bit);
    EXPECT_TRUE(c.get(m));
    c.set(m, false);
    EXPECT_EQ(m.Flags1, 0x80000001u);
    EXPECT_FALSE(c.get(m));
  }
  TMaterialInfo m(false);
  // CastShadows reads an inverted bit: a zero Flags1 casts shadows, and switching them off sets
  // 0x200000.
  EXPECT_TRUE(m.CastShadows());
  m.SetCastShadows(false);
  EXPECT_EQ(m.Flags1, 0x200000u);
  m.SetCastShadows(true);
  EXPECT_EQ(m.Flags1, 0u);
}

TEST_F(MaterialInfoTest, QueriesReadFlagsAndColours) {
  TMaterialInfo m(false);
  // Words 7 to 10 hold the diffuse colour and 11 to 14 the specular, each word filled with its own
  // index as a float.
  for (int w = 7; w < 15; ++w) m.Buffer[w] = std::bit_cast<uint32_t>(float(w));
  EXPECT_EQ(m.GetDiffuseColorRaw().Words[0], std::bit_cast<uint32_t>(7.0f));
  EXPECT_EQ(m.GetSpecularColorRaw().Words[3], std::bit_cast<uint32_t>(14.0f));
  EXPECT_EQ(m.GetSpecularColor(), (content::TGLVectorf4{11, 12, 13, 14}));
  // Any one of these four Flags2 bits makes a material dynamic; 0x8, 0x100 and 0x40 together do
  // not, yet they include the double-sided bit.
  for (uint32_t bit : {0x10u, 0x20u, 0x80u, 0x200u}) {
    m.Flags2 = bit;
    EXPECT_TRUE(m.IsDynamic()) << bit;
  }
  m.Flags2 = 0x8 | 0x100 | 0x40;
  EXPECT_FALSE(m.IsDynamic());
  EXPECT_TRUE(m.GetIsDoubleSided());
  m.Flags1 = 0x20;
  EXPECT_TRUE(m.GetUsesEnvironmentTexture());
  // With only 0x80000000 in Flags1, the environment texture reads false and prelit vertices reads
  // true.
  m.Flags1 = 0x80000000;
  EXPECT_FALSE(m.GetUsesEnvironmentTexture());
  EXPECT_TRUE(m.GetIsPrelitVertices());
}

TEST_F(MaterialInfoTest, EqualityWithTextureComparesNamesNotIndices) {
  textures.push_back(std::make_unique<TTextureInfo>("diff.dds"));  // index 7
  TMaterialInfo a = Material(0x2 | 0x8);
  TMaterialInfo b = Material(0x2 | 0x8);
  // Index 7 is diff.dds, the lower-case twin of DIFF.DDS at index 0: the raw words differ but the
  // names match ignoring case.
  b.Buffer[0] = 7;
  EXPECT_FALSE(a.EqualTo(b));
  EXPECT_TRUE(a.EqualToWithTexture(b));

  struct Change {
    const char* what;
    std::function<void(TMaterialInfo&)> apply;
  } changes[] = {
      {"flags2", [](TMaterialInfo& m) { m.Flags2 = 1; }},
      {"fresnel word", [](TMaterialInfo& m) { m.Buffer[6] = 9; }},
      {"last record word", [](TMaterialInfo& m) { m.Buffer[27] = 1; }},
      {"script", [](TMaterialInfo& m) { m.Script = "x"; }},
      {"emt float", [](TMaterialInfo& m) { m.DetailRotation = 1; }},
      {"detail colour", [](TMaterialInfo& m) { m.DetailColor.Words[2] = 1; }},
      {"uv channel", [](TMaterialInfo& m) { m.EmissiveUVChannel = 1; }},
      {"specular name", [](TMaterialInfo& m) { m.Buffer[3] = 1; }},
  };
  // Each change on its own must break both kinds of equality, covering flags, record words,
  // script, EMT floats, colour and UV channels.
  for (const auto& c : changes) {
    TMaterialInfo changed = Material(0x2 | 0x8);
    c.apply(changed);
    EXPECT_FALSE(a.EqualToWithTexture(changed)) << c.what;
    EXPECT_FALSE(a.EqualTo(changed)) << c.what;
  }
  // A word past the record is never compared; script case is ignored.
  TMaterialInfo c = Material(0x2 | 0x8);
  // Word 30 lies beyond the 28-word record.
  c.Buffer[30] = 1;
  a.Script = "Gear";
  c.Script = "gEAR";
  EXPECT_TRUE(a.EqualTo(c));
}

TEST_F(MaterialInfoTest, ComparisonsAnswerForATextureWordPastTheList) {
  // Word 3 (specular, bit 0x8) of a holds 99, outside the 7 textures.
  struct Case {
    const char* what;
    uint32_t otherWord3;
    bool equal;
  } cases[] = {
      {"same broken word", 99, true},
      {"other broken word", 98, false},
      {"a valid texture", 3, false},
  };
  // Both directions and IsUnique must agree: a word past the list equals only the same raw word,
  // never another broken word or a valid index.
  TMaterialInfo a = Material(0x2 | 0x8);
  a.Buffer[3] = 99;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMaterialInfo b = Material(0x2 | 0x8);
    b.Buffer[3] = c.otherWord3;
    EXPECT_EQ(a.EqualToWithTexture(b), c.equal);
    EXPECT_EQ(b.EqualToWithTexture(a), c.equal);
    content::TMaterialList list;
    list.push_back(std::make_unique<TMaterialInfo>(a));
    list.push_back(std::make_unique<TMaterialInfo>(b));
    EXPECT_EQ(list[0]->IsUnique(list, 0), !c.equal);
  }
}

TEST_F(MaterialInfoTest, UniquenessLooksFromTheOffsetAndTrustsDynamicMaterials) {
  content::TMaterialList list;
  for (int i = 0; i < 3; ++i) list.push_back(std::make_unique<TMaterialInfo>(Material(0x2)));
  // Offset 1 reaches list[1], which equals list[0].
  EXPECT_FALSE(list[0]->IsUnique(list, 1));
  EXPECT_FALSE(list[2]->IsUnique(list, 0));  // itself is passed over, 0 and 1 are not
  // Offsets at or past the end leave nothing to compare, so the material counts as unique.
  EXPECT_TRUE(list[2]->IsUnique(list, 3));
  EXPECT_TRUE(list[0]->IsUnique(list, 99));
  list[0]->Flags2 = 0x200;
  list[1]->Flags2 = 0x200;
  // Once list[0] is dynamic it reports unique even though list[1] is identical to it.
  EXPECT_TRUE(list[0]->IsUnique(list, 1));
}

// The hash-set answer must be the pairwise one, first equal material first,
// through every way two materials can be told apart or not.
TEST_F(MaterialInfoTest, FirstEqualMaterialsAnswersAsComparingEveryPair) {
  textures.push_back(std::make_unique<TTextureInfo>("diff.dds"));  // texture 7, DIFF.DDS in another case
  content::TMaterialList list;
  const auto add = [&](const std::function<void(TMaterialInfo&)>& change) {
    list.push_back(std::make_unique<TMaterialInfo>(Material(0x2 | 0x8)));
    change(*list.back());
  };
  const auto same = [](TMaterialInfo&) {};
  const auto nan = std::numeric_limits<float>::quiet_NaN();
  add(same);                                                   // 0
  add([](TMaterialInfo& m) { m.Buffer[0] = 7; });              // 1: the same name in another case
  add([](TMaterialInfo& m) { m.Flags2 = 0x10; });              // 2: dynamic
  add([](TMaterialInfo& m) { m.Flags2 = 0x10; });              // 3: dynamic, equal to 2
  add([&](TMaterialInfo& m) { m.TemperatureScale = nan; });    // 4: equal to nothing
  add([&](TMaterialInfo& m) { m.TemperatureScale = nan; });    // 5
  add([](TMaterialInfo& m) { m.DetailRotation = -0.0f; });     // 6: -0 equals 0 ...
  add([](TMaterialInfo& m) { m.DetailRotation = 1.0f; });      // 7
  add([](TMaterialInfo& m) { m.Buffer[3] = 99; });             // 8: broken specular word
  add([](TMaterialInfo& m) { m.Buffer[3] = 99; });             // 9: the same broken word
  add([](TMaterialInfo& m) { m.Buffer[3] = 98; });             // 10: another broken word
  add([](TMaterialInfo& m) { m.Script = "Gear"; });            // 11
  add([](TMaterialInfo& m) { m.Script = "gEAR"; });            // 12
  add([](TMaterialInfo& m) { m.Buffer[20] = 5; });             // 13: a value word
  add([](TMaterialInfo& m) { m.Buffer[30] = 5; });             // 14: past the record, equal to 0
  // 15: a MAT3 record with the values of 0 is of another kind.
  list.push_back(std::make_unique<TMaterialInfo>(true));
  list.back()->AllTextures = &textures;
  list.back()->Flags1 = list[0]->Flags1;
  list.back()->Buffer = list[0]->Buffer;
  add([](TMaterialInfo& m) { m.Buffer[0] = 7; });              // 16: equal to 0 again

  // want[i] is the first earlier index equal to i, or i itself: dynamic 2 and 3 stay themselves,
  // NaN in 4 and 5 matches nothing, -0 in 6 joins 0, the word past the record in 14 is ignored,
  // and the 29-word MAT3 record 15 stands alone.
  const std::vector<int32_t> want = {0, 0, 2, 3, 4, 5, 0, 7, 8, 8, 10, 11, 11, 13, 0, 15, 0};
  EXPECT_EQ(content::FirstEqualMaterials(list), want);
  EXPECT_FALSE(list[0]->EqualToWithTexture(*list[15]));
  EXPECT_FALSE(list[15]->EqualToWithTexture(*list[0]));
  // Recomputes the answer by brute force: a non-dynamic material takes the first earlier index
  // whose EqualToWithTexture holds.
  for (size_t i = 0; i < list.size(); ++i) {
    int32_t pairwise = static_cast<int32_t>(i);
    if (!list[i]->IsDynamic())
      for (size_t j = 0; j < i; ++j)
        if (list[j]->EqualToWithTexture(*list[i])) {
          pairwise = static_cast<int32_t>(j);
          break;
        }
    EXPECT_EQ(want[i], pairwise) << i;
    // Any two materials the set treats as equal must also hash alike.
    if (want[i] != static_cast<int32_t>(i)) {
      EXPECT_EQ(list[i]->HashWithTexture(), list[want[i]]->HashWithTexture()) << i;
    }
  }
}

TEST_F(MaterialInfoTest, RestoreGivesBackAllBytesOfTheBuffer) {
  TMaterialInfo m = Material(0x2 | 0x40);
  m.Flags2 = 0x8;
  m.Buffer[40] = 0xCAFEBABE;  // beyond the record: kept as well
  const auto before = m.Buffer;
  m.BackupValues();
  m.SetEnvironmentAmount(3.5f);
  m.SetUsesP3DEnvironmentTexture(false);
  m.Flags2 = 0;
  m.Buffer[40] = 0;
  m.RestoreValues();
  // 164 bytes covers words 0 to 40, so the restore must reach word 40 beyond the record, which was
  // zeroed after the backup.
  EXPECT_EQ(std::memcmp(m.Buffer.data(), before.data(), 164), 0);
  // 0x42 is 0x2 with the environment bit 0x40 back on after it was cleared.
  EXPECT_EQ(m.Flags1, 0x42u);
  EXPECT_EQ(m.Flags2, 0x8u);
}

}  // namespace
