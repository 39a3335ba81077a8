/*
 * Tests the tweak model and its catalogue: how a tweak loads, saves and exposes parameters, and
 * how hidden and ordered tweaks differ. They also cover how TModificationList builds its members
 * from catalogue entries, and how custom tweaks and the preset comment pass through a preset.
 * Presets are built with IniDocument::Parse and saved output is compared as text, so key order and
 * CR LF line ends are part of what is checked. The sample tweaks supply known sections and
 * defaults, while one test walks the default shipped list.
 */
#include <gtest/gtest.h>

#include <set>

#include "logic/always.h"
#include "logic/custom_adjustments.h"
#include "logic/worker.h"
#include "platform/ini_document.h"
#include "sample_tweaks.h"

namespace brelvan {
namespace {

using platform::IniDocument;
using test::TSampleTweak;

// Load first resets the tweak to its defaults and to inactive, then reads its section, whose name
// matches case-insensitively.
TEST(TweakModel, LoadResetsAndReads) {
  auto tweak = MakeModification<TSampleTweak>();
  EXPECT_FALSE(tweak->Active());
  EXPECT_EQ(tweak->FRed, "1.00");

  tweak->SetActive(true);
  tweak->FRed = "3";
  // The settings made just before are discarded by the reset because the preset has no matching
  // section.
  tweak->Load(IniDocument::Parse("[OTHER]\nIsActive=1\n"));
  EXPECT_FALSE(tweak->Active()) << "a missing section leaves the tweak inactive";
  EXPECT_EQ(tweak->FRed, "1.00") << "and its values at their defaults";

  tweak->Load(IniDocument::Parse("[sample section]\nIsActive=yes\nRed=0.5\n"));
  EXPECT_FALSE(tweak->Active()) << "an IsActive that is no integer counts as 0";
  EXPECT_EQ(tweak->FRed, "0.5") << "the values are read all the same";

  // Any non-zero integer activates the tweak, and Red returns to its default because this section
  // lacks that key.
  tweak->Load(IniDocument::Parse("[SAMPLE SECTION]\nIsActive=2\nUseIt=1\n"));
  EXPECT_TRUE(tweak->Active());
  EXPECT_EQ(tweak->FRed, "1.00");
  EXPECT_EQ(tweak->FUse, "1");
}

TEST(TweakModel, SaveWritesActiveThenOwnKeys) {
  auto tweak = MakeModification<TSampleTweak>();
  tweak->SetActive(true);
  tweak->FRed = "0.25";
  IniDocument ini;
  tweak->Save(ini);
  // IsActive comes first, then the keys in declaration order, each line ending in CR LF; the
  // horizontal line writes nothing.
  EXPECT_EQ(ini.Text(), "[SAMPLE SECTION]\r\nIsActive=1\r\nRed=0.25\r\nUseIt=0\r\n");
}

// A tweak without a preset section stays active: SetActive(false) and Load leave it on, and Save
// writes nothing for it.
TEST(TweakModel, HiddenTweakStaysActiveAndWritesNothing) {
  auto hidden = MakeModification<TAddCloudDistanceValue>();
  EXPECT_TRUE(hidden->Active());
  hidden->SetActive(false);
  EXPECT_TRUE(hidden->Active());
  hidden->Load(IniDocument::Parse("[KSV VERSION]\nPreset format=2\n"));
  EXPECT_TRUE(hidden->Active());
  IniDocument ini;
  hidden->Save(ini);
  EXPECT_EQ(ini.Text(), "");
}

// The parameters hold pointers into the tweak, so SetValue writes straight into FRed.
TEST(TweakModel, ParametersPointAtTheTweaksFields) {
  auto tweak = MakeModification<TSampleTweak>();
  TParameterList params;
  tweak->CollectParameter(params);
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0]->Name(), "Red");
  EXPECT_FALSE(params[0]->IsCheckBox());
  // The horizontal line is its own parameter type, with a description but no value.
  EXPECT_NE(dynamic_cast<TModificationHorizontalLine*>(params[1].get()), nullptr);
  EXPECT_EQ(params[1]->Description(), "Advanced");
  EXPECT_FALSE(params[1]->HasValue());
  EXPECT_TRUE(params[2]->IsCheckBox());
  EXPECT_EQ(params[2]->Description(), "Help line");

  params[0]->SetValue("0.75");
  EXPECT_EQ(tweak->FRed, "0.75");
  EXPECT_FALSE(params[2]->Checked());
  params[2]->SetValue("x");
  EXPECT_TRUE(params[2]->Checked()) << "every value but \"0\" shows ticked";
}

