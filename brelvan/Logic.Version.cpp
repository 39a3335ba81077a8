/*
 * Checks for a newer program version. DownloadVersionFile fetches a small "Name=value" file over
 * HTTPS with libcurl, and EvaluateVersionFile reads its Version and URL lines and compares the
 * number with the build's own. TVersionChecker runs the download on the worker's background thread
 * and evaluates on the main thread. The checker and that work share one TDownload through
 * shared_ptr, and the destructor clears its Owner so a late result is dropped. TVersionCheckPage
 * turns the checker's events into plain fields for a frame, relying on OnComplete coming before
 * the result event.
 */
#include "Logic.Version.h"

#include <curl/curl.h>

#include <charconv>
#include <mutex>
#include <optional>

#include "platform/opener.h"

#ifndef BRELVAN_OWN_VERSION
#error "BRELVAN_OWN_VERSION must be set by the build"
#endif
#ifndef BRELVAN_VERSION_URL
#error "BRELVAN_VERSION_URL must be set by the build"
#endif

namespace brelvan::version {

// Both values come from macros the build must define; the #error checks above stop compilation
// without them.
int OwnVersion() { return BRELVAN_OWN_VERSION; }

// A function-local static is built on the first call and shared afterwards, so every default
// TVersionCheckSettings copies the same text.
const std::string& DefaultVersionUrl() {
  static const std::string url = BRELVAN_VERSION_URL;
  return url;
}

namespace {

// Only ASCII A-Z is folded; every other byte, including UTF-8 bytes, passes unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Strips only spaces and tabs; line breaks never reach here because FindValue splits on them
// first.
std::string_view TrimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Value of the first line "Name=value" (name without regard to case).
std::optional<std::string_view> FindValue(std::string_view Content, std::string_view Name) {
  // Each pass cuts one line off Content. A "\r\n" pair yields an empty line between the two
  // characters; it has no '=' and is skipped.
  while (!Content.empty()) {
    const auto end = Content.find_first_of("\r\n");
    const std::string_view line = Content.substr(0, end);
    Content = end == std::string_view::npos ? std::string_view{} : Content.substr(end + 1);
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // The returned view points into Content, so the caller's text must outlive it.
    if (EqualsIgnoreCase(TrimBlanks(line.substr(0, eq)), Name)) return TrimBlanks(line.substr(eq + 1));
  }
  return std::nullopt;
}

// from_chars accepts no leading '+', so a single one is dropped first: "+5" gives 5 and "-3" gives
// -3. "5x" fails because parsing stops before the end, while "", "+" and out-of-range numbers fail
// through ec.
std::optional<int> ParseInteger(std::string_view Text) {
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  if (ec != std::errc{} || end != Text.data() + Text.size() || Text.empty()) return std::nullopt;
  return value;
}

// --- libcurl -------------------------------------------------------------------

struct TTransfer {
  // Collects the response body; WriteBody keeps its size at or below kMaxVersionFileSize.
  std::string Body;
  // Set only by WriteBody, so the caller can tell an oversize body from other libcurl errors.
  bool TooLarge = false;
  // Read by Progress; null means the transfer is never cancelled.
  const threading::TCancellationToken* Cancel = nullptr;
};

// libcurl's write callback receives Size*Count bytes per chunk. The limit is tested by
// subtraction, which cannot wrap because Body never exceeds the limit. For example, with 65000
// bytes held, a 1000-byte chunk exceeds the 536 left, so the transfer aborts.
size_t WriteBody(char* Data, size_t Size, size_t Count, void* User) {
  auto& transfer = *static_cast<TTransfer*>(User);
  const size_t bytes = Size * Count;
  if (bytes > kMaxVersionFileSize - transfer.Body.size()) {
    transfer.TooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer.Body.append(Data, bytes);
  return bytes;
}

// Lets shutdown end a blocking transfer early.
int Progress(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return from the transfer-info callback makes libcurl abort the transfer.
  const auto* cancel = static_cast<TTransfer*>(User)->Cancel;
  return cancel && cancel->Cancel() ? 1 : 0;
}

// call_once runs the global init a single time even when checks start from several threads; its
// result is not checked.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lets unique_ptr free the easy handle on every return path below.
struct TCurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

}  // namespace

bool IsHttpsUrl(std::string_view Url) {
  constexpr std::string_view scheme = "https://";
  if (Url.size() <= scheme.size() || !EqualsIgnoreCase(Url.substr(0, scheme.size()), scheme)) return false;
  for (unsigned char c : Url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

bool OpenDownloadUrl(platform::Opener& Opener, const std::string& Url) {
  // Short-circuit: the Opener is never called for an address that fails the check.
  return IsHttpsUrl(Url) && Opener.OpenUrl(Url);
}

bool DownloadVersionFile(const TVersionCheckSettings& Settings,
                         const threading::TCancellationToken* Cancel, std::string& Content,
                         std::string& Error) {
  // Cleared first, so every failing return leaves Content empty.
  Content.clear();
  if (!IsHttpsUrl(Settings.Url)) {
    Error = "not an https address";
    return false;
  }
  InitCurlOnce();
  // Declared before the handle, which points at them until it is freed.
  TTransfer transfer;
  transfer.Cancel = Cancel;
  // Zeroed, so a zero first byte after a failure means libcurl wrote no message.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
  if (!curl) {
    Error = "no HTTP client";
    return false;
  }

  // Held in a local so its c_str() stays valid while the options are set.
  const std::string caFile = Settings.CaFile.string();
  CURL* h = curl.get();
  // Every option must take: a client that silently ignored one of the
  // security settings would be worse than no check at all.
  const CURLcode options[] = {
      curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer),
      curl_easy_setopt(h, CURLOPT_URL, Settings.Url.c_str()),
      curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"),
      curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https"),
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L),
      curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L),
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L),
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L),
      curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)),
      curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Settings.ConnectTimeout.count())),
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(Settings.TotalTimeout.count())),
      curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L),
      curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L),
      curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(kUserAgent).c_str()),
      curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1"),
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody),
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer),
      curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L),
      curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress),
      curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer),
      caFile.empty() ? CURLE_OK : curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str()),
  };
  // All results are collected first; any single rejected option stops the call before a transfer
  // starts.
  for (CURLcode code : options) {
    if (code != CURLE_OK) {
      Error = std::string("HTTP client setup failed: ") + curl_easy_strerror(code);
      return false;
    }
  }

  // Blocks until the body arrives or a timeout, cancellation, error or an HTTP error status
  // (through FAILONERROR) ends it.
  const CURLcode result = curl_easy_perform(h);
  if (result != CURLE_OK) {
    // TooLarge is tested first, because libcurl's own message would only report the refused write.
    if (transfer.TooLarge)
      Error = "version file too large";
    else
      Error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
    return false;
  }
  Content = std::move(transfer.Body);
  return true;
}

