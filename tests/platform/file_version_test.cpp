/*
 * Checks ReadFileVersion, which reads the fixed file version from a PE image's version resource.
 * It is run against images generated at build time. On success it returns the four version
 * numbers; on failure it returns no value and writes a reason into the error string. The tests
 * cover both image widths, images without resources or with broken ones, files that are not
 * images, a missing file and every truncated copy of a valid image.
 */
#include "platform/file_version.h"

#include <gtest/gtest.h>

#include "platform/safe_file.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Made by tests/fixtures/platform/make_pe.py at build time.
const fs::path kFixtures = fs::path(VX_FIXTURE_BUILD_DIR) / "platform";

TEST(FileVersion, ReadsTheFixedFileVersion) {
  struct Case {
    const char* file;
    platform::FileVersion version;
  } cases[] = {
      {"version_pe32.exe", {4, 5, 14, 28014}},
      {"version_pe64.exe", {1, 2, 3, 4}},  // after an icon type, in a second section
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string error;
    const auto version = platform::ReadFileVersion(kFixtures / c.file, &error);
    ASSERT_TRUE(version.has_value()) << error;
    EXPECT_EQ(*version, c.version);
  }
}

TEST(FileVersion, FailsClearlyWithoutAVersionResource) {
  platform_test::TempFolder folder;
  const auto text = folder.Write("readme.exe", "This is not a program.\n");
  const auto empty = folder.Write("empty.exe", "");
  struct Case {
    fs::path file;
    std::string_view reason;
  } cases[] = {
      {kFixtures / "no_version.exe", "has no version resource"},
      {kFixtures / "no_resources.exe", "has no version resource"},
      {kFixtures / "damaged.exe", "has a damaged version resource"},
      {kFixtures / "looping.exe", "has a damaged version resource"},
      {text, "is not a PE image"},
      {empty, "is not a PE image"},
      {folder.path() / "missing.exe", "Cannot open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    std::string error;
    EXPECT_FALSE(platform::ReadFileVersion(c.file, &error).has_value());
    // Only part of the message is matched, so the file name and other detail around the reason may
    // change.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(FileVersion, EveryTruncationFailsWithoutCrashing) {
  // The generator ends the file with the version data, so every shorter copy
  // lacks something the reader needs.
  std::string bytes;
  ASSERT_TRUE(platform::ReadFileContents(kFixtures / "version_pe32.exe", bytes));
  platform_test::TempFolder folder;
  const auto cut = folder.Write("cut.exe", bytes);
  // size-- > 0 tests before decrementing, so an N-byte file is cut to N-1, N-2 and so on down to 0
  // bytes, never left at N.
  for (std::size_t size = bytes.size(); size-- > 0;) {
    fs::resize_file(cut, size);
    EXPECT_FALSE(platform::ReadFileVersion(cut).has_value()) << size;
  }
}

}  // namespace
