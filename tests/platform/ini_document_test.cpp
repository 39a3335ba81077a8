/*
 * Checks IniDocument, which parses INI text into sections and keys matched without regard to case,
 * answers lookups and edits the text in place. Parse keeps every byte, so Text returns the input
 * unchanged. SetValue, RemoveKey and RemoveSection rewrite only the affected lines, and afterwards
 * lookups must agree with parsing the edited text afresh. Value strips the quotes that RawValue
 * keeps, the first section and first key of a name win over later ones, and Load and Save go
 * through files with an error string on failure.
 */
#include "platform/ini_document.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/safe_file.h"
#include "temp_folder.h"

namespace {

using platform::IniDocument;

// The sample packs in the cases the reader must handle: a UTF-8 byte order mark, a key before any
// header, comments, and spaces around names and values. It also has a repeated key and section,
// quotes matched and unmatched, a line without =, a value holding =, a header without ], and no
// line end after the last line.
const std::string kSample =
    "\xEF\xBB\xBF"
    "top = level\r\n"
    "; a comment = not a key\r\n"
    "[Main]\r\n"
    "  Name  =  Spaced Value  \r\n"
    "name=second wins nothing\r\n"
    "Quoted=\"  kept inside  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "  ; indented comment=1\r\n"
    "Path=C:\\a=b\r\n"
    "\r\n"
    "[ Other ]\r\n"
    "key=1\r\n"
    "[main]\r\n"
    "Hidden=in the second Main\r\n"
    "[Broken\r\n"
    "[Caf\xC3\x89]\r\n"
    "\xC3\x89t\xC3\xA9=summer";

TEST(IniDocument, ReadsAsWindowsDoes) {
  const IniDocument doc = IniDocument::Parse(kSample);
  struct Case {
    std::string_view section, key;
    std::optional<std::string> value;
  } cases[] = {
      {"", "top", "level"},
      {"", "; a comment", std::nullopt},
      {"MAIN", "name", "Spaced Value"},
      {"main", "QUOTED", "  kept inside  "},
      {"Main", "Single", "x"},
      {"Main", "Half", "\"open"},
      {"Main", "Empty", ""},
      {"Main", "NoEquals", std::nullopt},
      {"Main", "; indented comment", std::nullopt},
      {"Main", "Path", "C:\\a=b"},
      {"Main", "Hidden", std::nullopt},  // only the first section of a name counts
      {" other ", "KEY", "1"},
      {"Missing", "key", std::nullopt},
      {"caf\xC3\xA9", "\xC3\xA9T\xC3\x89", "summer"},  // non-ASCII letters fold too
  };
  // Keys split at the first =, so Path keeps C:\a=b. A quote opened but never closed stays as
  // text, and a line without = or starting with ; is no key.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + std::string(c.key));
    EXPECT_EQ(doc.Value(c.section, c.key), c.value);
  }
  // The raw form keeps the quotes that Value drops, for writing a value back.
  EXPECT_EQ(doc.RawValue("main", "quoted"), "\"  kept inside  \"");
  EXPECT_EQ(doc.RawValue("Main", "Single"), "'x'");
  EXPECT_EQ(doc.RawValue("Main", "name"), "Spaced Value");
  EXPECT_EQ(doc.RawValue("Main", "Hidden"), std::nullopt);
  EXPECT_EQ(doc.ValueOr("Main", "Missing", "fallback"), "fallback");
  EXPECT_TRUE(doc.HasSection("MAIN"));
  EXPECT_FALSE(doc.HasSection("Broken"));
  // Sections lists each name once, in its first spelling and trimmed of surrounding spaces; the
  // header missing its ] adds no section.
  EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"", "Main", "Other", "Caf\xC3\x89"}));
  using Values = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(doc.SectionValues("other"), (Values{{"key", "1"}}));
  // SectionValues keeps file order and the first spelling of each key.
  EXPECT_EQ(doc.SectionValues("main").front(), (std::pair<std::string, std::string>{"Name", "Spaced Value"}));
  EXPECT_EQ(doc.SectionValues("main").size(), 6u);  // the duplicate "name" is left out
  // The text comes back byte for byte, with the mark at the start and the \r\n line ends included.
  EXPECT_EQ(doc.Text(), kSample);
}

