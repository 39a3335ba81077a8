// Takes a picture of Lumvex's main window as the program shows it on the
// installation named by WINEPREFIX: the first aircraft chosen, its model in
// the preview's "Preview" mode, the wings' material edited in the material
// panel (dynamic reflections, "Factor * Specular Map Red" at 0.85, set, so
// Save is pending) and highlighted in the preview. The picture is taken from
// the X server, which holds what the preview's GL window drew.
// Usage: lumvex_screenshot PROGRAM_FOLDER OUTPUT.png [WIDTHxHEIGHT] (the
// program folder holds assets/assets.pack; the window keeps its own size
// unless one is given).
#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QListWidget>
#include <QComboBox>
#include <QPixmap>
#include <QScreen>
#include <QSize>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <memory>

#include "content/content_environment.h"
#include "platform/widgets/light_style.h"
#include "platform/widgets/message_box.h"
#include "Engine/view/VECamera.h"
#include "ui/FormMain.h"
#include "ui/FrameMaterialEditor.h"
#include "ui/ModelRendererWindow.h"

int main(int argc, char** argv) {
  QSize size;
  if (argc == 4) {
    const QStringList parts = QString::fromLocal8Bit(argv[3]).split(QLatin1Char('x'));
    if (parts.size() == 2) size = QSize(parts[0].toInt(), parts[1].toInt());
  }
  if (argc < 3 || argc > 4 || (argc == 4 && size.isEmpty())) {
    std::fprintf(stderr, "usage: %s PROGRAM_FOLDER OUTPUT.png [WIDTHxHEIGHT]\n", argv[0]);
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
  if (size.isValid()) window->resize(size);
  window->show();

  int result = 1;
  QTimer::singleShot(300, [&] {
    QAbstractItemModel* model = window->listAircrafts->model();
    const int row = 0;
    if (model->rowCount() > 0)
      window->listAircrafts->selectionModel()->select(
          model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window->listAircrafts->setFocus();
    window->pagesMain->setCurrentWidget(window->tabMaterialEditor);
    const int preview = window->comboRenderMode->count() - 1;
    window->comboRenderMode->setCurrentIndex(preview);
    emit window->comboRenderMode->activated(preview);
    window->trackModelAlpha->setValue(100);
    lumvex::ui::TFrameMaterialEditor& panel = *window->panelLeftGroup;
    QListWidget* textures = panel.listDiffuseTextures;
    const auto wings = textures->findItems(QStringLiteral("vexa_wings_t.dds"), Qt::MatchFixedString);
    if (!wings.isEmpty())
      wings.front()->setSelected(true);
    else if (textures->count() > 0)
      textures->item(0)->setSelected(true);
    // The material edited as a user would: its rows chosen and loaded, then
    // the reflection settings changed and set.
    for (int row = 0; row < panel.listDiffuseSummary->topLevelItemCount(); ++row)
      panel.listDiffuseSummary->topLevelItem(row)->setSelected(true);
    panel.SelectedMaterialChangedTimer();
    if (panel.comboReflectionScale->isEnabled()) {
      constexpr int kSpecularMapRed = 9;
      panel.comboReflectionScale->setCurrentIndex(kSpecularMapRed);
      emit panel.comboReflectionScale->activated(kSpecularMapRed);
      panel.editReflectionIntensity->setText(QStringLiteral("0.850"));
      panel.checkUseP3DReflections->setChecked(true);
      panel.buttonSaveMaterialClick();
    }
    // The preview starts inside the model; the picture looks at it from outside.
    if (auto* preview = window->ModelRenderer()) {
      vesk::TVECamera& camera = preview->Renderer().Camera();
      camera.Position = {6, 2, 7};
      camera.Rotation = {10, -40, 0};
      camera.CalcViewMatrix();
      camera.CalcInverseViewMatrix();
      preview->Renderer().Invalidate();
    }
    QTimer::singleShot(600, [&] {
      const QPixmap picture = window->screen()->grabWindow(window->winId());
      result = picture.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
      // Leaves without closing the window: closing would ask about the pending edit.
      QCoreApplication::exit(0);
    });
  });
  QApplication::exec();
  window.reset();
  return result;
}
