/*
 * Tests PathMapper, which turns absolute Windows drive paths into host paths through a prefix's
 * dosdevices links and turns host paths back into drive paths, plus case-insensitive resolving and
 * sorted listing. The fixture builds a small prefix whose c:, d: and z: links point into one
 * temporary root. Several tests change links after the mapper was built, so the mapper must read
 * the links at lookup time. ToHost results are compared against weakly canonical paths, which keep
 * on-disk case for parts that exist.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <functional>

#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A prefix inside the temporary folder "root":
//   root/prefix/drive_c/Program Files/Lockheed Martin/Prepar3D v4/Prepar3D.exe
//   root/prefix/dosdevices/c: -> ../drive_c
//   root/prefix/dosdevices/d: -> root/data
//   root/prefix/dosdevices/z: -> root        (as z: -> / in a real prefix)
class PathMapperTest : public ::testing::Test {
 protected:
  // The c: link is relative and resolves against the dosdevices folder itself, so it leads to
  // prefix/drive_c.
  void SetUp() override {
    prefix_ = root_.path() / "prefix";
    exe_ = root_.Write("prefix/drive_c/Program Files/Lockheed Martin/Prepar3D v4/Prepar3D.exe", "MZ");
    root_.Write("data/Scenery/World.bgl", "x");
    fs::create_directories(prefix_ / "dosdevices");
    fs::create_directory_symlink("../drive_c", prefix_ / "dosdevices" / "c:");
    fs::create_directory_symlink(root_.path() / "data", prefix_ / "dosdevices" / "d:");
    fs::create_directory_symlink(root_.path(), prefix_ / "dosdevices" / "z:");
  }
  // weakly_canonical resolves the links and case of the parts that exist and keeps the rest as
  // written, the form ToHost returns.
  fs::path Canonical(const fs::path& p) const { return fs::weakly_canonical(p); }

  platform_test::TempFolder root_;
  fs::path prefix_;
  fs::path exe_;
};

// The mapper is built before d: is removed and relinked; each later lookup must see the current
// link, and a copy made afterwards gets the same answers.
TEST_F(PathMapperTest, ADriveLinkChangedOrAddedAfterALookupIsFollowed) {
  const platform::PathMapper mapper(prefix_);
  root_.Write("other/Scenery/World.bgl", "y");
  ASSERT_EQ(mapper.ToHost("D:\\Scenery\\World.bgl"), Canonical(root_.path() / "data" / "Scenery" / "World.bgl"));
  fs::remove(prefix_ / "dosdevices" / "d:");
  EXPECT_EQ(mapper.ToHost("D:\\Scenery\\World.bgl"), std::nullopt);
  fs::create_directory_symlink(root_.path() / "other", prefix_ / "dosdevices" / "d:");
  // Lower-case input still comes back with the on-disk spelling "Scenery/World.bgl" of the new
  // target.
  EXPECT_EQ(mapper.ToHost("d:\\scenery\\world.bgl"), Canonical(root_.path() / "other" / "Scenery" / "World.bgl"));
  const platform::PathMapper copy = mapper;  // copies share what was found
  EXPECT_EQ(copy.ToHost("D:\\Scenery"), Canonical(root_.path() / "other" / "Scenery"));
}

TEST_F(PathMapperTest, DrivePathsResolveThroughDosdevicesIgnoringCase) {
  const platform::PathMapper mapper(prefix_);
  const fs::path driveC = Canonical(prefix_ / "drive_c");
  struct Case {
    std::string_view windows;
    fs::path host;
  } cases[] = {
      {"c:\\PROGRAM FILES\\lockheed martin\\PREPAR3D V4\\prepar3d.EXE", Canonical(exe_)},
      {"C:/Program Files/Lockheed Martin/Prepar3D v4/Prepar3D.exe", Canonical(exe_)},
      {"C:\\\\program files\\.\\LOCKHEED MARTIN\\", driveC / "Program Files" / "Lockheed Martin"},
      // Components that do not exist are kept as written.
      {"C:\\program files\\New Folder\\Sub\\x.cfg", driveC / "Program Files" / "New Folder" / "Sub" / "x.cfg"},
      // ".." goes up, never above the drive.
      {"C:\\Program Files\\..\\..\\..\\etc\\passwd", driveC / "etc" / "passwd"},
      {"d:\\SCENERY\\world.BGL", Canonical(root_.path() / "data" / "Scenery" / "World.bgl")},
      {"C:\\", driveC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.windows));
    const auto host = mapper.ToHost(c.windows);
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ(*host, c.host);
  }
}

TEST_F(PathMapperTest, RefusesWhatIsNotAnAbsoluteDrivePath) {
  const platform::PathMapper mapper(prefix_);
  // Refused in turn: empty, a drive with no root, drive-relative, relative, rooted without a
  // drive, UNC, device namespace, a drive with no link, and a digit as drive letter.
  for (const std::string_view text : {"", "C:", "C:relative\\x", "Program Files\\x", "\\Program Files",
                                      "\\\\server\\share\\x", "\\\\?\\C:\\x", "Q:\\unknown drive", "1:\\x"}) {
    SCOPED_TRACE(std::string(text));
    EXPECT_FALSE(mapper.ToHost(text).has_value());
  }
}

// With no dosdevices folder, C: falls back to prefix/drive_c and every other drive is unknown.
TEST(PathMapper, DriveCWithoutDosdevicesIsDriveC) {
  platform_test::TempFolder root;
  root.Write("drive_c/windows/win.ini", "");
  const platform::PathMapper mapper(root.path());
  EXPECT_EQ(mapper.ToHost("C:\\WINDOWS\\WIN.INI"), fs::weakly_canonical(root.path() / "drive_c/windows/win.ini"));
  EXPECT_FALSE(mapper.ToHost("D:\\x").has_value());
  // ToWindows keeps the on-disk spelling "windows" and uses backslashes.
  EXPECT_EQ(mapper.ToWindows(root.path() / "drive_c" / "windows"), "C:\\windows");
}

TEST(PathMapper, DriveCFollowsTheLinkThatNowDecidesItAfterEachChange) {
  // The lower-case link wins over the upper-case one, which wins over drive_c.
  platform_test::TempFolder root;
  // Each folder gets a win.ini so the lookup can tell which of the three folders C: resolved to.
  for (const char* where : {"prefix/drive_c", "upper", "lower"}) root.Write(std::string(where) + "/win.ini", where);
  const fs::path prefix = root.path() / "prefix";
  fs::create_directories(prefix / "dosdevices");
  const platform::PathMapper mapper(prefix);
  const auto lookUp = [&] {
    const auto host = mapper.ToHost("C:\\WIN.INI");
    // The parent of the found file relative to the root names the folder, for example "upper" for
    // root/upper/win.ini.
    return host ? fs::relative(*host, fs::weakly_canonical(root.path())).parent_path().generic_string() : "none";
  };
  ASSERT_EQ(lookUp(), "prefix/drive_c");
  struct Step { std::function<void()> change; const char* expected; };
  // Re-adding "C:" while "c:" exists changes nothing; only removing "c:" hands C: back to "C:",
  // and removing both falls back to drive_c.
  const Step steps[] = {
      {[&] { fs::create_directory_symlink(root.path() / "upper", prefix / "dosdevices" / "C:"); }, "upper"},
      {[&] { fs::create_directory_symlink(root.path() / "lower", prefix / "dosdevices" / "c:"); }, "lower"},
      {[&] { fs::remove(prefix / "dosdevices" / "C:"); }, "lower"},
      {[&] { fs::create_directory_symlink(root.path() / "upper", prefix / "dosdevices" / "C:"); }, "lower"},
      {[&] { fs::remove(prefix / "dosdevices" / "c:"); }, "upper"},
      {[&] { fs::remove(prefix / "dosdevices" / "C:"); }, "prefix/drive_c"},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    steps[i].change();
    EXPECT_EQ(lookUp(), steps[i].expected);
  }
}

// z: covers the whole root, yet paths under drive_c or data must map to C: or D:, the drive whose
// host folder is deepest.
TEST_F(PathMapperTest, HostPathsMapBackToTheDeepestDrive) {
  const platform::PathMapper mapper(prefix_);
  EXPECT_EQ(mapper.ToWindows(exe_), "C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\Prepar3D.exe");
  EXPECT_EQ(mapper.ToWindows(prefix_ / "drive_c"), "C:\\");
  EXPECT_EQ(mapper.ToWindows(root_.path() / "data" / "Scenery"), "D:\\Scenery");
  // A path that does not exist still maps through the drive that contains it.
  EXPECT_EQ(mapper.ToWindows(root_.path() / "elsewhere" / "new.txt"), "Z:\\elsewhere\\new.txt");
  // The root's parent lies outside z: and every other drive, so there is no Windows path for it.
  EXPECT_FALSE(mapper.ToWindows(root_.path().parent_path()).has_value());  // above every drive
  // Round trip.
  const auto back = mapper.ToHost(*mapper.ToWindows(exe_));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, Canonical(exe_));
}

TEST(CaseInsensitivePaths, ChoosesTheSameEntryEveryRunAmongCaseTwins) {
  platform_test::TempFolder root;
  root.Write("data/a.txt", "");
  root.Write("Data/b.txt", "");
  root.Write("DATA/c.txt", "");
  // Byte order after folding, then the name itself: "DATA" < "Data" < "data".
  EXPECT_EQ(platform::ResolveCaseInsensitive(root.path(), "dAtA/x"), root.path() / "DATA" / "x");
  // An exact match wins over a twin.
  EXPECT_EQ(platform::ResolveCaseInsensitive(root.path(), "data\\a.txt"), root.path() / "data" / "a.txt");
  // An empty relative path resolves to the base folder itself.
  EXPECT_EQ(platform::ResolveCaseInsensitive(root.path(), ""), root.path());
}

TEST(CaseInsensitivePaths, ListingIsSortedByFoldedNameThenName) {
  platform_test::TempFolder root;
  for (const char* name : {"b", "a", "C", "A", "_x", "B2"}) root.Write(name, "");
  std::vector<std::string> names;
  for (const auto& entry : platform::ListDirectorySorted(root.path())) names.push_back(entry.path().filename().string());
  // "_x" sorts first because the underscore byte comes before every lower-case letter after
  // folding, "A" precedes "a" on the raw-name tie-break, and "b" precedes "B2" as a shorter
  // prefix.
  EXPECT_EQ(names, (std::vector<std::string>{"_x", "A", "a", "b", "B2", "C"}));
  // A missing folder lists as empty rather than failing.
  EXPECT_TRUE(platform::ListDirectorySorted(root.path() / "missing").empty());
}

}  // namespace