TEST(IniDocument, TextRoundTripsEveryLineEnd) {
  for (const std::string text : {"", "\n", "a=1", "a=1\r\nb=2\nc=3\rd=4", "\r\n\r\n[s]\r\n", "x\n\n\ny=2\r"}) {
    EXPECT_EQ(IniDocument::Parse(text).Text(), text);
  }
}

TEST(IniDocument, ChangingAKeyRewritesExactlyThatLine) {
  IniDocument doc = IniDocument::Parse(kSample);
  doc.SetValue("main", "NAME", "new value");
  std::string expected = kSample;
  // The fourteen characters are Spaced Value and its two trailing spaces. Everything before the
  // value, including the spaces around the =, stays as it was.
  expected.replace(expected.find("Spaced Value  "), 14, "new value");
  EXPECT_EQ(doc.Text(), expected);

  doc.SetValue("", "TOP", "changed");  // on the first line, behind the BOM
  expected.replace(expected.find("level"), 5, "changed");
  EXPECT_EQ(doc.Text(), expected);
}

TEST(IniDocument, NewKeysGoToTheEndOfTheirSection) {
  struct Case {
    std::string before;
    std::string section, key, value;
    std::string after;
  } cases[] = {
      // After the last non-blank line, before the blank that parts sections.
      {"[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n", "a", "z", "3",
       "[A]\r\nx=1\r\n; note\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
      {"[A]\r\n\r\n[B]\r\n", "A", "z", "3", "[A]\r\nz=3\r\n\r\n[B]\r\n"},
      // A missing section is appended in the document's line-end style.
      {"[A]\nx=1\n", "New", "k", "v", "[A]\nx=1\n[New]\nk=v\n"},
      {"[A]\r\nx=1\n", "New", "k", "v", "[A]\r\nx=1\n[New]\r\nk=v\r\n"},
      {"", "New", "k", "v", "[New]\r\nk=v\r\n"},
      // Without a final line end, the last line gets one first.
      {"[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2"},
      {"[A]\nx=1", "B", "y", "2", "[A]\nx=1\n[B]\ny=2"},
      {"[A]\r\nx=1\r\n", "", "top", "1", "top=1\r\n[A]\r\nx=1\r\n"},
      // A value cannot open new lines.
      {"[A]\n", "A", "k", "v\r\n[Injected]\nx=1", "[A]\nk=v  [Injected] x=1\n"},
  };
  // In the last case each CR and LF in the value becomes a space, so \r\n turns into two spaces
  // and \n into one, keeping the value on its line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    IniDocument doc = IniDocument::Parse(c.before);
    doc.SetValue(c.section, c.key, c.value);
    EXPECT_EQ(doc.Text(), c.after);
  }
}

TEST(IniDocument, RemovesKeysAndSections) {
  IniDocument doc = IniDocument::Parse("t=0\n; c\n[A]\nx=1\nX=2\ny=3\n[B]\nz=1\n[a]\nx=4\n");
  EXPECT_TRUE(doc.RemoveKey("A", "x"));
  // RemoveKey drops the key from every section of that name in any spelling. x=1 and X=2 under [A]
  // and x=4 under [a] all go, while the headers stay.
  EXPECT_EQ(doc.Text(), "t=0\n; c\n[A]\ny=3\n[B]\nz=1\n[a]\n");
  EXPECT_FALSE(doc.RemoveKey("A", "x"));
  EXPECT_TRUE(doc.RemoveSection("a"));  // both sections of the name
  EXPECT_EQ(doc.Text(), "t=0\n; c\n[B]\nz=1\n");
  EXPECT_FALSE(doc.RemoveSection("A"));
  EXPECT_TRUE(doc.RemoveSection(""));  // the keys before the first header; comments stay
  EXPECT_EQ(doc.Text(), "; c\n[B]\nz=1\n");
}

