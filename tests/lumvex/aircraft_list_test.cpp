// The aircraft list's logic: search words, which field a search matches,
// the type filter and the shading groups, on records made here.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Logic.AircraftList.h"
#include "platform/ini_document.h"

namespace lumvex {
namespace {

using Words = std::vector<std::string>;

// A model record whose two stream openers return null; it exists only so that entries have a model
// attached, and no test here opens a model.
class TFakeModel final : public content::TModelInformation {
 public:
  TFakeModel() : TModelInformation(nullptr, "C:\\model\\model.cfg", false) {}
  std::unique_ptr<std::istream> OpenOriginalModel() const override { return nullptr; }
  std::unique_ptr<std::istream> OpenModel() const override { return nullptr; }
};

// Builds one aircraft record from a one-section ini, with the variation and the type quoted; the
// display tests expect the variation back as ShortName (Entry("t1", "A", …) is shown as "A"), and
// Sim defaults to "Sim".
std::unique_ptr<content::TAircraftInformation> Entry(const std::string& Title, const std::string& Variation,
                                                     const std::string& UiType, const std::string& Sim = "Sim") {
  const auto ini = platform::IniDocument::Parse("[fltsim.0]\r\ntitle=" + Title + "\r\nui_variation=\"" + Variation +
                                                "\"\r\nui_type=\"" + UiType + "\"\r\nsim=" + Sim + "\r\n");
  return std::make_unique<content::TAircraftInformation>(nullptr, "C:\\a\\aircraft.cfg", "fltsim.0", ini);
}

TEST(AircraftListTest, SearchWords) {
  struct Case {
    const char* text;
    Words words;
  };
  // The cases show the splitting rule: outer spaces, tabs and line ends are trimmed and the text
  // is lowercased, but inner text is cut at each single space, so two spaces between words give an
  // empty word ("  Vexa  TRAINER " gives vexa, "", trainer), while empty or blank text gives no
  // words.
  for (const Case& c : {Case{"", {}}, Case{"   ", {}}, Case{"Vexa", {"vexa"}},
                        Case{"  Vexa  TRAINER ", {"vexa", "", "trainer"}}, Case{"\tred\r\n", {"red"}},
                        Case{"\xC3\x89" "cole", {"\xC3\xA9" "cole"}}})
    EXPECT_EQ(SearchWords(c.text), c.words) << '"' << c.text << '"';
}

TEST(AircraftListTest, EveryWordMustBeInOneField) {
  const auto entry = Entry("Vexa Trainer Caf\xC3\xA9", "Red Livery", "School");
  struct Case {
    const char* search;
    bool matches;
  };
  // A search matches when all its words occur, as substrings, in one and the same field (title,
  // variation or type). So "ainer exa" hits the title, but "trainer red" fails because its words
  // sit in the title and the variation; the empty search and the empty words from doubled spaces
  // match anything.
  for (const Case& c : {Case{"", true}, Case{"vexa trainer", true}, Case{"  TRAINER   vexa  ", true},
                        Case{"red livery", true}, Case{"school", true}, Case{"CAF\xC3\x89", true},
                        Case{"trainer red", false}, Case{"school vexa", false}, Case{"glider", false},
                        Case{"ainer exa", true}})
    EXPECT_EQ(MatchesWords(*entry, SearchWords(c.search)), c.matches) << '"' << c.search << '"';
}

// Loads records into a real TAircraftList and reads back the display list's short names and
// shading tags.
class AircraftListDisplayTest : public ::testing::Test {
 protected:
  // Each entry: short name, UI type, sim; all with a model unless told.
  void Fill(std::vector<std::unique_ptr<content::TAircraftInformation>> Entries) {
    // One shared fake model serves every entry; only an entry titled "no model" is left without
    // one, and the context is moved into the list.
    content::TScannerContext context;
    context.Models.push_back(std::make_unique<TFakeModel>());
    for (auto& entry : Entries) {
      if (entry->Name != "no model") entry->ModelItem = context.Models.front().get();
      context.Aircrafts.push_back(std::move(entry));
    }
    List.Assign(std::move(context));
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> names;
    for (const auto* entry : List.DisplayAircrafts()) names.push_back(entry->ShortName);
    return names;
  }
  std::vector<int> Tags() const {
    std::vector<int> tags;
    for (const auto* entry : List.DisplayAircrafts()) tags.push_back(entry->UIDisplayTag);
    return tags;
  }

  TAircraftList List;
};

// Order and tags traced: the types sort without regard to case, so Trainer and trainer (A, B) come
// first with tag 0, then Zeppelin (C, D) with tag 1, then zz (E) back to tag 0, the tag flipping
// at each new type.
TEST_F(AircraftListDisplayTest, SortedByTypeThenShortNameAndShadedByType) {
  std::vector<std::unique_ptr<content::TAircraftInformation>> entries;
  entries.push_back(Entry("t5", "E", "zz"));
  entries.push_back(Entry("t4", "D", "Zeppelin"));
  entries.push_back(Entry("t2", "B", "trainer"));
  entries.push_back(Entry("t3", "C", "Zeppelin"));
  entries.push_back(Entry("t1", "A", "Trainer"));
  entries.push_back(Entry("no model", "F", "Trainer"));
  Fill(std::move(entries));
  List.UpdateDisplay("", "");
  EXPECT_EQ(Shown(), (Words{"A", "B", "C", "D", "E"})) << "an entry without a model is never listed";
  EXPECT_EQ(Tags(), (std::vector<int>{0, 0, 1, 1, 0})) << "types differing in case are one group";

  // C had tag 1 in the full list; with only C shown it must be 0, so the tags are worked out again
  // on every filtered view rather than kept from the last one.
  List.UpdateDisplay("", "");
  List.UpdateDisplay("t3", "");
  EXPECT_EQ(Shown(), (Words{"C"}));
  EXPECT_EQ(Tags(), (std::vector<int>{0})) << "the first shown entry starts the shading";
}

// The sim names "Vexa_Trainer" and "vexa trainer" differ only in case and underscore versus space,
// so they collapse into one filter entry shown as "Vexa Trainer".
TEST_F(AircraftListDisplayTest, TypeFilterIgnoresCase) {
  std::vector<std::unique_ptr<content::TAircraftInformation>> entries;
  entries.push_back(Entry("Vexa Trainer", "A", "T", "Vexa_Trainer"));
  entries.push_back(Entry("Other Trainer", "B", "T", "vexa trainer"));
  entries.push_back(Entry("Alpha One", "C", "T", "Alpha"));
  Fill(std::move(entries));
  EXPECT_EQ(List.TypeFilterNames(), (Words{"Alpha", "Vexa Trainer"})) << "sorted, one spelling per type";

  struct Case {
    const char* search;
    const char* filter;
    Words shown;
  };
  // The filter is compared without case and applies on top of the search: an empty filter shows
  // all, an unknown filter shows none, and "trainer" under filter "alpha" is empty because C's
  // title has no "trainer".
  for (const Case& c : {Case{"", "", {"A", "B", "C"}}, Case{"", "VEXA TRAINER", {"A", "B"}},
                        Case{"trainer", "alpha", {}}, Case{"one", "Alpha", {"C"}}, Case{"", "Beta", {}}}) {
    List.UpdateDisplay(c.search, c.filter);
    EXPECT_EQ(Shown(), c.shown) << c.search << " / " << c.filter;
  }
}

}  // namespace
}  // namespace lumvex
