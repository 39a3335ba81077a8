#pragma once
// The scan after an apply or a restore: finds the installed aircraft on a
// background thread, counts the models Lumvex has changed, and on the UI
// thread asks whether to start Lumvex when the models do not fit the shaders
// now installed. Widget-free: the scanning window implements TScanWindow and
// calls Execute when it is shown.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Logic.Dialogs.h"
#include "content/model_finder.h"
#include "content/ui_helpers.h"

namespace content {
class TContentEnvironment;
}
namespace platform {
class Opener;
}
namespace brelvan::threading {
class TInternalInvokation;
}

namespace brelvan {

#ifdef _WIN32
inline constexpr std::string_view kLumvexProgramName = "Lumvex.exe";
#else
inline constexpr std::string_view kLumvexProgramName = "Lumvex";
#endif

inline constexpr std::string_view kNoAdjustedModelCaption = "No adjusted model found";
inline constexpr std::string_view kNoAdjustedModelQuestion =
    "You have the extended reflections enabled. You now have to apply the reflection profiles to "
    "the models itself. To do this, you have to open the Lumvex and modify the models with it."
    "\r\n\r\n"
    "This is an required step if you use the extended reflection shader!"
    "\r\n\r\n"
    "Do you want to open the Lumvex now?";
inline constexpr std::string_view kAdjustedModelsCaption = "Adjusted models found";
inline constexpr std::string_view kAdjustedModelsQuestion =
    "You have disabled the extended reflections. But there are still modified models in your "
    "simulator. The modified models are not compatible with the default shaders. You need to "
    "restore the original models with the Lumvex now."
    "\r\n\r\n"
    "This is a required step if you disable the extended reflections!"
    "\r\n\r\n"
    "Do you want to open the Lumvex now?";
inline constexpr std::string_view kScanFailedCaption = "Scanning";
inline constexpr std::string_view kScanFailedMessage = "The aircraft scan failed: ";

// What the scanner needs of its modal window.
class TScanWindow {
 public:
  virtual ~TScanWindow() = default;
  virtual void HideScanWindow() = 0;
  // Ends the modal loop: Ok after a scan, not Ok after a failed one.
  virtual void EndScanWindow(bool Ok) = 0;
};

// The records of one scan and its counts.
struct TScanResult {
  std::vector<std::unique_ptr<content::TModelInformation>> ModelList;
  std::vector<std::unique_ptr<content::TModelInformation>> VCList;
  std::vector<std::unique_ptr<content::TAircraftInformation>> AircraftList;
  std::int32_t NumModified = 0;    // models whose OriginalModelName is not empty
  std::int32_t NumUnmodified = 0;
};

// The scan itself, on the calling thread: every SimObjects folder of the
// simulator and its add-on packages, then the models linked to the aircraft.
TScanResult ScanAircraft(const content::TContentEnvironment& Environment);

enum class TScanQuestion { None, NoAdjustedModel, AdjustedModelsFound };
TScanQuestion QuestionFor(bool IsEnabled, std::int32_t NumModified);

struct TScanServices {
  const content::TContentEnvironment& Environment;
  TDialogService& Dialogs;
  platform::Opener& Opener;
  // Lumvex is started from here (the folder of Brelvan's executable).
  std::filesystem::path ProgramFolder = content::OwnProgramFolder();
  // nullptr: the process-wide worker.
  threading::TInternalInvokation* Invokation = nullptr;
  // The scan run on the background thread.
  std::function<TScanResult(const content::TContentEnvironment&)> Scan = ScanAircraft;
};

class TAircraftScanner {
 public:
  // IsEnabled: the extended reflection shaders are now installed. Owner and
  // the services must outlive the scanner.
  TAircraftScanner(TScanWindow& Owner, bool IsEnabled, TScanServices Services);
  // A scan still running finishes on its own; its result is then dropped.
  ~TAircraftScanner();
  TAircraftScanner(const TAircraftScanner&) = delete;
  TAircraftScanner& operator=(const TAircraftScanner&) = delete;

  // The window's OnExecute: starts the scan on a background thread. The
  // result step runs on the UI thread and ends the window.
  void Execute();

  bool IsEnabled() const { return FIsEnabled; }
  // UI thread; valid once the window has been ended.
  bool Finished() const;
  const TScanResult& Result() const;
  TScanQuestion Question() const { return FQuestion; }
  // Lumvex was asked to start (the answer was Yes and the start succeeded).
  bool LumvexStarted() const { return FLumvexStarted; }

 private:
  struct TShared;
  void ResultStep(TScanResult Result, const std::string& Error, bool Failed);

  TScanWindow& FOwner;
  bool FIsEnabled;
  TScanServices FServices;
  std::shared_ptr<TShared> FShared;
  TScanResult FResult;
  bool FFinished = false;
  TScanQuestion FQuestion = TScanQuestion::None;
  bool FLumvexStarted = false;
};

}  // namespace brelvan
