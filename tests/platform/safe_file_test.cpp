#include "platform/safe_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

class SafeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vx_safe_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(SafeFile, ReplacesAndKeepsNoTemporaryFile) {
  const auto target = dir_ / "model.cfg";
  ASSERT_TRUE(platform::ReplaceFileContents(target, "old"));
  ASSERT_TRUE(platform::ReplaceFileContents(target, std::string("new\0bytes", 9)));
  std::string read;
  ASSERT_TRUE(platform::ReadFileContents(target, read));
  EXPECT_EQ(read, std::string("new\0bytes", 9));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SafeFile, FailedReplaceLeavesTargetByteIdentical) {
  const auto target = dir_ / "shader.fx";
  const std::string original = "line one\r\nline two\r\n";
  ASSERT_TRUE(platform::ReplaceFileContents(target, original));
  // A read-only folder: the temporary file cannot be made, as with a full or
  // protected disk. Root ignores folder permissions, so use a target whose
  // folder path is a file instead when running as root.
  std::string error;
  bool ok;
  if (::geteuid() == 0) {
    ok = platform::ReplaceFileContents(target / "child", "x", &error);
    // and a rename that cannot happen: target is a non-empty folder
    fs::create_directories(dir_ / "busy" / "inner");
    EXPECT_FALSE(platform::ReplaceFileContents(dir_ / "busy", "x"));
    EXPECT_TRUE(fs::is_directory(dir_ / "busy" / "inner"));
  } else {
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
    ok = platform::ReplaceFileContents(target, "replacement", &error);
  }
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.empty());
  std::string read;
  ASSERT_TRUE(platform::ReadFileContents(target, read));
  EXPECT_EQ(read, original);
  int temporaries = 0;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().find(".tmp") != std::string::npos) ++temporaries;
  EXPECT_EQ(temporaries, 0);
}

TEST_F(SafeFile, KeepsPermissionsOfReplacedFile) {
  const auto target = dir_ / "a.ini";
  ASSERT_TRUE(platform::ReplaceFileContents(target, "1"));
  ::chmod(target.c_str(), 0600);
  ASSERT_TRUE(platform::ReplaceFileContents(target, "2"));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Windows refuses to replace a file with the read-only attribute; a rename
// would replace it here, even as root.
TEST_F(SafeFile, ReadOnlyTargetIsRefusedAndKept) {
  for (const mode_t mode : {0444u, 0400u, 0464u}) {
    SCOPED_TRACE(mode);
    const auto target = dir_ / "model.cfg";
    fs::remove(target);
    ASSERT_TRUE(platform::ReplaceFileContents(target, "old"));
    ::chmod(target.c_str(), mode);
    EXPECT_TRUE(platform::IsReadOnlyFile(target));
    std::string error;
    EXPECT_FALSE(platform::ReplaceFileContents(target, "new", &error));
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
    EXPECT_FALSE(platform::FileReplacement(target).IsOpen());
    std::string read;
    ASSERT_TRUE(platform::ReadFileContents(target, read));
    EXPECT_EQ(read, "old");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";
  }
  // Writable by its owner, a missing file, a folder: not read-only.
  ::chmod((dir_ / "model.cfg").c_str(), 0644);
  EXPECT_FALSE(platform::IsReadOnlyFile(dir_ / "model.cfg"));
  EXPECT_FALSE(platform::IsReadOnlyFile(dir_ / "missing.cfg"));
  EXPECT_FALSE(platform::IsReadOnlyFile(dir_));
}

// A file-size limit (ulimit -f) is a write error like a full disk: the reason
// comes back, the target stays, no temporary file is left. The limit and the
// signal belong to the process, so the write runs in a child as the programs
// start it.
TEST_F(SafeFile, AFileSizeLimitIsAWriteErrorThatLeavesNothingBehind) {
  const auto target = dir_ / "plane_modified.mdl";
  ASSERT_TRUE(platform::ReplaceFileContents(target, "original"));
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    platform::IgnoreFileSizeLimitSignal();
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4096;
    std::string outcome = "the limit could not be set";
    if (::setrlimit(RLIMIT_FSIZE, &limit) == 0) {
      std::string error;
      outcome = platform::ReplaceFileContents(target, std::string(16384, 'x'), &error) ? "written" : error;
    }
    [[maybe_unused]] const auto n = ::write(report[1], outcome.data(), outcome.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string outcome;
  char buffer[256];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    outcome.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the writer ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(outcome, "Cannot write " + target.string() + ": File too large");
  std::string read;
  ASSERT_TRUE(platform::ReadFileContents(target, read));
  EXPECT_EQ(read, "original");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "a temporary file stayed";
}

TEST(SafeFileRead, MissingFileOrFolderIsAnError) {
  for (const fs::path& file : {fs::path("/nonexistent/vx/file"), fs::temp_directory_path()}) {
    SCOPED_TRACE(file.string());
    std::string bytes = "kept", error;
    EXPECT_FALSE(platform::ReadFileContents(file, bytes, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(bytes, "kept");
  }
}

}  // namespace
