// The desktop opener, with a fake xdg-open on PATH that ends as each case asks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/DesktopOpener.h"

namespace lumvex::ui::testing {
namespace {

namespace fs = std::filesystem;

// A folder with a fake xdg-open, put first on PATH while the object lives.
class FakeOpener {
 public:
  // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable string; the old PATH
  // is kept if it was set, and the fake folder goes first so its xdg-open wins, with /usr/bin:/bin
  // standing in when there was no PATH.
  FakeOpener() {
    std::string pattern = (fs::temp_directory_path() / "lumvex-opener-XXXXXX").string();
    FFolder = ::mkdtemp(pattern.data());
    const char* path = std::getenv("PATH");
    if (path) FPath = path;
    ::setenv("PATH", (FFolder.string() + ":" + FPath.value_or("/usr/bin:/bin")).c_str(), 1);
  }
  // PATH goes back exactly as found, unset again if it was absent; the error_code form keeps
  // remove_all from throwing out of the destructor.
  ~FakeOpener() {
    if (FPath)
      ::setenv("PATH", FPath->c_str(), 1);
    else
      ::unsetenv("PATH");
    std::error_code ec;
    fs::remove_all(FFolder, ec);
  }
  // The opener records what it was given, then runs Body (shell).
  void Install(const std::string& Body) const {
    const fs::path tool = FFolder / "xdg-open";
    // The script writes its first argument with no trailing newline into "opened", so Bytes can
    // compare it with the exact path, then runs Body, whose way of ending is what the opener
    // reports on; without the chmod the script would not run.
    std::ofstream(tool) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << Opened().string() << "\"\n" << Body << "\n";
    ::chmod(tool.c_str(), 0755);
  }
  void Remove() const { fs::remove(FFolder / "xdg-open"); }
  fs::path Opened() const { return FFolder / "opened"; }
  const fs::path& Folder() const { return FFolder; }

 private:
  fs::path FFolder;
  std::optional<std::string> FPath;
};

// Reads the whole file; a missing file gives an empty string.
std::string Bytes(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DesktopFileOpener, AnOpenerThatFailsIsReportedWithTheFileAndTheReason) {
  FakeOpener fake;
  const fs::path image = fake.Folder() / "panel texture.dds";
  std::ofstream(image) << "DDS ";
  struct Case {
    const char* Body;
    const char* Reason;  // empty: no report
  } const cases[] = {
      {"exit 0", ""},
      {"exit 3", "no program to open this kind of file was found (xdg-open exit code 3)"},
      {"exit 4", "the program that opens it failed (xdg-open exit code 4)"},
      {"exit 2", "the file was not found (xdg-open exit code 2)"},
      {"exit 9", "the desktop's opener failed (xdg-open exit code 9)"},
      {"kill -9 $$", "the desktop's opener (xdg-open) ended abnormally"},
  };
  // The script is rewritten for each case and the old "opened" file removed, so a record left by
  // an earlier case cannot pass the check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Body);
    fake.Install(c.Body);
    fs::remove(fake.Opened());
    std::vector<std::pair<fs::path, std::string>> reports;
    // The callback receives only failures; the exit 0 case expects no call, and each failing exit
    // code maps to its own reason text.
    TDesktopFileOpener opener(
        [&](const fs::path& File, bool InFolder, const std::string& Why) {
          EXPECT_FALSE(InFolder);
          reports.emplace_back(File, Why);
        });
    std::string why;
    // Open succeeds as soon as the program is started; the outcome arrives later as a report.
    ASSERT_TRUE(opener.Open(image, why)) << why;
    // The call returns before the opener ends; its end comes through the event loop.
    const QDeadlineTimer guard(60000);
    while (opener.Running() > 0 && !guard.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(opener.Running(), 0) << "the opener never ended";
    EXPECT_EQ(Bytes(fake.Opened()), image.string());
    if (*c.Reason == '\0') {
      EXPECT_TRUE(reports.empty());
    } else {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].first, image);
      EXPECT_EQ(reports[0].second, c.Reason);
    }
  }

  // No opener at all: said at once.
  fake.Remove();
  ::setenv("PATH", fake.Folder().c_str(), 1);
  // With the script removed and PATH holding only the empty fake folder, xdg-open cannot be found,
  // so Open must fail right away with the reason and never call the callback.
  TDesktopFileOpener opener([](const fs::path&, bool, const std::string&) { ADD_FAILURE() << "nothing ran"; });
  std::string why;
  EXPECT_FALSE(opener.Open(image, why));
  EXPECT_EQ(why, "this desktop has no program to open files with (xdg-open was not found)");
  EXPECT_EQ(why, DesktopOpenerFailure());
}

}  // namespace
}  // namespace lumvex::ui::testing
