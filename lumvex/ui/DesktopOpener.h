#pragma once
// Hands a file, or the folder of a file, to the desktop's opener (xdg-open)
// and reports, once the opener has ended, a failure with its reason: the
// opener ends with an exit code when it found no program for the file (a
// ".dds" on most desktops) or could not show the folder, and nobody would
// otherwise hear of it. The opener runs without blocking the UI thread (it may
// run as long as what it opened); its end is taken from the event loop.
#include <QObject>
#include <filesystem>
#include <functional>
#include <string>

namespace lumvex::ui {

// Why the desktop opened nothing: most often there is no opener at all.
std::string DesktopOpenerFailure();
// The reason behind an exit code of xdg-open (its documented codes).
std::string DesktopOpenerExitReason(int ExitCode);

class TDesktopFileOpener final : public QObject {
 public:
  // InFolder: the file's folder was to be shown.
  using TFailed = std::function<void(const std::filesystem::path& File, bool InFolder, const std::string& Why)>;
  explicit TDesktopFileOpener(TFailed OnFailed, QObject* Parent = nullptr);

  // Opens File, or with InFolder its folder. False, with the reason, when no
  // opener could be found on PATH; a start or run that fails later is
  // reported through OnFailed.
  bool Open(const std::filesystem::path& File, std::string& Why, bool InFolder = false);
  // Openers that have not ended yet.
  int Running() const { return FRunning; }

 private:
  TFailed FOnFailed;
  int FRunning = 0;
};

}  // namespace lumvex::ui
