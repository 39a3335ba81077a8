#pragma once
// Driving Lumvex's main window in tests as the user does: a row of the
// aircraft list or the empty part below its rows, a render mode of the
// preview toolbar.
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QMouseEvent>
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

// A click on the list below its last row.
inline void ClickBelowTheRows(TFormMain& Form) {
  QWidget* viewport = Form.listAircrafts->viewport();
  const QPoint at(10, viewport->height() - 5);
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
  QApplication::processEvents();
}

inline void ChoosePreviewRenderMode(TFormMain& Form, TModelRenderMode Mode) {
  Form.comboRenderMode->setCurrentIndex(Mode);
  emit Form.comboRenderMode->activated(Mode);
}

}  // namespace lumvex::ui
