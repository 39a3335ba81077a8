/*
 * Tests material profiles. TMaterialChange marks the words that differ between an original and an
 * edited material and applies only those. TModelProfile builds one delta per changed material and
 * applies or copies them onto another list. TMaterialFinder picks a delta's material when its
 * stored index cannot be used.
 */
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/model/material_profile.h"
#include "test_support.h"

namespace {

using content::TMaterialChange;
using content::TMaterialFinder;
using content::TMaterialFindOption;
using content::TMaterialInfo;
using content::TMaterialList;
using content::TModelProfile;
using content::TTextureInfo;
using content::TTextureList;
using modeltest::RecordingLog;

constexpr uint32_t kDiffuse = TMaterialInfo::kHasDiffuse;
constexpr uint32_t kSpecular = TMaterialInfo::kHasSpecular;

// A small model: four textures and materials made from a few words.
struct Model {
  // The texture order fixes the indices used below: BODY.DDS 0, body_spec.dds 1, GLASS.DDS 2,
  // Wheel.dds 3.
  Model() {
    for (const char* n : {"BODY.DDS", "body_spec.dds", "GLASS.DDS", "Wheel.dds"})
      textures.push_back(std::make_unique<TTextureInfo>(n));
  }
  // Word 0 holds the diffuse texture index, word 3 the specular one and word 15 the power; words 7
  // to 14 get a fixed value. MaterialIndex is the position in the list.
  TMaterialInfo& Add(uint32_t flags1, uint32_t diffuse, uint32_t specular = 0, uint32_t flags2 = 0,
                     uint32_t power = 0x42000000) {
    auto m = std::make_unique<TMaterialInfo>(false);
    m->AllTextures = &textures;
    m->MaterialIndex = static_cast<int32_t>(materials.size());
    m->Flags1 = flags1;
    m->Flags2 = flags2;
    m->Buffer[0] = diffuse;
    m->Buffer[3] = specular;
    m->Buffer[15] = power;
    for (int w = 7; w < 15; ++w) m->Buffer[w] = 0x3F000000;
    materials.push_back(std::move(m));
    return *materials.back();
  }
  // A copy of the materials that shares this model's textures.
  TMaterialList Copy() const {
    TMaterialList out;
    for (const auto& m : materials) out.push_back(std::make_unique<TMaterialInfo>(*m));
    return out;
  }
  TTextureList textures;
  TMaterialList materials;
};

// Position of m in list by pointer identity; -1 when it is absent, which is also the answer for a
// null finder result.
int IndexIn(const TMaterialList& list, const TMaterialInfo* m) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == m) return static_cast<int>(i);
  return -1;
}

TEST(MaterialChange, MarksOnlyWhatDiffersAndAppliesOnlyMarkedWords) {
  Model model;
  TMaterialInfo& original = model.Add(kDiffuse, 0);
  TMaterialInfo edited = original;
  edited.Flags1 |= 0x800;
  edited.SetEnvironmentAmount(0.75f);
  edited.Buffer[40] = 9;  // beyond the file's words, still a word of the record

  TMaterialChange change;
  change.ChangedBuffer[5] = true;  // stale mark: InitDelta starts from a reset
  change.InitDelta(original, edited);
  EXPECT_TRUE(change.ChangedFlags1);
  EXPECT_FALSE(change.ChangedFlags2);
  // SetEnvironmentAmount changes word 18 only, and word 40 was set directly, so exactly these two
  // marks appear.
  for (int i = 0; i < TMaterialChange::kWords; ++i) EXPECT_EQ(change.ChangedBuffer[i], i == 18 || i == 40) << i;
  EXPECT_EQ(change.Flags1, edited.Flags1);
  // The change holds edited values in marked words and original values elsewhere, as word 15
  // shows.
  EXPECT_EQ(change.Buffer[18], edited.Buffer[18]);
  EXPECT_EQ(change.Buffer[15], original.Buffer[15]);

  // Unmarked words keep the target's values even where the change holds others.
  TMaterialInfo target = *model.materials[0];
  target.Buffer[15] = 0x11111111;
  target.Flags2 = 0x10;
  change.Buffer[15] = 0x22222222;
  change.Flags2 = 0x8;
  // Apply copies Flags1, word 18 and word 40 only; the Flags2 and word 15 values held by the
  // change are ignored because they are unmarked.
  change.Apply(target);
  EXPECT_EQ(target.Flags1, edited.Flags1);
  EXPECT_EQ(target.Flags2, 0x10u);
  EXPECT_EQ(target.Buffer[15], 0x11111111u);
  EXPECT_EQ(target.EnvironmentAmount(), 0.75f);
  EXPECT_EQ(target.Buffer[40], 9u);

  change.Reset();
  EXPECT_FALSE(change.ChangedFlags1);
  EXPECT_THAT(change.ChangedBuffer, testing::Each(false));
}

