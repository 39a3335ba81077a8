/*
 * Tests that starting programs, opening links and showing files build exact argument vectors with
 * no shell in between, and that the openers act on them. The pure builders (StartProgramCommand,
 * OpenUrlCommand, ShowItemCommand, OpenFolderCommand, FindProgram) return commands or nothing and
 * run nothing, so they are checked by comparing argv. SystemOpener is then run for real, with
 * files on disk as its only evidence. RecordingOpener keeps each request in call order and answers
 * with whatever its result field holds.
 */
#include "platform/opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Argv = std::vector<std::string>;

TEST(OpenerCommands, ProgramsStartByAbsolutePathWithArgumentsUntouched) {
  // Spaces, shell metacharacters, quotes and an empty string are mixed here: each must arrive as
  // its own argv entry, unchanged, after the program path.
  const Argv arguments = {"a b", "; rm -rf ~", "$(id)", "\"quoted\"", ""};
  const auto command = platform::StartProgramCommand("/opt/Lumvex/Lumvex", arguments, "/work");
  ASSERT_TRUE(command.has_value());
  Argv expected = {"/opt/Lumvex/Lumvex"};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(command->argv, expected);
  EXPECT_EQ(command->workingFolder, fs::path("/work"));

  // Bare and relative program names give no command, so nothing is looked up through PATH or the
  // working folder.
  EXPECT_FALSE(platform::StartProgramCommand("Lumvex", {}, {}).has_value());
  EXPECT_FALSE(platform::StartProgramCommand("bin/Lumvex", {}, {}).has_value());
}

TEST(OpenerCommands, OnlyWebAndMailLinksOpen) {
  const fs::path xdgOpen = "/usr/bin/xdg-open";
  // The scheme is matched without regard to case ("HTTP" passes), and the URL is passed on as one
  // unchanged argument.
  for (const std::string url : {"https://example.org/help?a=1&b=2", "HTTP://example.org", "mailto:pilot@example.org"}) {
    SCOPED_TRACE(url);
    const auto command = platform::OpenUrlCommand(url, xdgOpen);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->argv, (Argv{"/usr/bin/xdg-open", url}));
  }
  // Refused: text starting with "-" that xdg-open would take as an option, other schemes, a space
  // or newline inside, a scheme with no host, no scheme at all, and empty text.
  for (const std::string url : {"--help", "-x https://example.org", "file:///usr/bin/xterm", "javascript:alert(1)",
                                "ftp://example.org", "https://exa mple.org", "https://example.org\n--manual",
                                "https:", "https://", "example.org", ""}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(platform::OpenUrlCommand(url, xdgOpen).has_value());
  }
}

TEST(OpenerCommands, ShowInFolderAsksTheFileManagerWithAnEncodedUri) {
  // The file name holds a space, a comma, a two-byte UTF-8 letter and a percent sign: space
  // becomes %20, comma %2C, % itself %25, and each UTF-8 byte is percent-encoded.
  const fs::path file = "/home/pilot/My Shaders,v2/caf\xC3\xA9 100%.fx";
  const auto show = platform::ShowItemCommand(file, "/usr/bin/dbus-send");
  EXPECT_EQ(show.argv, (Argv{"/usr/bin/dbus-send", "--session", "--print-reply", "--reply-timeout=3000",
                             "--dest=org.freedesktop.FileManager1", "--type=method_call",
                             "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                             // A comma would split dbus-send's array: it must be encoded.
                             "array:string:file:///home/pilot/My%20Shaders%2Cv2/caf%C3%A9%20100%25.fx", "string:"}));
  // The folder command opens the file's parent folder, passed as a plain path rather than a URI.
  const auto folder = platform::OpenFolderCommand(file, "/usr/bin/xdg-open");
  EXPECT_EQ(folder.argv, (Argv{"/usr/bin/xdg-open", "/home/pilot/My Shaders,v2"}));
}

