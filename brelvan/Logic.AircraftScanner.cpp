/*
 * Runs the aircraft scan off the UI thread and hands its result back to the UI thread.
 * ScanAircraft fills the model, VC and aircraft lists and counts the models by whether they carry
 * an original model name. QuestionFor turns the enabled state and that count into the question to
 * ask. Execute posts the scan to a worker, which posts ResultStep back to the main thread through
 * the shared block. The destructor clears the scanner pointer in that block, so a late result is
 * dropped rather than delivered to a destroyed scanner.
 */
#include "Logic.AircraftScanner.h"

#include <stdexcept>

#include "Logic.Threading.h"
#include "content/aircraft_scan.h"
#include "content/content_environment.h"
#include "platform/opener.h"

namespace brelvan {

TScanResult ScanAircraft(const content::TContentEnvironment& Environment) {
  content::TScannerContext context;
  content::ScanInstalledAircraft(Environment, context);

  TScanResult result;
  result.ModelList = std::move(context.Models);
  result.VCList = std::move(context.VCModels);
  result.AircraftList = std::move(context.Aircrafts);
  // Only the two model lists are counted, not the aircraft list: 3 models with an original name
  // and 2 without give NumModified 3 and NumUnmodified 2.
  for (const auto* list : {&result.ModelList, &result.VCList})
    for (const auto& model : *list) {
      if (!model->OriginalModelName().empty())
        ++result.NumModified;
      else
        ++result.NumUnmodified;
    }
  return result;
}

// Enabled with no modified model asks to modify; disabled with modified models asks to restore.
// Every other case asks nothing, e.g. enabled with 5 modified models.
TScanQuestion QuestionFor(bool IsEnabled, std::int32_t NumModified) {
  if (IsEnabled && NumModified == 0) return TScanQuestion::NoAdjustedModel;
  if (!IsEnabled && NumModified > 0) return TScanQuestion::AdjustedModelsFound;
  return TScanQuestion::None;
}

// Shared with the background thread, which may outlive the scanner; Scanner
// is read and cleared on the UI thread only.
struct TAircraftScanner::TShared {
  TAircraftScanner* Scanner = nullptr;
  bool Started = false;
};

TAircraftScanner::TAircraftScanner(TScanWindow& Owner, bool IsEnabled, TScanServices Services)
    : FOwner(Owner), FIsEnabled(IsEnabled), FServices(std::move(Services)),
      FShared(std::make_shared<TShared>()) {
  FShared->Scanner = this;
}

TAircraftScanner::~TAircraftScanner() { FShared->Scanner = nullptr; }

bool TAircraftScanner::Finished() const { return FFinished; }

const TScanResult& TAircraftScanner::Result() const { return FResult; }

void TAircraftScanner::Execute() {
  // A second Execute, for example when the window is shown again, must not start a second scan.
  if (FShared->Started) return;
  FShared->Started = true;
  // The lambda captures only copies (worker, environment pointer, shared block, scan function) and
  // never this, because the scanner may be gone when it runs.
  auto* worker = FServices.Invokation ? FServices.Invokation : &threading::TInvokationManager::Worker();
  const content::TContentEnvironment* environment = &FServices.Environment;
  auto shared = FShared;
  auto scan = FServices.Scan ? FServices.Scan : ScanAircraft;

  worker->InvokeInBackgroundThread(std::make_unique<threading::TActionInvokation>([=] {
    // TScanResult holds unique_ptrs and cannot be copied, so it travels in a shared_ptr that the
    // main-thread lambda can capture by value.
    auto result = std::make_shared<TScanResult>();
    std::string error;
    bool failed = false;
    // Any exception becomes an error text, so the main thread always gets a ResultStep call while
    // the scanner lives.
    try {
      *result = scan(*environment);
    } catch (const std::exception& e) {
      failed = true;
      error = e.what();
    } catch (...) {
      failed = true;
      error = "unknown error";
    }
    try {
      worker->InvokeInMainThread(std::make_unique<threading::TActionInvokation>([=] {
        // Read on the main thread, where the destructor clears it, so the check and the call
        // cannot race with destruction.
        if (shared->Scanner) shared->Scanner->ResultStep(std::move(*result), error, failed);
      }));
    } catch (...) {
      // No UI thread to report to any more (the program is closing).
    }
  }));
}

void TAircraftScanner::ResultStep(TScanResult Result, const std::string& Error, bool Failed) {
  // The window is hidden and Finished set before any dialog appears.
  FOwner.HideScanWindow();
  FFinished = true;
  // Whatever happens here, the window (which has no close button) must end.
  try {
    if (Failed) {
      FServices.Dialogs.ShowMessage(std::string(kScanFailedCaption),
                                    std::string(kScanFailedMessage) + Error, TDialogIcon::Error);
      FOwner.EndScanWindow(false);
      return;
    }
    FResult = std::move(Result);
    FQuestion = QuestionFor(FIsEnabled, FResult.NumModified);
    bool start = false;
    if (FQuestion == TScanQuestion::NoAdjustedModel)
      start = FServices.Dialogs.AskYesNo(std::string(kNoAdjustedModelCaption),
                                         std::string(kNoAdjustedModelQuestion), TDialogIcon::Warning);
    else if (FQuestion == TScanQuestion::AdjustedModelsFound)
      start = FServices.Dialogs.AskYesNo(std::string(kAdjustedModelsCaption),
                                         std::string(kAdjustedModelsQuestion), TDialogIcon::Warning);
    // Start is only true after a Yes; the None question leaves it false.
    if (start) {
      content::TObjectOpener opener(FServices.ProgramFolder / kLumvexProgramName, false, FServices.Opener,
                                    FServices.ProgramFolder);
      FLumvexStarted = opener.Execute();
    }
  } catch (...) {
    // The window is ended as not Ok and the exception passes on to the caller.
    FOwner.EndScanWindow(false);
    throw;
  }
  FOwner.EndScanWindow(true);
}

}  // namespace brelvan
