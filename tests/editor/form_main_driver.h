#pragma once
// Driving Lumvex's main window in tests as the user does: a row of the
// aircraft list, a render mode of the preview toolbar.
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QTreeView>

#include "ModelRenderer.h"
#include "ui/FormMain.h"

namespace lumvex::ui {

// Rows of the demo installation's list: Courier (modified), Seaplane, Trainer Red, Trainer White.
enum TDemoRow { kCourier = 0, kSeaplane = 1, kRed = 2, kWhite = 3 };

inline void ChooseAircraftRow(TFormMain& Form, int Row) {
  QAbstractItemModel* model = Form.listAircrafts->model();
  Form.listAircrafts->selectionModel()->select(model->index(Row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QApplication::processEvents();
}

inline void ChoosePreviewRenderMode(TFormMain& Form, TModelRenderMode Mode) {
  Form.comboRenderMode->setCurrentIndex(Mode);
  emit Form.comboRenderMode->activated(Mode);
}

}  // namespace lumvex::ui
