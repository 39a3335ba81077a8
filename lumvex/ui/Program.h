#pragma once
// Lumvex's start-up after module initialisation: the style "Light", the
// main window, then the log window, and the message loop.
#include <filesystem>

#include "content/ui_helpers.h"

class QApplication;

namespace content {
class TContentEnvironment;
}
namespace platform {
class TDialogService;
}

namespace lumvex::ui {

// A start-up that fails ends the program with this code, so scripts and
// launchers see the failure.
inline constexpr int kStartupFailedExitCode = 1;

struct TProgramServices {
  const content::TContentEnvironment& Environment;
  platform::TDialogService& Dialogs;
  std::filesystem::path ProgramFolder = content::OwnProgramFolder();
};

// The engine's process-wide start-up, on the main thread once the application
// object exists: every render-pass kind in start-up order, the version lines
// in the log, and Lumvex's main-thread dispatcher for the script machine.
// Registration and the version lines happen once per process; the dispatcher
// is withdrawn when this object goes, before the application object does.
class TEngineStart {
 public:
  TEngineStart();
  ~TEngineStart();
  TEngineStart(const TEngineStart&) = delete;
  TEngineStart& operator=(const TEngineStart&) = delete;
};

// Runs until the main window closes; the message loop's result, or
// kStartupFailedExitCode when the window could not be made.
int RunProgram(QApplication& App, TProgramServices Services);

}  // namespace lumvex::ui
