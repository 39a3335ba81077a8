#pragma once
// Checks for a newer Brelvan: downloads the version file over HTTPS on a
// background thread and reports the result on the UI thread.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Logic.Threading.h"

namespace platform {
class Opener;
}

namespace brelvan::version {

// Data of the build.
int OwnVersion();
const std::string& DefaultVersionUrl();

inline constexpr std::string_view kProgramTitle = "Brelvan";
inline constexpr std::string_view kFailureMessage = "Failed to download the version information";
inline constexpr std::string_view kUpToDateMessage = "There is no new version available";
inline constexpr std::string_view kNewVersionMessage =
    "There is a new version available - do you want to download it?";
inline constexpr std::string_view kNewVersionCaption = "New version found";
inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/44.0.2403.157 Safari/537.36";
// The version file is a few lines; anything larger is not one.
inline constexpr std::size_t kMaxVersionFileSize = 64 * 1024;

// "https://" followed by a host, no blanks or control characters.
bool IsHttpsUrl(std::string_view Url);

// Opens a download address, but only an https one.
bool OpenDownloadUrl(platform::Opener& Opener, const std::string& Url);

struct TVersionCheckSettings {
  std::string Url = DefaultVersionUrl();
  // Empty: the system's certificate store. Tests trust their own CA here.
  std::filesystem::path CaFile;
  std::chrono::milliseconds ConnectTimeout{10000};
  std::chrono::milliseconds TotalTimeout{30000};
};

// Fetches the version file. False with a reason in Error on any failure:
// non-https address, connection, TLS, HTTP status, oversize, cancellation.
bool DownloadVersionFile(const TVersionCheckSettings& Settings,
                         const threading::TCancellationToken* Cancel, std::string& Content,
                         std::string& Error);

enum class TVersionResult { Failure, UpToDate, NewVersion };

struct TVersionEvaluation {
  TVersionResult Result = TVersionResult::Failure;
  int Version = 0;
  std::string Url;
};

// Reads "Version" and "URL" (names without regard to case, first line wins)
// and compares with OwnVersionNumber.
TVersionEvaluation EvaluateVersionFile(std::string_view Content, int OwnVersionNumber);

// Message boxes for a checker that has no events assigned; the window
// implements them (owner window, program title as caption).
class TVersionPrompts {
 public:
  virtual ~TVersionPrompts() = default;
  virtual void ShowError(std::string_view Caption, std::string_view Text) = 0;
  virtual void ShowInformation(std::string_view Caption, std::string_view Text) = 0;
  // Warning icon, Yes and No; true for Yes.
  virtual bool AskYesNo(std::string_view Caption, std::string_view Text) = 0;
};

class TVersionChecker {
 public:
  using TNotifyEvent = std::function<void(TVersionChecker& Sender)>;
  using TVersionFailureEvent = std::function<void(TVersionChecker& Sender, const std::string& Msg)>;
  using TNewVersionEvent =
      std::function<void(TVersionChecker& Sender, int Version, const std::string& Url)>;

  // Worker runs the download and the hop back; it must outlive the checker's
  // downloads (it joins them at shutdown). Prompts may be null.
  TVersionChecker(threading::TInternalInvokation& Worker, platform::Opener& Opener,
                  TVersionCheckSettings Settings = {}, TVersionPrompts* Prompts = nullptr);
  ~TVersionChecker();
  TVersionChecker(const TVersionChecker&) = delete;
  TVersionChecker& operator=(const TVersionChecker&) = delete;

  // UI thread. Does nothing while a check is running.
  void Check();
  bool Running() const { return FRunning; }

  // All raised on the UI thread; OnComplete first, whatever the result.
  TNotifyEvent OnComplete;
  TVersionFailureEvent OnFailure;
  TNotifyEvent OnUpToDate;
  TNewVersionEvent OnNewVersion;

 private:
  struct TDownload;
  void Evaluate(const TDownload& Download);

  threading::TInternalInvokation& FWorker;
  platform::Opener& FOpener;
  TVersionCheckSettings FSettings;
  TVersionPrompts* FPrompts;
  bool FRunning = false;
  std::shared_ptr<TDownload> FDownload;  // the running check's shared state
};

// What the page "Check for new Version" shows, without any widget: the frame
// presents these fields and calls the two click handlers.
class TVersionCheckPage {
 public:
  struct TColor {
    int R, G, B;
    bool operator==(const TColor&) const = default;
  };
  static constexpr TColor kAccent{42, 145, 148};
  static constexpr TColor kText{51, 51, 51};
  static constexpr TColor kError{203, 65, 68};
  static constexpr std::string_view kNewVersionText =
      "There is a new version available. Click on the button to download it now.";
  static constexpr std::string_view kUpToDateText = "You already have the latest version";
  static constexpr std::string_view kFailureText =
      "An error occured while checking for the latest version. Please check your internet connection and "
      "try again.";

  TVersionCheckPage(threading::TInternalInvokation& Worker, platform::Opener& Opener,
                    TVersionCheckSettings Settings = {});

  std::string VersionText() const { return std::to_string(OwnVersion()); }
  void CheckForUpdatesClick();
  // Opens the address of the last positive check; false when there is none
  // or it could not be opened.
  bool DownloadClick();

  std::string ResultText;
  TColor ResultColor = kText;
  bool CheckEnabled = true;
  bool ProgressVisible = false;
  bool DownloadVisible = false;
  const std::string& URL() const { return FURL; }

  // Raised after the fields changed (UI thread).
  std::function<void()> OnChanged;

 private:
  void Changed();
  void ShowResult(std::string_view Text, TColor Color);

  platform::Opener& FOpener;
  TVersionChecker FVersionCheck;
  std::string FURL;
};

}  // namespace brelvan::version
