// Takes a picture of Brelvan's main window as the program shows it on the
// installation named by WINEPREFIX: a group of tweaks with one ticked and its
// parameter editor open. Usage: brelvan_screenshot OUTPUT.png
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "Logic.Threading.h"
#include "content/content_environment.h"
#include "platform/opener.h"
#include "ui/Dialogs.h"
#include "ui/FormMain.h"
#include "ui/Style.h"
#include "ui/UIManager.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM_FOLDER OUTPUT.png\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  brelvan::ui::ApplyLightStyle(app);
  auto environment = content::TContentEnvironment::ForDefaultPrefix();
  platform::RecordingOpener opener;
  brelvan::ui::TQtDialogs dialogs;
  brelvan::threading::TInternalInvokation worker;
  auto window = std::make_unique<brelvan::ui::TFormMain>(
      brelvan::ui::TFormMainServices{*environment, dialogs, opener, worker, argv[1]});
  window->show();

  int result = 1;
  QTimer::singleShot(300, [&] {
    window->Groups().SetSelectedIndex(1);
    // The clouds' lighting tuning, which has parameters to show.
    const auto& items = window->Categories().Items();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      if (items[static_cast<std::size_t>(i)].Text == "Clouds lighting tuning") {
        window->Categories().ClickCheckbox(i);
        window->Categories().SetSelectedIndex(i);
      }
    }
    window->Categories().ClickCheckbox(0);
    QTimer::singleShot(300, [&] {
      result = window->grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
      QApplication::quit();
    });
  });
  QApplication::exec();
  worker.Shutdown([] { QCoreApplication::processEvents(); });
  window.reset();
  return result;
}