// One reading of a check box for the editor and the apply run: a number is
// ticked unless it is zero; the words older presets use keep their meaning.
TEST(TweakModel, CheckBoxValuesHaveOneReading) {
  struct Case {
    const char* text;
    bool ticked;
  };
  // Numbers are parsed, so "00", "0.0" and "-0" read as unticked and "1e-3" as ticked. The listed
  // words are matched in either case.
  const Case taken[] = {{"1", true},    {"0", false},    {"1.0", true},  {"-0", false},  {"00", false},
                        {"0.0", false}, {"2", true},     {"-1", true},   {" 1 ", true},  {"1e-3", true},
                        {"yes", true},  {"Yes", true},   {"no", false},  {"true", true}, {"FALSE", false},
                        {"on", true},   {"off", false}};
  auto tweak = MakeModification<TSampleTweak>();
  TParameterList params;
  tweak->CollectParameter(params);
  TModificationParameter& box = *params[2];
  for (const auto& c : taken) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(box.Accepts(c.text));
    ASSERT_TRUE(box.TrySetValue(c.text));
    EXPECT_EQ(box.Checked(), c.ticked);
    EXPECT_EQ(CheckBoxTicked(c.text), c.ticked);
  }
  // Text that is neither a plain number nor one of those words is refused with a message,
  // including hex and comma decimals.
  for (const char* refused : {"", "maybe", "1;}", "0x1", "y", "1,0"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(box.Accepts(refused));
    EXPECT_FALSE(box.RefusalText(refused).empty());
  }
}

// The order is read from the Index key. A non-integer leaves it at 0 here, and Save writes Index
// after IsActive.
TEST(TweakModel, OrderedTweakReadsIndex) {
  auto tweak = MakeModification<test::TSampleOrdered>("ORDERED", "Ordered", 0);
  tweak->Load(IniDocument::Parse("[ORDERED]\nIsActive=1\nIndex=7\n"));
  EXPECT_EQ(tweak->Order(), 7);
  tweak->Load(IniDocument::Parse("[ORDERED]\nIsActive=1\nIndex=seven\n"));
  EXPECT_EQ(tweak->Order(), 0);
  IniDocument ini;
  tweak->SetOrder(-3);
  tweak->Save(ini);
  EXPECT_EQ(ini.Text(), "[ORDERED]\r\nIsActive=1\r\nIndex=-3\r\n");
}

// The builder runs an entry early when another entry asks for it through At, so "five" is created
// first. The list still keeps place order, so "two" comes first in it.
TEST(Catalogue, BuilderCreatesLinkedTweaksFirstAndKeepsPlaceOrder) {
  std::vector<std::string> created;
  TCatalogueEntries entries;
  auto make = [&created](std::string name) {
    created.push_back(name);
    return MakeModification<TSampleTweak>("KEY_" + name, name);
  };
  entries.push_back({5, [&](TCatalogueBuilder&) { return make("five"); }});
  entries.push_back({2, [&](TCatalogueBuilder& b) {
                       auto& linked = b.At<TSampleTweak>(5);
                       auto t = make("two");
                       t->FRed = linked.Name();
                       return t;
                     }});
  TModificationList list(std::move(entries));
  EXPECT_EQ(created, (std::vector<std::string>{"five", "two"}));
  ASSERT_EQ(list.Items().size(), 2u);
  EXPECT_EQ(list.Items()[0]->Name(), "two");
  EXPECT_EQ(static_cast<TSampleTweak&>(*list.Items()[0]).FRed, "five");
}

// A taken place, a cycle of At calls, and an At on a place with no entry each throw
// std::logic_error while the list is built.
TEST(Catalogue, BuilderRejectsTakenPlacesAndLinkCycles) {
  auto plain = [](TCatalogueBuilder&) { return MakeModification<TSampleTweak>(); };
  EXPECT_THROW(TModificationList({{1, plain}, {1, plain}}), std::logic_error);
  TCatalogueEntries cycle = {{1, [](TCatalogueBuilder& b) {
                                b.At(2);
                                return MakeModification<TSampleTweak>();
                              }},
                             {2, [](TCatalogueBuilder& b) {
                                b.At(1);
                                return MakeModification<TSampleTweak>();
                              }}};
  EXPECT_THROW(TModificationList(std::move(cycle)), std::logic_error);
  EXPECT_THROW(TModificationList({{1, [](TCatalogueBuilder& b) {
                                     b.At(9);
                                     return MakeModification<TSampleTweak>();
                                   }}}),
               std::logic_error);
}

