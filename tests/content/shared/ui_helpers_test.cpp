/*
 * Tests NormalizePath's folding of ".." and TObjectOpener, which either shows a content file in
 * its folder or starts a program only when that program lies in the given program folder.
 * FakeOpener records each request as a Call with its kind and paths and returns the configured
 * result, so the tests check what would be opened without opening anything.
 */
#include "content/ui_helpers.h"

#include <gtest/gtest.h>

#include "platform/opener.h"
#include "test_support.h"

namespace {

// A ".." removes the name before it only when a drive-rooted name precedes it and a "\\" follows;
// "/" becomes "\\", a trailing "\\" is kept, and once nothing is left below the drive the extra
// ".." stays, as "C:\\a\\..\\..\\b" shows.
TEST(NormalizePath, Table) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\a\\b\\..\\c", "C:\\a\\c"},
      {"C:/a/b/../../d", "C:\\d"},
      {"..\\x", "..\\x"},
      {"a\\..\\b", "a\\..\\b"},
      {"\\a\\..\\b", "\\a\\..\\b"},        // the name's "\" is the very first character
      {"C:\\a\\..\\..\\b", "C:\\..\\b"},   // nothing left to remove before the second
      {"C:\\a\\b\\..", "C:\\a\\b\\.."},    // no "\" after the last ".."
      {"c:\\x\\texture.1\\..\\texture\\", "c:\\x\\texture\\"},
      {"C:\\a\\b\\c\\..\\..\\..\\..\\t", "C:\\..\\t"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(content::NormalizePath(c.in), c.out) << c.in;
}

class FakeOpener final : public platform::Opener {
 public:
  struct Call {
    std::string kind;
    std::filesystem::path path;
    std::filesystem::path folder;
    std::vector<std::string> arguments;
  };
  std::vector<Call> calls;
  // Returned by every fake call; set to false to test how a failing opener is reported.
  bool result = true;
  bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    const std::filesystem::path& workingFolder) override {
    calls.push_back({"start", program, workingFolder, arguments});
    return result;
  }
  bool OpenUrl(const std::string&) override {
    calls.push_back({"url", {}, {}, {}});
    return result;
  }
  bool ShowInFolder(const std::filesystem::path& file) override {
    calls.push_back({"show", file, {}, {}});
    return result;
  }
};

TEST(ObjectOpener, StartsTheSiblingProgramInItsFolder) {
  content_test::TempDir dir;
  const auto program = dir.path() / "Lumvex";
  content_test::WriteBytes(program, "#!");
  FakeOpener opener;
  // Reached through "..", as a caller might build it.
  content::TObjectOpener o(dir.path() / "sub" / ".." / "Lumvex", false, opener, dir.path());
  EXPECT_EQ(o.FileName(), program);
  EXPECT_TRUE(o.Execute());
  ASSERT_EQ(opener.calls.size(), 1u);
  EXPECT_EQ(opener.calls[0].kind, "start");
  EXPECT_EQ(opener.calls[0].path, program);
  EXPECT_EQ(opener.calls[0].folder, dir.path());
  EXPECT_TRUE(opener.calls[0].arguments.empty());

  opener.result = false;
  EXPECT_FALSE(content::TObjectOpener(program, false, opener, dir.path()).Execute());
}

TEST(ObjectOpener, NeverStartsAFileOutsideTheProgramFolder) {
  content_test::TempDir dir;
  content_test::WriteBytes(dir.path() / "content" / "model.mdl", "x");
  FakeOpener opener;
  const struct {
    std::filesystem::path file;
    std::filesystem::path programFolder;
  } cases[] = {
      {dir.path() / "content" / "model.mdl", dir.path()},
      {dir.path() / "content" / ".." / ".." / "x", dir.path()},
      {"Lumvex", dir.path()},                          // relative
      {dir.path() / "Lumvex", std::filesystem::path()},  // no program folder known
  };
  // Even a file in a subfolder of the program folder is refused, as are a path leaving it through
  // "..", a relative name and an empty program folder, and in none of these cases is the opener
  // called.
  for (const auto& c : cases) EXPECT_FALSE(content::TObjectOpener(c.file, false, opener, c.programFolder).Execute()) << c.file;
  EXPECT_TRUE(opener.calls.empty());
}

TEST(ObjectOpener, ContentIsOnlyShownInItsFolder) {
  FakeOpener opener;
  // With the content flag set, the program folder plays no part: the normalized file is shown in
  // its folder.
  content::TObjectOpener o("/sim/a/b/../model.mdl", true, opener, "/elsewhere");
  EXPECT_TRUE(o.Execute());
  ASSERT_EQ(opener.calls.size(), 1u);
  EXPECT_EQ(opener.calls[0].kind, "show");
  EXPECT_EQ(opener.calls[0].path, std::filesystem::path("/sim/a/model.mdl"));
  // An empty path returns false without calling the opener.
  EXPECT_FALSE(content::TObjectOpener::OpenFolderAndSelect(opener, {}));
  EXPECT_EQ(opener.calls.size(), 1u);
}

TEST(ObjectOpener, OwnProgramFolderHoldsThisTest) {
  const auto folder = content::OwnProgramFolder();
  ASSERT_FALSE(folder.empty());
  // OwnProgramFolder is the folder of the running executable, which holds this test binary
  // content_shared_tests.
  EXPECT_TRUE(std::filesystem::exists(folder / "content_shared_tests"));
}

}  // namespace