TVersionEvaluation EvaluateVersionFile(std::string_view Content, int OwnVersionNumber) {
  TVersionEvaluation failure;
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  // substr clamps, so content shorter than the marker is simply compared and kept.
  if (Content.substr(0, bom.size()) == bom) Content.remove_prefix(bom.size());
  if (Content.empty()) return failure;

  // Both names are searched from the top independently, so their order in the file does not
  // matter.
  const auto versionText = FindValue(Content, "Version");
  const auto url = FindValue(Content, "URL");
  if (!versionText || versionText->empty() || !url || url->empty()) return failure;
  // A version that is no number is a broken file, not "up to date".
  const auto version = ParseInteger(*versionText);
  if (!version) return failure;
  // Equal counts as up to date: own 12 and file 12 give UpToDate, while own 11 and file 12 go on
  // to the address check.
  if (OwnVersionNumber >= *version) return {TVersionResult::UpToDate, *version, std::string(*url)};
  // Only an https address is ever opened; a newer version with another one
  // would leave the user with a button that does nothing. An up-to-date
  // answer opens nothing, so its address does not matter.
  if (!IsHttpsUrl(*url)) return failure;
  return {TVersionResult::NewVersion, *version, std::string(*url)};
}

// --- checker ---------------------------------------------------------------------

// Shared with the download thread, so that a checker freed during a download
// is simply no longer told.
struct TVersionChecker::TDownload {
  // Read and cleared only on the UI thread, so no lock is needed against the destructor.
  TVersionChecker* Owner = nullptr;  // UI thread only
  // A copy, so the background thread never reads the checker itself.
  TVersionCheckSettings Settings;
  std::string FContent;
  bool FHasError = false;
  std::string Error;
};

// Worker and Opener are held by reference and must outlive the checker; Prompts is used only when
// it is non-null.
TVersionChecker::TVersionChecker(threading::TInternalInvokation& Worker, platform::Opener& Opener,
                                 TVersionCheckSettings Settings, TVersionPrompts* Prompts)
    : FWorker(Worker), FOpener(Opener), FSettings(std::move(Settings)), FPrompts(Prompts) {}