TEST(OpenerCommands, FindsProgramsOnlyInAbsoluteSearchFolders) {
  platform_test::TempFolder folder;
  // The shebang makes it a runnable script once chmod marks it executable; "plain" keeps the
  // default mode and must not be found.
  const auto tool = folder.Write("bin/tool", "#!/bin/true\n");
  ::chmod(tool.c_str(), 0755);
  folder.Write("bin/plain", "not executable");
  // The search path has a relative entry, an empty entry and a missing folder before the real one;
  // only the existing absolute folder may yield a match.
  const std::string path = "relative/bin::/nonexistent:" + (folder.path() / "bin").string();
  EXPECT_EQ(platform::FindProgram("tool", path), tool);
  EXPECT_FALSE(platform::FindProgram("plain", path).has_value());
  EXPECT_FALSE(platform::FindProgram("missing", path).has_value());
  // A name holding a slash is refused even when it would resolve under the given folder.
  EXPECT_FALSE(platform::FindProgram("bin/tool", folder.path().string()).has_value());
}

TEST(SystemOpener, StartsAProgramWithExactArgumentsInItsFolder) {
  platform_test::TempFolder folder;
  // touch lives in /usr/bin on some systems and /bin on others.
  const fs::path touch = fs::exists("/usr/bin/touch") ? "/usr/bin/touch" : "/bin/touch";
  platform::SystemOpener opener;
  // Names a shell would split or expand arrive as they are.
  ASSERT_TRUE(opener.StartProgram(touch, {"a b;c", "$(x)"}, folder.path()));
  // The program runs detached: wait for its files, a minute at most (only a
  // program that never ran takes that long).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 50 ms until both files exist or the minute is up.
  while (!(fs::exists(folder.path() / "$(x)") && fs::exists(folder.path() / "a b;c")) &&
         std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(folder.path() / "a b;c"));
  EXPECT_TRUE(fs::exists(folder.path() / "$(x)"));
  // No "a b" file shows the first argument was not split at the space or the semicolon.
  EXPECT_FALSE(fs::exists(folder.path() / "a b"));
}

TEST(SystemOpener, ReportsWhatCannotStart) {
  platform::SystemOpener opener;
  platform_test::TempFolder folder;
  EXPECT_TRUE(opener.StartProgram("/bin/true", {}, {}));
  EXPECT_FALSE(opener.StartProgram("true", {}, {}));                      // not absolute
  EXPECT_FALSE(opener.StartProgram(folder.path() / "missing", {}, {}));   // exec fails
  // A working folder that does not exist makes the start fail rather than run elsewhere.
  EXPECT_FALSE(opener.StartProgram("/bin/true", {}, folder.path() / "no-such-folder"));
  EXPECT_FALSE(opener.OpenUrl("--help"));
}

TEST(RecordingOpener, RecordsEveryRequestAndAnswersAsTold) {
  platform::RecordingOpener opener;
  EXPECT_TRUE(opener.StartProgram("/opt/Lumvex", {"-x", "y"}, "/tmp"));
  // From here on every request answers false, but is still recorded.
  opener.result = false;
  EXPECT_FALSE(opener.OpenUrl("https://example.org"));
  EXPECT_FALSE(opener.ShowInFolder("/data/model.mdl"));
  ASSERT_EQ(opener.calls.size(), 3u);
  EXPECT_EQ(opener.calls[0].kind, "start");
  EXPECT_EQ(opener.calls[0].path, fs::path("/opt/Lumvex"));
  EXPECT_EQ(opener.calls[0].arguments, (Argv{"-x", "y"}));
  EXPECT_EQ(opener.calls[0].workingFolder, fs::path("/tmp"));
  EXPECT_EQ(opener.calls[1].kind, "url");
  EXPECT_EQ(opener.calls[1].url, "https://example.org");
  EXPECT_EQ(opener.calls[2].kind, "show");
  EXPECT_EQ(opener.calls[2].path, fs::path("/data/model.mdl"));
}

}  // namespace