TEST(MaterialChange, TextureWordsPastTheTargetTextureListAreSkippedWithALogLine) {
  Model model;
  // Diffuse body_spec.dds (index 1), specular GLASS.DDS (index 2).
  TMaterialInfo& target = model.Add(kDiffuse | kSpecular, 1, 2);
  TMaterialChange change;
  change.Buffer[0] = 3;  // last texture: valid
  change.Buffer[3] = 4;  // one past the list
  change.Buffer[15] = 0x40000000;
  change.ChangedBuffer[0] = change.ChangedBuffer[3] = change.ChangedBuffer[15] = true;
  RecordingLog log;
  // With four textures, index 3 is the last valid one and 4 is rejected. Word 3 keeps 2, so the
  // specular name stays GLASS.DDS, while the non-texture word 15 is still applied.
  change.Apply(target, &log);
  EXPECT_EQ(target.Buffer[0], 3u);
  EXPECT_EQ(target.Buffer[3], 2u);
  EXPECT_EQ(target.SpecularTexture(), "GLASS.DDS");
  EXPECT_EQ(target.Buffer[15], 0x40000000u);
  EXPECT_THAT(log.lines, testing::ElementsAre("Texture index 4 in word 3 of material 0 is outside the model's "
                                              "texture list (4 textures); word left unchanged"));
}

TEST(MaterialProfile, GenerateMakesOneDeltaPerChangedMaterial) {
  Model model;
  model.Add(kDiffuse, 0);
  model.Add(kDiffuse | kSpecular, 2, 1);
  model.Add(kDiffuse, 3);
  TModelProfile profile;
  TMaterialList same = model.Copy();
  // An unchanged copy yields no deltas and still counts as success.
  ASSERT_TRUE(profile.Generate(model.materials, same));
  EXPECT_TRUE(profile.Items().empty());

  TMaterialList edited = model.Copy();
  edited[1]->SetPrecipitationOffset(0.5f);
  edited[1]->Flags2 = 0x8;
  // Generate replaces the earlier items, so this run reports only material 1's delta.
  ASSERT_TRUE(profile.Generate(model.materials, edited));
  ASSERT_EQ(profile.Items().size(), 1u);
  const auto& delta = *profile.Items()[0];
  // The search keys come from the original material: diffuse GLASS.DDS (index 2), specular
  // body_spec.dds (index 1), and its Flags2 of 0 rather than the edited 0x8.
  EXPECT_EQ(delta.Find().Index, 1);
  EXPECT_EQ(delta.Find().DiffuseName, "GLASS.DDS");
  EXPECT_EQ(delta.Find().SpecularName, "body_spec.dds");
  EXPECT_EQ(delta.Find().Flags1, model.materials[1]->Flags1);
  EXPECT_EQ(delta.Find().Flags2, 0u);  // the original's
  EXPECT_TRUE(delta.Change().ChangedFlags2);
  EXPECT_TRUE(delta.Change().ChangedBuffer[19]);

  // A second list shorter than the first cannot be compared.
  edited.pop_back();
  // A failed Generate also leaves the profile empty, dropping the earlier delta.
  EXPECT_FALSE(profile.Generate(model.materials, edited));
  EXPECT_TRUE(profile.Items().empty());
}

