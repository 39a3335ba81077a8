/*
 * Tests the version check: parsing a version file against the program's own version 25, the rule
 * for which download addresses may be opened, and TVersionChecker and TVersionCheckPage fetching
 * files from a loopback HTTPS server. The server starts once per suite, with fixture files written
 * into its root, and each test gets its own worker with a plain QObject as main-thread window.
 * TTestOpener records addresses instead of opening them, and TTestPrompts records dialogs and
 * gives a set answer. Results arrive on the UI thread, so tests wait with PumpUntil.
 */
#include "Logic.Version.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "https_server.h"
#include "platform/opener.h"
#include "pump.h"

using namespace brelvan::version;
using brelvan::threading::TInternalInvokation;
using brelvan_test::LoopbackHttpsServer;
using brelvan_test::PumpUntil;
using namespace std::chrono_literals;

namespace {

// StartProgram and ShowInFolder just return false; OpenUrl only records the address and returns
// true, so tests can count what would have been opened.
class TTestOpener final : public platform::Opener {
 public:
  std::vector<std::string> Urls;
  bool StartProgram(const std::filesystem::path&, const std::vector<std::string>&,
                    const std::filesystem::path&) override {
    return false;
  }
  bool OpenUrl(const std::string& Url) override {
    Urls.push_back(Url);
    return true;
  }
  bool ShowInFolder(const std::filesystem::path&) override { return false; }
};

class TTestPrompts final : public TVersionPrompts {
 public:
  bool Answer = false;
  std::vector<std::string> Shown;  // "kind|caption|text"
  void ShowError(std::string_view Caption, std::string_view Text) override { Note("error", Caption, Text); }
  void ShowInformation(std::string_view Caption, std::string_view Text) override {
    Note("information", Caption, Text);
  }
  bool AskYesNo(std::string_view Caption, std::string_view Text) override {
    Note("question", Caption, Text);
    // Answer starts false, so a prompt the test did not set up answers no.
    return Answer;
  }

