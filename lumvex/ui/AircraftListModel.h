#pragma once
// The aircraft list as a virtual list: rows come from the shown entries of
// the aircraft list, asked for when drawn. Columns "Name" (the short name)
// and "Model Type" (the UI type); rows of shading group 1 are grey, and the
// type of an aircraft whose model is modified is brown.
#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include "Logic.AircraftList.h"

namespace lumvex::ui {

inline const QColor kGroupShade{230, 230, 230};
inline const QColor kModelTypeText{128, 128, 128};
inline const QColor kModifiedModelTypeText{154, 72, 0};

class TAircraftListModel final : public QAbstractTableModel {
 public:
  explicit TAircraftListModel(const TAircraftList& Aircraft, QObject* Parent = nullptr)
      : QAbstractTableModel(Parent), FAircraft(Aircraft) {}

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

  // Call around a change of the shown entries.
  void BeginUpdate() { beginResetModel(); }
  void EndUpdate() { endResetModel(); }

  const content::TAircraftInformation* Entry(int Row) const;

 private:
  const TAircraftList& FAircraft;
};

// Selected rows in bold.
class TAircraftRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;
};

}  // namespace lumvex::ui