TEST(MaterialFinder, FiltersNarrowInOrderAndAnswerOnlyAUniqueMaterial) {
  struct Case {
    const char* what;
    std::vector<std::array<uint32_t, 5>> materials;  // flags1, diffuse, specular, flags2, power
    int source;                                      // material the option is made from
    std::optional<std::string> diffuseName;          // overrides the option's diffuse name
    int expected;                                    // -1: none
  };
  const uint32_t P = 0x42000000;
  // Names compare without regard to case. Two equal materials leave two candidates, so nothing is
  // returned. In the stopping case the option carries GLASS.DDS with material 1's power, yet
  // material 0 is returned, because the name filter already leaves one before power is compared.
  const Case cases[] = {
      {"differ only in Flags2", {{kDiffuse, 0, 0, 0x8, P}, {kDiffuse, 0, 0, 0x0, P}}, 1, {}, 1},
      {"two fully equal materials", {{kDiffuse, 0, 0, 0, P}, {kDiffuse, 0, 0, 0, P}}, 0, {}, -1},
      {"one material, other diffuse name", {{kDiffuse, 0, 0, 0, P}}, 0, "GLASS.DDS", -1},
      {"one material, same name in other case", {{kDiffuse, 0, 0, 0, P}}, 0, "body.dds", 0},
      // the only GLASS material is taken although its power differs: the search stops when one is left
      {"stops as soon as one is left", {{kDiffuse, 2, 0, 0, P + 5}, {kDiffuse, 0, 0, 0, P}}, 1, "GLASS.DDS", 0},
      {"specular name separates equal diffuse",
       {{kDiffuse | kSpecular, 0, 1, 0, P}, {kDiffuse | kSpecular, 0, 2, 0, P}}, 1, {}, 1},
      {"two empty names are equal", {{0, 0, 0, 0, P}, {kDiffuse, 0, 0, 0, P}}, 0, {}, 0},
      {"power separates", {{kDiffuse, 0, 0, 0, P}, {kDiffuse, 0, 0, 0, P + 1}}, 1, {}, 1},
      {"nothing matches", {{kDiffuse, 0, 0, 0, P}, {kDiffuse, 0, 0, 0, P + 1}}, 0, "Wheel.dds", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model;
    for (const auto& m : c.materials) model.Add(m[0], m[1], m[2], m[3], m[4]);
    TMaterialFindOption option;
    option.FromMaterial(*model.materials[c.source], c.source);
    if (c.diffuseName) option.DiffuseName = *c.diffuseName;
    // The finder must return the exact object, or null when its filters leave none or more than
    // one.
    EXPECT_EQ(IndexIn(model.materials, TMaterialFinder::Find(model.materials, option)), c.expected);
  }
  EXPECT_EQ(TMaterialFinder::Find(TMaterialList{}, TMaterialFindOption{}), nullptr);
}

TEST(MaterialFinder, ABrokenTextureIndexFailsTheNameFilterInsteadOfThrowing) {
  Model model;
  model.Add(kDiffuse, 99);  // index outside the texture list
  model.Add(kDiffuse, 0);
  TMaterialFindOption option;
  option.FromMaterial(*model.materials[1], 1);
  // Index 99 does not throw; material 0 just fails the name filter, leaving material 1.
  EXPECT_EQ(TMaterialFinder::Find(model.materials, option), model.materials[1].get());
  option.FromMaterial(*model.materials[0], 0);
  EXPECT_EQ(option.DiffuseName, "");
}

// A profile changing material `index` of model: word 15 becomes power.
TModelProfile PowerProfile(const Model& model, int index, uint32_t power, int32_t storedIndex) {
  // One word of one material differs, so the profile holds a single delta; its stored index is
  // then overwritten to test how Apply picks the target.
  TMaterialList edited = model.Copy();
  edited[index]->Buffer[15] = power;
  TModelProfile profile;
  profile.Generate(model.materials, edited);
  for (auto& d : profile.Items()) d->Find().Index = storedIndex;
  return profile;
}

TEST(MaterialProfile, ApplyUsesTheIndexWhenAllowedAndWithinTheListElseTheFinder) {
  Model source;
  for (uint32_t i = 0; i < 4; ++i) source.Add(kDiffuse, i);
  source.Add(kDiffuse, 0, 0, 0, 0x41000000);  // same texture as material 0, other power

  struct Case {
    const char* what;
    int32_t storedIndex;
    bool canUseIndex;
    int expectedTarget;
  } cases[] = {{"index in range", 2, true, 2},
               {"index ignored", 2, false, 4},
               {"index 7 past a list of 5 falls back to the finder", 7, true, 4},
               {"negative index", -1, true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Material 4 shares BODY.DDS with material 0 and differs only in power, so the finder needs
    // the power to reach it.
    TModelProfile profile = PowerProfile(source, 4, 0x40400000, c.storedIndex);
    ASSERT_EQ(profile.Items().size(), 1u);
    TMaterialList target = source.Copy();
    // Apply answers how many deltas it applied. With the index allowed and in range (2 of 5),
    // material 2 is changed although the delta came from material 4; in every other case the
    // finder picks 4.
    EXPECT_EQ(profile.Apply(target, c.canUseIndex), 1);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(target[i]->Buffer[15], i == c.expectedTarget ? 0x40400000u : source.materials[i]->Buffer[15]) << i;
  }
}

TEST(MaterialProfile, ApplyPairsEveryDeltaBeforeChangingAnything) {
  Model model;
  model.Add(kDiffuse, 0, 0, 0, 0x3F800000);  // power 1
  model.Add(kDiffuse, 0, 0, 0, 0x40000000);  // power 2
  // Delta 1 turns material 0's power into 2; delta 2 looks for the power-2
  // material. Found after the first change, two would match and none be taken.
  TMaterialList edited = model.Copy();
  edited[0]->Buffer[15] = 0x40000000;
  edited[1]->Buffer[19] = 0x3E800000;
  TModelProfile profile;
  ASSERT_TRUE(profile.Generate(model.materials, edited));
  ASSERT_EQ(profile.Items().size(), 2u);

  TMaterialList target = model.Copy();
  // Both deltas land, each on its own material, with the stored index not used.
  EXPECT_EQ(profile.Apply(target, false), 2);
  EXPECT_TRUE(target[0]->EqualTo(*edited[0]));
  EXPECT_TRUE(target[1]->EqualTo(*edited[1]));
}

TEST(MaterialProfile, CopyFromAppliesOnlyToMaterialsOfTheChosenTextures) {
  Model model;
  model.Add(kDiffuse, 0);                  // BODY.DDS
  model.Add(kDiffuse, 2);                  // GLASS.DDS
  model.Add(kDiffuse, 3, 0, 0, 0x1);       // Wheel.dds
  model.Add(kDiffuse, 3, 0, 0, 0x1);       // Wheel.dds, equal: never found
  TMaterialList edited = model.Copy();
  for (auto& m : edited) m->SetEnvironmentAmount(0.5f);
  TModelProfile profile;
  ASSERT_TRUE(profile.Generate(model.materials, edited));
  // Every material changed, so there is one delta per material, four in all.
  ASSERT_EQ(profile.Items().size(), 4u);

  TMaterialList current = model.Copy();
  const std::vector<std::string> chosen = {"  glass.dds ", "WHEEL.DDS", "unknown.dds"};
  // Names are trimmed and compared without case, so "  glass.dds " picks material 1. WHEEL.DDS
  // matches two equal materials and unknown.dds matches none, so the count is 1.
  EXPECT_EQ(profile.CopyFrom(model.materials, current, chosen), 1);
  EXPECT_EQ(current[0]->EnvironmentAmount(), 0.0f);
  EXPECT_EQ(current[1]->EnvironmentAmount(), 0.5f);
  EXPECT_EQ(current[2]->EnvironmentAmount(), 0.0f);
  EXPECT_EQ(current[3]->EnvironmentAmount(), 0.0f);

  // A current list shorter than the position found is left alone.
  current.resize(1);
  // With one element left, position 1 of the GLASS.DDS material is out of reach, so the count
  // drops from 1 to 0.
  EXPECT_EQ(profile.CopyFrom(model.materials, current, chosen), 0);
}

}  // namespace