 private:
  void Note(const char* kind, std::string_view caption, std::string_view text) {
    Shown.push_back(std::string(kind) + "|" + std::string(caption) + "|" + std::string(text));
  }
};

// Both use CRLF line ends; kV25 equals the own version 25, and kV26 is one above it.
const std::string kV25 = "Version=25\r\nURL=https://downloads.example.invalid/brelvan-25.zip\r\n";
const std::string kV26 = "Version=26\r\nURL=https://downloads.example.invalid/brelvan-26.zip\r\n";

// With own version 25, Version=26 gives NewVersion and 25 or lower gives UpToDate. The last case
// shows that an address that is not https causes Failure only together with a newer version.
TEST(VersionFile, EvaluatesVersionAndAddress) {
  const std::string url = "https://downloads.example.invalid/b.zip";
  const struct {
    const char* name;
    std::string content;
    TVersionResult result;
    int version;
  } cases[] = {
      {"same version", "Version=25\nURL=" + url, TVersionResult::UpToDate, 25},
      {"older version", "Version=3\nURL=" + url, TVersionResult::UpToDate, 3},
      {"negative version", "Version=-1\nURL=" + url, TVersionResult::UpToDate, -1},
      {"newer version", "Version=26\nURL=" + url, TVersionResult::NewVersion, 26},
      {"names without regard to case", "vErSiOn=26\nurl=" + url, TVersionResult::NewVersion, 26},
      {"blanks around names and values, CR line ends", "  Version = 26 \rURL = " + url + " \r",
       TVersionResult::NewVersion, 26},
      {"byte order mark and other lines", "\xEF\xBB\xBF" "Version=26\n# note\nName=Brelvan\nURL=" + url,
       TVersionResult::NewVersion, 26},
      {"first line of a name wins", "Version=24\nVersion=99\nURL=" + url, TVersionResult::UpToDate, 24},
      {"explicit plus sign", "Version=+26\nURL=" + url, TVersionResult::NewVersion, 26},
      {"value keeps later equals signs", "Version=26\nURL=" + url + "?a=b", TVersionResult::NewVersion, 26},
      {"no URL line", "Version=30\n", TVersionResult::Failure, 0},
      {"empty URL", "Version=30\nURL=\n", TVersionResult::Failure, 0},
      {"no Version line", "URL=" + url, TVersionResult::Failure, 0},
      {"empty file", "", TVersionResult::Failure, 0},
      {"version no integer", "Version=abc\nURL=" + url, TVersionResult::Failure, 0},
      {"version with trailing text", "Version=26b\nURL=" + url, TVersionResult::Failure, 0},
      {"version out of range", "Version=99999999999\nURL=" + url, TVersionResult::Failure, 0},
      {"plain http address", "Version=26\nURL=http://downloads.example.invalid/b.zip", TVersionResult::Failure, 0},
      {"address with a blank", "Version=26\nURL=https://x.invalid/a b", TVersionResult::Failure, 0},
      {"up to date, whatever the address", "Version=25\nURL=http://downloads.example.invalid/b.zip",
       TVersionResult::UpToDate, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = EvaluateVersionFile(c.content, 25);
    EXPECT_EQ(r.Result, c.result);
    if (c.result == TVersionResult::NewVersion) {
      // Only the prefix is compared, because one case appends ?a=b to the address.
      EXPECT_EQ(r.Url.substr(0, url.size()), url);
    }
    if (c.result != TVersionResult::Failure) {
      EXPECT_EQ(r.Version, c.version);
    }
  }
}

// An address reaches the opener only if it is https, in either letter case, with something after
// the scheme, no control characters and nothing before the scheme; the opener is called once or
// not at all.
TEST(VersionFile, OnlyHttpsAddressesAreOpened) {
  const struct {
    const char* url;
    bool opened;
  } cases[] = {{"https://downloads.example.invalid/b.zip", true},
               {"HTTPS://downloads.example.invalid/b.zip", true},
               {"http://downloads.example.invalid/b.zip", false},
               {"file:///etc/passwd", false},
               {"https://", false},
               {"https://x.invalid/\x01", false},
               {"-https://x.invalid", false}};
  for (const auto& c : cases) {
    TTestOpener opener;
    EXPECT_EQ(OpenDownloadUrl(opener, c.url), c.opened) << c.url;
    EXPECT_EQ(opener.Urls.size(), c.opened ? 1u : 0u) << c.url;
  }
}

TEST(VersionFile, BuildDataIsSane) {
  // The expected results above assume 25 as the own version.
  EXPECT_EQ(OwnVersion(), 25);
  EXPECT_TRUE(IsHttpsUrl(DefaultVersionUrl()));
}

class VersionCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The server is shared by all tests of the suite; a start failure is kept so that every SetUp
    // fails with its reason.
    Server = std::make_unique<LoopbackHttpsServer>();
    StartError = Server->Start();
    if (!StartError.empty()) return;
    Server->WriteFile("v25.txt", kV25);
    Server->WriteFile("v26.txt", kV26);
    Server->WriteFile("v26-lower.txt", "version=26\nurl=https://downloads.example.invalid/lower.zip\n");
    Server->WriteFile("v30-no-url.txt", "Version=30\r\n");
    Server->WriteFile("words.txt", "Version=twenty-six\r\nURL=https://downloads.example.invalid/x.zip\r\n");
    // huge.txt begins with a valid file but is longer than kMaxVersionFileSize by the length of
    // kV26, so it must fail despite its valid start.
    Server->WriteFile("huge.txt", kV26 + std::string(kMaxVersionFileSize, '#'));
  }
  static void TearDownTestSuite() { Server.reset(); }

  void SetUp() override {
    ASSERT_EQ(StartError, "");
    Worker = std::make_unique<TInternalInvokation>();
    Window = std::make_unique<QObject>();
    Worker->SetMainThreadWindow(Window.get());
  }
  void TearDown() override {
    // A failed ASSERT in SetUp returns before Worker is made.
    if (!Worker) return;  // SetUp failed
    Worker->Shutdown([] { QCoreApplication::processEvents(); });
    Worker.reset();
    Window.reset();
  }

  TVersionCheckSettings Settings(const std::string& Path, const std::string& Host = "127.0.0.1") const {
    TVersionCheckSettings s;
    s.Url = Server->Url(Path, Host);
    // CaFile points at this run's self-signed certificate, which is what lets the checker verify
    // the loopback server.
    s.CaFile = Server->CaFile();
    return s;
  }

  // Wires every event into Log ("complete", "failure:<msg>", "uptodate",
  // "new:<version>:<url>").
  void Record(TVersionChecker& Checker) {
    Checker.OnComplete = [this](TVersionChecker& s) {
      // Asserting here shows that the checker is no longer running when OnComplete fires.
      EXPECT_FALSE(s.Running());
      Log.push_back("complete");
    };
    Checker.OnFailure = [this](TVersionChecker&, const std::string& msg) { Log.push_back("failure:" + msg); };
    Checker.OnUpToDate = [this](TVersionChecker&) { Log.push_back("uptodate"); };
    Checker.OnNewVersion = [this](TVersionChecker&, int v, const std::string& url) {
      Log.push_back("new:" + std::to_string(v) + ":" + url);
    };
  }

