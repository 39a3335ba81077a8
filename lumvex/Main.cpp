// Lumvex's program block: module initialisation, then the application, the
// engine's start-up, the style, the main window and the log window (RunProgram).
#include <QApplication>
#include <cfenv>
#include <memory>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/util/VELogger.h"
#include "content/content_environment.h"
#include "platform/process.h"
#include "platform/widgets/message_box.h"
#include "ui/Program.h"

namespace {

// Rounding to nearest with every floating-point exception masked, for the
// whole process. (On x86-64 arithmetic runs in SSE registers; there is no
// extended precision to choose.)
void InitializeFloatingPoint() {
  std::fesetround(FE_TONEAREST);
#if defined(__GLIBC__)
  fedisableexcept(FE_ALL_EXCEPT);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  InitializeFloatingPoint();
  platform::IgnoreFileSizeLimitSignal();
  // The logger pool from config/Lumvex.logging beside the program, and the
  // URL protocols "file", "resource" and "vfs".
  vesk::VEEventLog();
  vesk::VEProtocols();

  QApplication app(argc, argv);
  const lumvex::ui::TEngineStart engine;
  auto environment = content::TContentEnvironment::ForDefaultPrefix();
  platform::widgets::TQtDialogService dialogs;
  return lumvex::ui::RunProgram(app, lumvex::ui::TProgramServices{*environment, dialogs});
}