TEST(Catalogue, ShippedCatalogueIsConsistent) {
  // Default construction builds the shipped catalogue.
  TModificationList list;
  std::set<std::string> keys;
  std::vector<std::string> hidden;
  for (const auto& item : list.Items()) {
    // An empty ConfigKey marks a hidden preparation tweak: it belongs to no group and must be
    // active.
    if (item->ConfigKey().empty()) {
      EXPECT_EQ(item->GroupName(), TGroupNameType::gnNone) << item->Name();
      EXPECT_TRUE(item->Active()) << item->Name();
      hidden.push_back(item->Name());
      continue;
    }
    // Sections are compared upper-cased because preset section names match case-insensitively.
    std::string folded = item->ConfigKey();
    for (auto& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(keys.insert(folded).second) << "preset section used twice: " << item->ConfigKey();
    EXPECT_NE(item->GroupName(), TGroupNameType::gnNone) << item->Name();
  }
  // The five preparations keep their relative order, whatever joins between them.
  EXPECT_EQ(hidden, (std::vector<std::string>{"Fog gamma correction preparation",
                                              "GGX Specular lighting preparation",
                                              "Advanced shader optimization preparation",
                                              "Add additional shader methods",
                                              "Add required distance value to cloud shader"}));
}

// Names sort case-insensitively, so "beta" comes before "waves" and "Zulu" comes last; a group
// with no members yields an empty list.
TEST(Catalogue, SortedGroupIgnoresCase) {
  TCatalogueEntries entries;
  int place = 1;
  for (const char* name : {"waves", "Alpha", "beta", "Zulu"})
    entries.push_back({place++, [name](TCatalogueBuilder&) {
                         return MakeModification<TSampleTweak>(std::string("K_") + name, name);
                       }});
  TModificationList list(std::move(entries));
  std::vector<TModification*> group;
  list.GetSortedGroup(TGroupNameType::gnWater, group);
  std::vector<std::string> names;
  for (auto* t : group) names.push_back(t->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "waves", "Zulu"}));
  group.clear();
  list.GetSortedGroup(TGroupNameType::gnClouds, group);
  EXPECT_TRUE(group.empty());
}

// Only two tweaks result. The lower-case custom_tweak2 section is not taken as a custom tweak, and
// Nowhere.fx names no known shader. The shader name matches in any case: general.FX selects the
// general file and the hdr path selects HDR. OldPattern 61 decodes to the single line "a".
TEST(CustomTweaks, LoadedFromCustomSectionsOnly) {
  TModificationList list(test::SampleCatalogue());
  list.Load(IniDocument::Parse(
      "[KSV VERSION]\nPreset format=2\n"
      "[CUSTOM_TWEAK1]\nIsActive=1\nIndex=3\nShader=general.FX\nName=First\nOldPattern=61\nNewPattern=62\n"
      "[custom_tweak2]\nIsActive=1\nShader=General.fx\nName=Lower\n"
      "[CUSTOM_TWEAK3]\nIsActive=1\nShader=Nowhere.fx\nName=Skipped\n"
      "[CUSTOM_TWEAK4]\nIsActive=0\nShader=postprocess\\hdr.hlsl\nName=Off\nOldPattern=616\n"));
  std::vector<TCustomAdjustment*> custom;
  for (const auto& item : list.Items())
    if (auto* c = dynamic_cast<TCustomAdjustment*>(item.get())) custom.push_back(c);
  ASSERT_EQ(custom.size(), 2u);
  EXPECT_EQ(custom[0]->Name(), "First");
  EXPECT_EQ(custom[0]->FileName(), TFileNameType::tfGeneral);
  EXPECT_EQ(custom[0]->GroupName(), TGroupNameType::gnCustomAdjustments);
  EXPECT_EQ(custom[0]->ConfigKey(), "CUSTOM_TWEAK1");
  EXPECT_EQ(custom[0]->Order(), 3);
  EXPECT_TRUE(custom[0]->Active());
  EXPECT_EQ(custom[0]->OldText(), (TLineList{"a"}));
  EXPECT_EQ(custom[1]->FileName(), TFileNameType::tfHDR);
  EXPECT_FALSE(custom[1]->Active());
  EXPECT_TRUE(custom[1]->OldText().empty()) << "odd hex length decodes to nothing";

  // A new Load drops the custom tweaks of the previous preset.
  list.Load(IniDocument::Parse("[KSV VERSION]\nPreset format=2\n"));
  for (const auto& item : list.Items())
    EXPECT_EQ(dynamic_cast<TCustomAdjustment*>(item.get()), nullptr)
        << "a second preset drops the first one's custom tweaks";
}

// The comment is stored as one preset value with each line break replaced by the marker shown in
// stored; loading turns each marker back into CR LF.
TEST(CustomTweaks, CommentKeepsItsLines) {
  // Every kind of line break survives as a line break (read back as CR LF).
  struct Case {
    const char* comment;
    const char* stored;
    const char* loaded;
  } cases[] = {
      {"line one\r\nline two", "line one~^#line two", "line one\r\nline two"},
      {"line one\nline two\n\nfour", "line one~^#line two~^#~^#four",
       "line one\r\nline two\r\n\r\nfour"},
      {"a\rb", "a~^#b", "a\r\nb"},
  };
  for (const auto& c : cases) {
    // A fresh list for each case keeps the comment of one case out of the next.
    TModificationList list(test::SampleCatalogue());
    list.SetComment(c.comment);
    IniDocument ini;
    list.Save(ini);
    EXPECT_EQ(ini.Value("PRESET COMMENTS", "Comment"), c.stored) << c.comment;
    TModificationList other(test::SampleCatalogue());
    other.Load(IniDocument::Parse(ini.Text()));
    EXPECT_EQ(other.Comment(), c.loaded) << c.comment;
  }
}

}  // namespace
}  // namespace brelvan
