// The level script project: the project file, units read on first request,
// their text encodings, generated empty units and the names that are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/component/VELevelScript.h"
#include "tests/Engine/foundation/util/log_capture.h"

using namespace vesk;
using vesk::testing::CapturedLog;

namespace {

namespace fs = std::filesystem;

// Project text for most tests: the tag-case entries <Unit>, <unitx> and <Ref> are expected to be
// skipped, leaving four units and two references, and unit files mix backslash and slash
// separators.
constexpr const char* kProject = R"(<?xml version="1.0" encoding="utf-8"?>
<project>
  <info><name>Level One</name><output>out\level.run</output></info>
  <program><file>main.pas</file></program>
  <units>
    <unit><name>Ansi</name><file>ansi.pas</file></unit>
    <unit><name>Utf8</name><file>sub\utf8.pas</file></unit>
    <unit><name>Gone</name><file>u.pas</file></unit>
    <unit><name>GoneSub</name><file>sub/u.pas</file></unit>
    <Unit><name>Ignored</name><file>x.pas</file></Unit>
    <unitx><name>Ignored2</name><file>y.pas</file></unitx>
  </units>
  <references><ref value="System"/><Ref value="NotCounted"/><ref value="Engine.Core"/></references>
</project>)";

class LevelScript : public ::testing::Test {
 protected:
  // Each test gets its own folder under the temp directory, named after the test, so tests do not
  // share files.
  void SetUp() override {
    root = fs::temp_directory_path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears anything left behind by an earlier run before the folders are rebuilt.
    fs::remove_all(root);
    dir = root / "map" / "script";
    fs::create_directories(dir / "sub");
    // Drains the captured log so later checks see only lines written by this test.
    CapturedLog::Get().Take();
  }
  void TearDown() override { fs::remove_all(root); }
  // Opens in binary mode so the bytes reach disk unchanged, with no newline translation; the
  // encoding rows depend on that.
  void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  TVEURL ProjectURL() const { return TVEURLHelper::FromPath(dir / "map.sproject"); }
  fs::path root, dir;
};

// Source text that the tests expect for a generated unit, with CRLF line ends.
std::string EmptyUnit(const std::string& name) {
  return "unit " + name + ";\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.";
}

TEST_F(LevelScript, ProjectFileGivesItsNamesFilesAndReferences) {
  Write(dir / "map.sproject", kProject);
  TVELevelScriptProjectFile project;
  ASSERT_TRUE(project.LoadFromURL(ProjectURL()));
  EXPECT_EQ(project.ProjectName(), "Level One");
  EXPECT_EQ(project.Output(), "out\\level.run");
  EXPECT_EQ(project.ProgramFile(), "main.pas");
  // Only the lowercase <unit> entries count, in file order; separators are kept as written.
  EXPECT_EQ(project.UnitNames(), (std::vector<std::string>{"Ansi", "Utf8", "Gone", "GoneSub"}));
  EXPECT_EQ(project.UnitFiles(), (std::vector<std::string>{"ansi.pas", "sub\\utf8.pas", "u.pas", "sub/u.pas"}));
  EXPECT_EQ(project.References(), (std::vector<std::string>{"System", "Engine.Core"}));
  // BaseURL is expected to be the project file's own URL, the folder that unit files are resolved
  // against.
  EXPECT_EQ(project.BaseURL(), ProjectURL());

  TVELevelScriptProjectFile cleared;
  // A never-loaded project reports the root file URL as its base.
  EXPECT_EQ(cleared.BaseURL(), TVEURLHelper::Parse("file:///"));
}

