// Takes a picture of Lumvex's main window as the program shows it on the
// installation named by WINEPREFIX, one aircraft selected in the list.
// Usage: lumvex_screenshot PROGRAM_FOLDER OUTPUT.png (the program folder
// holds assets/assets.pack).
#include <QApplication>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <memory>

#include "content/content_environment.h"
#include "platform/widgets/light_style.h"
#include "platform/widgets/message_box.h"
#include "ui/FormMain.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM_FOLDER OUTPUT.png\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  platform::widgets::ApplyLightStyle(app);
  auto environment = content::TContentEnvironment::ForDefaultPrefix();
  platform::widgets::TQtDialogService dialogs;
  std::unique_ptr<lumvex::ui::TFormMain> window;
  try {
    window = std::make_unique<lumvex::ui::TFormMain>(lumvex::ui::TFormMainServices{*environment, dialogs, argv[1]});
  } catch (const lumvex::ui::EStartupFailed&) {
    return 1;
  }
  window->show();

  int result = 1;
  QTimer::singleShot(300, [&] {
    QAbstractItemModel* model = window->listAircrafts->model();
    const int row = model->rowCount() - 1;
    if (row >= 0)
      window->listAircrafts->selectionModel()->select(
          model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window->listAircrafts->setFocus();
    QTimer::singleShot(300, [&] {
      result = window->grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
      QApplication::quit();
    });
  });
  QApplication::exec();
  window.reset();
  return result;
}
