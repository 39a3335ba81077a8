/*
 * Checks that ExecutableFolder returns an absolute folder that holds this test binary.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

namespace {

TEST(Process, ExecutableFolderHoldsThisTest) {
  const auto folder = platform::ExecutableFolder();
  ASSERT_TRUE(folder.is_absolute()) << folder;
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "platform_tests"));
}

}  // namespace