TVersionChecker::~TVersionChecker() {
  // Only the back pointer is cleared; the TDownload lives on while the queued invocations hold it.
  if (FDownload) FDownload->Owner = nullptr;
}

void TVersionChecker::Check() {
  // A second Check while one runs is ignored; FRunning returns to false only in Evaluate.
  if (FRunning) return;
  FRunning = true;
  auto download = std::make_shared<TDownload>();
  download->Owner = this;
  download->Settings = FSettings;
  FDownload = download;

  auto& worker = FWorker;
  // The background lambda writes only into the TDownload and then queues the hop, which touches
  // Owner only on the main thread.
  worker.InvokeInBackgroundThread(std::make_unique<threading::TActionInvokation>([download, &worker] {
    download->FHasError =
        !DownloadVersionFile(download->Settings, &worker.CancellationToken(), download->FContent, download->Error);
    worker.InvokeInMainThread(std::make_unique<threading::TActionInvokation>([download] {
      if (download->Owner) download->Owner->Evaluate(*download);
    }));
  }));
}

void TVersionChecker::Evaluate(const TDownload& Download) {
  // State is reset before any event, so a handler already sees Running() as false and may call
  // Check again.
  FRunning = false;
  FDownload.reset();  // `Download` stays alive: the hop's invocation holds it
  if (OnComplete) OnComplete(*this);

  // A download error maps straight to Failure without parsing.
  const TVersionEvaluation result = Download.FHasError ? TVersionEvaluation{}
                                                       : EvaluateVersionFile(Download.FContent, OwnVersion());
  // For each result an assigned event wins; otherwise the prompts are used when present, and with
  // neither nothing is shown. A new version is opened only on Yes, and only through
  // OpenDownloadUrl's https check.
  switch (result.Result) {
    case TVersionResult::Failure:
      if (OnFailure)
        OnFailure(*this, std::string(kFailureMessage));
      else if (FPrompts)
        FPrompts->ShowError(kProgramTitle, kFailureMessage);
      break;
    case TVersionResult::UpToDate:
      if (OnUpToDate)
        OnUpToDate(*this);
      else if (FPrompts)
        FPrompts->ShowInformation(kProgramTitle, kUpToDateMessage);
      break;
    case TVersionResult::NewVersion:
      if (OnNewVersion)
        OnNewVersion(*this, result.Version, result.Url);
      else if (FPrompts && FPrompts->AskYesNo(kNewVersionCaption, kNewVersionMessage))
        OpenDownloadUrl(FOpener, result.Url);
      break;
  }
}

// --- page ------------------------------------------------------------------------

TVersionCheckPage::TVersionCheckPage(threading::TInternalInvokation& Worker, platform::Opener& Opener,
                                     TVersionCheckSettings Settings)
    : FOpener(Opener), FVersionCheck(Worker, Opener, std::move(Settings)) {
  // The checker gets no prompts here, so these events are its only output. OnComplete re-enables
  // the button and hides progress before the result handler runs.
  FVersionCheck.OnComplete = [this](TVersionChecker&) {
    CheckEnabled = true;
    ProgressVisible = false;
    Changed();
  };
  FVersionCheck.OnNewVersion = [this](TVersionChecker&, int, const std::string& Url) {
    // Kept for DownloadClick; the version number is not used.
    FURL = Url;
    DownloadVisible = true;
    ShowResult(kNewVersionText, kAccent);
  };
  FVersionCheck.OnUpToDate = [this](TVersionChecker&) { ShowResult(kUpToDateText, kText); };
  FVersionCheck.OnFailure = [this](TVersionChecker&, const std::string&) { ShowResult(kFailureText, kError); };
}

void TVersionCheckPage::CheckForUpdatesClick() {
  // Fields are reset and the frame is notified before Check, so progress shows during the
  // download.
  if (FVersionCheck.Running()) return;
  ResultText.clear();
  CheckEnabled = false;
  ProgressVisible = true;
  DownloadVisible = false;
  Changed();
  FVersionCheck.Check();
}

// FURL is set only by OnNewVersion and is never cleared, so it holds the address of the last
// new-version result.
bool TVersionCheckPage::DownloadClick() { return !FURL.empty() && OpenDownloadUrl(FOpener, FURL); }

void TVersionCheckPage::ShowResult(std::string_view Text, TColor Color) {
  ResultText = std::string(Text);
  ResultColor = Color;
  Changed();
}

void TVersionCheckPage::Changed() {
  if (OnChanged) OnChanged();
}

}  // namespace brelvan::version