TEST_F(LevelScript, ProjectFilesInOtherEncodingsAndBadOnes) {
  struct Row {
    const char* what;
    std::string bytes;
    bool loads;
    std::string name;
  };
  // Single-byte body for the declared-encoding rows; the named encodings are expected to turn byte
  // E9 into the two bytes C3 A9.
  const std::string body = "<p><info><name>Caf\xE9</name></info></p>";
  // Builds UTF-16 little-endian by hand: the FF FE mark, then each code unit low byte first.
  std::string utf16 = "\xFF\xFE";
  const std::u16string text16 = u"<p><info><name>Caf\u00e9</name></info></p>";
  for (char16_t c : text16) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  const Row rows[] = {
      {"UTF-8 with a mark", "\xEF\xBB\xBF<p><info><name>Caf\xC3\xA9</name></info></p>", true, "Caf\xC3\xA9"},
      {"UTF-16 with a mark", utf16, true, "Caf\xC3\xA9"},
      {"declared Windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + body, true, "Caf\xC3\xA9"},
      {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body, true, "Caf\xC3\xA9"},
      {"not XML", "unit x; begin end.", false, ""},
      {"cut short", "<p><info><name>Caf", false, ""},
      {"empty", "", false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Write(dir / "map.sproject", r.bytes);
    TVELevelScript level;
    // On failure the name stays empty and there is no program unit, so a failed load leaves
    // nothing half-filled.
    EXPECT_EQ(level.LoadFromURL(ProjectURL()), r.loads);
    EXPECT_EQ(level.ProjectFile().ProjectName(), r.name);
    EXPECT_EQ(level.ProgramUnit() != nullptr, r.loads);
    // None of these projects lists units, so index 0 is out of range in every row.
    EXPECT_EQ(level.GetUnitI(0), nullptr);
  }
}

TEST_F(LevelScript, UnitsAreReadOnFirstRequestInTheirEncoding) {
  Write(dir / "map.sproject", kProject);
  Write(dir / "main.pas", "program main;");
  Write(dir / "ansi.pas", "unit Ansi; // caf\xE9 \x80");
  Write(dir / "sub" / "utf8.pas", "\xEF\xBB\xBFunit Utf8; // caf\xC3\xA9");
  TVELevelScript level;
  ASSERT_TRUE(level.LoadFromURL(ProjectURL()));
  ASSERT_NE(level.ProgramUnit(), nullptr);
  EXPECT_EQ(level.ProgramUnit()->Source(), "program main;");
  // Loading the project reads only the program; units are read later, when first asked for.
  EXPECT_EQ(level.LoadedUnitCount(), 0);

  // Lookup by unit name ignores case.
  TVEScriptUnit* ansi = level.GetUnitN("ANSI");
  ASSERT_NE(ansi, nullptr);
  // A file with no byte-order mark is read as a single-byte encoding and stored as UTF-8, so each
  // high byte grows to several bytes.
  EXPECT_EQ(ansi->Source(), "unit Ansi; // caf\xC3\xA9 \xE2\x82\xAC");
  // Lookup by file name also ignores case and returns the same object, not a second load.
  EXPECT_EQ(level.GetUnitF("Ansi.PAS"), ansi);
  EXPECT_EQ(level.GetUnitI(0), ansi);
  // Index 1 follows project order; the UTF-8 mark is stripped and the name comes from the project
  // entry.
  TVEScriptUnit* utf8 = level.GetUnitI(1);
  ASSERT_NE(utf8, nullptr);
  EXPECT_EQ(utf8->Source(), "unit Utf8; // caf\xC3\xA9");
  EXPECT_EQ(utf8->UnitName(), "Utf8");
  EXPECT_EQ(level.LoadedUnitCount(), 2);

  EXPECT_EQ(level.GetUnitI(-1), nullptr);
  // Four units are listed, so valid indexes are 0 to 3.
  EXPECT_EQ(level.GetUnitI(4), nullptr);
  EXPECT_EQ(level.GetUnitN("Ignored"), nullptr);
  EXPECT_EQ(level.GetUnitF("x.pas"), nullptr);

  // Missing files give generated empty units named after the file.
  TVEScriptUnit* gone = level.GetUnitN("Gone");
  ASSERT_NE(gone, nullptr);
  // Without a file, the name comes from the file name with its extension removed, not from the
  // project's Gone.
  EXPECT_EQ(gone->UnitName(), "u");
  EXPECT_EQ(gone->Source(), EmptyUnit("u"));
  TVEScriptUnit* goneSub = level.GetUnitF("sub/u.pas");
  ASSERT_NE(goneSub, nullptr);
  // For sub/u.pas the expected name is sub: the part after the last separator is dropped.
  EXPECT_EQ(goneSub->UnitName(), "sub");
  EXPECT_EQ(goneSub->Source(), EmptyUnit("sub"));
  // Asking again finds the same unit, not another copy.
  EXPECT_EQ(level.GetUnitN("Gone"), gone);
  // Ansi, Utf8, Gone and GoneSub are now loaded; the repeat lookup added nothing.
  EXPECT_EQ(level.LoadedUnitCount(), 4);
  for (const std::string& line : CapturedLog::Get().Take())
    EXPECT_TRUE(line.starts_with("0|") || line.starts_with("1|")) << "nothing was refused: " << line;

  // Clear drops the program, loaded units and project entries, so later lookups find nothing.
  level.Clear();
  EXPECT_EQ(level.ProgramUnit(), nullptr);
  EXPECT_EQ(level.LoadedUnitCount(), 0);
  EXPECT_EQ(level.GetUnitN("Ansi"), nullptr);
}

TEST_F(LevelScript, NamesOutsideTheProjectFolderOpenNothing) {
  // Files that exist where the refused names point.
  Write(root / "map" / "u.pas", "unit Escaped;");
  Write(root / "outside" / "u.pas", "unit Linked;");
  // The link lies inside the script folder but points outside it; link/u.pas is still expected to
  // be refused, so the check must follow the link.
  fs::create_directory_symlink(root / "outside", dir / "link");
  struct Row {
    const char* name;
    std::string unitName;
    bool warns;
  };
  // The rows expect a refused name to give an empty unit whose name replaces separators with dots
  // and drops the last file part, e.g. /etc/u.pas gives .etc. The empty name gives an empty unit
  // with no warning.
  const Row rows[] = {
      {"../u.pas", "..", true},
      {"..\\u.pas", "..", true},
      {"sub/../../u.pas", "sub......", true},
      {"/etc/u.pas", ".etc", true},
      {"C:\\u.pas", "C:", true},
      {"http://x/u.pas", "http:..x", true},
      {"~/u.pas", "~", true},
      {"link/u.pas", "link", true},
      {"", "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string project = "<p><program><file>main.pas</file></program><units><unit><name>X</name><file>";
    project += std::string(r.name) + "</file></unit></units></p>";
    Write(dir / "map.sproject", project);
    TVELevelScript level;
    ASSERT_TRUE(level.LoadFromURL(ProjectURL()));
    // Drains the lines from loading the project so only the lookup's lines are checked.
    CapturedLog::Get().Take();
    TVEScriptUnit* unit = level.GetUnitN("X");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->UnitName(), r.unitName);
    EXPECT_EQ(unit->Source(), EmptyUnit(r.unitName));
    std::vector<std::string> lines;
    for (const std::string& line : CapturedLog::Get().Take())
      if (!line.starts_with("0|")) lines.push_back(line);
    if (r.warns) {
      ASSERT_EQ(lines.size(), 1u);
      // Exactly one line, with the refused name written as it appears in the project.
      EXPECT_EQ(lines[0], std::string("2|TVELevelScript|Script file outside the project folder not opened: ") + r.name);
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
  // Inside the folder, "." and ".." that stay inside are fine.
  Write(dir / "sub" / "in.pas", "unit In;");
  // The x folder does not exist; the path is expected to be judged by its text, and it resolves to
  // sub/in.pas inside the folder.
  Write(dir / "map.sproject", "<p><units><unit><name>In</name><file>./x/../sub\\in.pas</file></unit></units></p>");
  TVELevelScript level;
  ASSERT_TRUE(level.LoadFromURL(ProjectURL()));
  ASSERT_NE(level.GetUnitN("In"), nullptr);
  EXPECT_EQ(level.GetUnitN("In")->Source(), "unit In;");
}

TEST_F(LevelScript, MissingProjectLeavesTheLevelScriptCleared) {
  Write(dir / "map.sproject", kProject);
  TVELevelScript level;
  ASSERT_TRUE(level.LoadFromURL(ProjectURL()));
  // A failed load also wipes the state from the earlier good load.
  EXPECT_FALSE(level.LoadFromURL(TVEURLHelper::FromPath(dir / "none.sproject")));
  EXPECT_EQ(level.ProgramUnit(), nullptr);
  EXPECT_TRUE(level.ProjectFile().UnitFiles().empty());

  TVELevelScriptProjectFile project;
  EXPECT_FALSE(project.LoadFromURL(TVEURLHelper::FromPath(dir / "none.sproject")));
}

TEST(ScriptUnit, StreamsAndGeneratedUnits) {
  TVEScriptUnit unit("a.pas", "A");
  TMemoryStream empty;
  // An empty stream gives empty source, and so does a stream holding only the UTF-8 mark.
  unit.LoadFromStream(empty);
  EXPECT_EQ(unit.Source(), "");
  TMemoryStream mark(std::string("\xEF\xBB\xBF"));
  unit.LoadFromStream(mark);
  EXPECT_EQ(unit.Source(), "");
  // After a mark, a bad byte sequence is replaced by the three-byte sequence EF BF BD and the text
  // after it is kept.
  TMemoryStream broken(std::string("\xEF\xBB\xBF\xC3("));
  unit.LoadFromStream(broken);
  EXPECT_EQ(unit.Source(), "\xEF\xBF\xBD(");
  // Two bytes are too short for the mark, so the text is read as single-byte and each byte is
  // widened.
  TMemoryStream two(std::string("\xEF\xBB"));
  unit.LoadFromStream(two);
  EXPECT_EQ(unit.Source(), "\xC3\xAF\xC2\xBB");
  // The rules for generated units apply here too: the name is trimmed, the part after the last
  // separator is dropped, and inner separators become dots.
  unit.MakeEmpty(" a / b\\c.pas");
  EXPECT_EQ(unit.UnitName(), "a . b");
}

}  // namespace
