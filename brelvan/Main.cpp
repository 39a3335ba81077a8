// Brelvan's program start: the application, the style "Light", the main
// window; at exit the background work is cancelled and waited for before the
// window goes.
#include <QApplication>
#include <memory>

#include "Logic.Threading.h"
#include "content/content_environment.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "ui/Dialogs.h"
#include "ui/FormMain.h"
#include "ui/Style.h"

int main(int argc, char** argv) {
  using brelvan::threading::TInvokationManager;
  platform::IgnoreFileSizeLimitSignal();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brelvan"));
  brelvan::ui::ApplyLightStyle(app);

  auto environment = content::TContentEnvironment::ForDefaultPrefix();
  platform::SystemOpener opener;
  brelvan::ui::TQtDialogs dialogs;
  auto window = std::make_unique<brelvan::ui::TFormMain>(
      brelvan::ui::TFormMainServices{*environment, dialogs, opener, TInvokationManager::Worker()});
  dialogs.SetOwner(window.get());
  window->show();
  const int result = QApplication::exec();

  TInvokationManager::Shutdown([] { QCoreApplication::processEvents(); });
  window.reset();
  return result;
}