TEST(IniDocument, AfterEachChangeLookupsAnswerAsAFreshlyReadDocument) {
  // [[c=1 has no closing ], so it is read as the key [[c with value 1 in the top section. [] is a
  // header with an empty name, so e=5 belongs to the top section as well.
  IniDocument doc = IniDocument::Parse("[[c=1\nt=0\n[A]\nx=1\n\n[B]\ny=2\n[a]\nx=9\n[]\ne=5");
  const std::pair<std::string_view, std::string_view> probes[] = {
      {"", "t"},     {"", "e"},        {"", "[[c"},      {"a", "x"},   {"A", "z"},
      {"B", "y"},    {"[c=1", "t"},    {"[c=1", "d"},    {"New", "k"}, {"new", "k2"}};
  const std::function<void(IniDocument&)> changes[] = {
      [](IniDocument& d) { d.SetValue("A", "z", "3"); },     // inside: every later line moves
      [](IniDocument& d) { d.SetValue("New", "k", "v"); },   // appended, with its header
      [](IniDocument& d) { d.SetValue("new", "k2", "w"); },  // appended to the last section
      [](IniDocument& d) { d.SetValue("b", "Y", "20"); },    // rewritten in place
      [](IniDocument& d) { d.SetValue("", "[[c", "1]"); },   // rewritten in place into a header
      [](IniDocument& d) { d.SetValue("[c=1", "d", "4"); },
      [](IniDocument& d) { d.RemoveKey("a", "X"); },
      [](IniDocument& d) { d.SetValue("A", "x", "again"); },
      [](IniDocument& d) { d.RemoveSection("B"); },
      [](IniDocument& d) { d.RemoveSection(""); },
      [](IniDocument& d) { d.SetValue("", "t", "back"); },
  };
  int step = 0;
  for (const auto& change : changes) {
    SCOPED_TRACE("change " + std::to_string(step++));
    change(doc);
    // A fresh parse of the edited text is the reference: every probe must read the same from the
    // edited document as from the fresh one.
    const IniDocument fresh = IniDocument::Parse(doc.Text());
    for (const auto& [section, key] : probes) {
      EXPECT_EQ(doc.RawValue(section, key), fresh.RawValue(section, key)) << section << "/" << key;
      EXPECT_EQ(doc.HasSection(section), fresh.HasSection(section)) << section;
      EXPECT_EQ(doc.SectionValues(section), fresh.SectionValues(section)) << section;
    }
    EXPECT_EQ(doc.Sections(), fresh.Sections()) << doc.Text();
  }
  // Traced: rewriting [[c to 1] turns that line into the header [[c=1], which takes t=0 and later
  // d=4. RemoveSection("") then drops [] and e=5, and t=back goes in on a new first line.
  EXPECT_EQ(doc.Text(), "t=back\n[[c=1]\nt=0\nd=4\n[A]\nz=3\nx=again\n\n[a]\n[New]\nk=v\nk2=w");
  EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"", "[c=1", "A", "New"}));
  EXPECT_EQ(doc.Value("[C=1", "T"), "0");
}

TEST(IniDocument, LoadsAndSavesThroughFiles) {
  platform_test::TempFolder folder;
  const std::string original = "; Shader settings\r\n[Bloom]\r\nStrength=0.5\r\n\r\n; end\r\n";
  const auto file = folder.Write("settings.ini", original);
  std::string error;
  auto doc = IniDocument::Load(file, &error);
  ASSERT_TRUE(doc.has_value()) << error;
  doc->SetValue("bloom", "strength", "0.75");
  // Save writes the whole text, so the comments, the blank line and the \r\n endings survive, and
  // only the changed value differs.
  ASSERT_TRUE(doc->Save(file, &error)) << error;
  std::string saved;
  ASSERT_TRUE(platform::ReadFileContents(file, saved));
  EXPECT_EQ(saved, "; Shader settings\r\n[Bloom]\r\nStrength=0.75\r\n\r\n; end\r\n");

  EXPECT_FALSE(IniDocument::Load(folder.path() / "missing.ini", &error).has_value());
  EXPECT_FALSE(error.empty());
}

}  // namespace