  // What the server counts: "__count" (requests served), "__slow_answered".
  int ServerCount(const std::string& What = "__count") const {
    std::string content, error;
    TVersionCheckSettings s = Settings(What);
    // Reads a counter that the server serves as a file; -1 if that download fails.
    return DownloadVersionFile(s, nullptr, content, error) ? std::stoi(content) : -1;
  }
  int RequestCount() const { return ServerCount(); }

  static std::unique_ptr<LoopbackHttpsServer> Server;
  static std::string StartError;
  std::unique_ptr<TInternalInvokation> Worker;
  std::unique_ptr<QObject> Window;
  TTestOpener Opener;
  std::vector<std::string> Log;
};

std::unique_ptr<LoopbackHttpsServer> VersionCheck::Server;
std::string VersionCheck::StartError;

const std::string kFailure = "failure:Failed to download the version information";

// Every file yields "complete" followed by exactly one result event, and Running is true right
// after Check; the 20 ms pump catches any duplicate report.
TEST_F(VersionCheck, ReportsEachResultOnceAfterComplete) {
  const struct {
    const char* path;
    std::string expected;
  } cases[] = {
      {"v25.txt", "uptodate"},
      {"v26.txt", "new:26:https://downloads.example.invalid/brelvan-26.zip"},
      {"v26-lower.txt", "new:26:https://downloads.example.invalid/lower.zip"},
      {"v30-no-url.txt", kFailure},
      {"missing.txt", kFailure},  // 404
      {"words.txt", kFailure},
      {"huge.txt", kFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Log.clear();
    TVersionChecker checker(*Worker, Opener, Settings(c.path));
    Record(checker);
    checker.Check();
    EXPECT_TRUE(checker.Running());
    ASSERT_TRUE(PumpUntil([&] { return Log.size() >= 2; }));
    PumpUntil([] { return false; }, 20ms);  // nothing more arrives
    EXPECT_EQ(Log, (std::vector<std::string>{"complete", c.expected}));
    EXPECT_FALSE(checker.Running());
  }
  EXPECT_TRUE(Opener.Urls.empty());  // events assigned: nothing opened by the checker
}

// A second Check while the first runs starts no second download, so the server's request count
// rises by one.
TEST_F(VersionCheck, TwoQuickChecksStartOneDownload) {
  const int before = RequestCount();
  TVersionChecker checker(*Worker, Opener, Settings("v25.txt"));
  Record(checker);
  checker.Check();
  checker.Check();
  ASSERT_TRUE(PumpUntil([&] { return !checker.Running(); }));
  PumpUntil([] { return false; }, 50ms);
  EXPECT_EQ(Log, (std::vector<std::string>{"complete", "uptodate"}));
  EXPECT_EQ(RequestCount() - before, 1);

  // After finishing, Check starts a fresh download, adding two more log entries and a second
  // request.
  checker.Check();  // a finished check can be repeated
  ASSERT_TRUE(PumpUntil([&] { return Log.size() == 4; }));
  EXPECT_EQ(RequestCount() - before, 2);
}

TEST_F(VersionCheck, RefusesServersItCannotVerify) {
  const struct {
    const char* name;
    TVersionCheckSettings settings;
  } cases[] = {
      {"certificate not trusted", [&] {
         auto s = Settings("v26.txt");
         s.CaFile.clear();  // system store only
         return s;
       }()},
      {"certificate for another host", Settings("v26.txt", "localhost")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string content, error;
    EXPECT_FALSE(DownloadVersionFile(c.settings, nullptr, content, error));
    EXPECT_NE(error, "");
    EXPECT_EQ(content, "");
  }
  std::string content, error;
  auto plain = Settings("v26.txt");
  plain.Url = "http" + plain.Url.substr(5);
  EXPECT_FALSE(DownloadVersionFile(plain, nullptr, content, error));
  EXPECT_EQ(error, "not an https address");
}

// With no events assigned and prompts given, each result is shown as one dialog: information when
// up to date, error on failure and a question on a new version, where only a yes opens the file's
// address.
TEST_F(VersionCheck, WithoutEventsFallsBackToPrompts) {
  const struct {
    const char* path;
    bool answer;
    std::string shown;
    size_t opened;
  } cases[] = {
      {"v25.txt", true, "information|Brelvan|There is no new version available", 0},
      {"missing.txt", true, "error|Brelvan|Failed to download the version information", 0},
      {"v26.txt", false, "question|New version found|There is a new version available - do you want to download it?",
       0},
      {"v26.txt", true, "question|New version found|There is a new version available - do you want to download it?",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.answer ? " yes" : " no"));
    TTestPrompts prompts;
    prompts.Answer = c.answer;
    TTestOpener opener;
    TVersionChecker checker(*Worker, opener, Settings(c.path), &prompts);
    checker.Check();
    // Waiting for the first dialog is enough, since each case expects exactly one.
    ASSERT_TRUE(PumpUntil([&] { return !prompts.Shown.empty(); }));
    EXPECT_EQ(prompts.Shown, std::vector<std::string>{c.shown});
    ASSERT_EQ(opener.Urls.size(), c.opened);
    if (c.opened) {
      EXPECT_EQ(opener.Urls[0], "https://downloads.example.invalid/brelvan-26.zip");
    }
  }
}

TEST_F(VersionCheck, ShutdownEndsARunningDownloadWithoutReporting) {
  // __slow makes the server hold its answer back; the long TotalTimeout keeps the checker's own
  // timeout from ending the download first.
  auto settings = Settings("__slow");
  settings.TotalTimeout = 600s;  // longer than the server holds the answer
  TVersionChecker checker(*Worker, Opener, settings);
  Record(checker);
  const int before = RequestCount();
  checker.Check();
  // Waits until the server has counted the request, so the download is in flight when Shutdown
  // comes.
  ASSERT_TRUE(PumpUntil([&] { return RequestCount() > before; }));

  const int answered = ServerCount("__slow_answered");
  Worker->Shutdown([] { QCoreApplication::processEvents(); });
  // The server holds the answer back for two minutes: only cancellation ends
  // the download before it was answered.
  EXPECT_EQ(ServerCount("__slow_answered"), answered) << "shutdown waited for the answer";
  // A cancelled download reports no event at all, not even complete.
  EXPECT_TRUE(Log.empty());
}

// The checker is destroyed while its download still runs, and OnComplete must not fire for it.
TEST_F(VersionCheck, CheckerFreedDuringDownloadIsNotCalledBack) {
  bool called = false;
  {
    TVersionChecker checker(*Worker, Opener, Settings("v26.txt"));
    checker.OnComplete = [&](TVersionChecker&) { called = true; };
    checker.Check();
  }
  // The download finishes and its hop runs against the freed checker.
  ASSERT_TRUE(PumpUntil([&] { return Worker->RunningThreadCount() == 0; }));
  EXPECT_FALSE(called);
}

// The page starts with the own version shown, Check enabled and no progress or download button. A
// click clears the old result, disables Check and shows progress, and a second click is ignored.
// The outcome then sets the text and colour, and decides whether the download button shows and
// opens the address.
TEST_F(VersionCheck, PageShowsProgressThenTheResult) {
  using Page = TVersionCheckPage;
  const struct {
    const char* path;
    std::string_view text;
    Page::TColor color;
    bool download;
  } cases[] = {
      {"v25.txt", Page::kUpToDateText, Page::kText, false},
      {"v26.txt", Page::kNewVersionText, Page::kAccent, true},
      {"missing.txt", Page::kFailureText, Page::kError, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TTestOpener opener;
    Page page(*Worker, opener, Settings(c.path));
    EXPECT_EQ(page.VersionText(), "25");
    EXPECT_TRUE(page.CheckEnabled);
    EXPECT_FALSE(page.ProgressVisible || page.DownloadVisible);
    // DownloadClick returns whether it opened an address; before a new version is found there is
    // none.
    EXPECT_FALSE(page.DownloadClick());  // nothing to open yet

    // A stale result lets the test show that the click clears it.
    page.ResultText = "stale";
    page.CheckForUpdatesClick();
    EXPECT_EQ(page.ResultText, "");
    EXPECT_FALSE(page.CheckEnabled);
    EXPECT_TRUE(page.ProgressVisible);
    page.CheckForUpdatesClick();  // ignored while running

    ASSERT_TRUE(PumpUntil([&] { return !page.ResultText.empty(); }));
    EXPECT_EQ(page.ResultText, c.text);
    EXPECT_EQ(page.ResultColor, c.color);
    EXPECT_TRUE(page.CheckEnabled);
    EXPECT_FALSE(page.ProgressVisible);
    EXPECT_EQ(page.DownloadVisible, c.download);
    EXPECT_EQ(page.DownloadClick(), c.download);
    EXPECT_EQ(opener.Urls.size(), c.download ? 1u : 0u);
  }
}

}  // namespace
