/*
 * Serves the aircraft list's shown entries as a flat two-column table, read on demand each time
 * the view draws. Entry maps a row to an entry or null, and data and headerData pick text,
 * alignment and colours per role from it. The delegate then bolds the selected rows.
 */
#include "ui/AircraftListModel.h"

namespace lumvex::ui {

int TAircraftListModel::rowCount(const QModelIndex& Parent) const {
  // Only the invisible root has rows, so any valid parent index yields zero and the table stays
  // flat.
  return Parent.isValid() ? 0 : static_cast<int>(FAircraft.DisplayAircrafts().size());
}

int TAircraftListModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 2; }

const content::TAircraftInformation* TAircraftListModel::Entry(int Row) const {
  const auto& shown = FAircraft.DisplayAircrafts();
  // Rows out of range yield null, and data then answers with an empty QVariant for every role.
  if (Row < 0 || Row >= static_cast<int>(shown.size())) return nullptr;
  return shown[static_cast<std::size_t>(Row)];
}

QVariant TAircraftListModel::data(const QModelIndex& Index, int Role) const {
  const content::TAircraftInformation* entry = Entry(Index.row());
  if (!entry) return {};
  const bool typeColumn = Index.column() == 1;
  switch (Role) {
    case Qt::DisplayRole:
      return QString::fromStdString(typeColumn ? entry->UiType : entry->ShortName);
    case Qt::TextAlignmentRole:
      return typeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
      // Only display tag 1 gets the grey background; any other tag keeps the view's default.
      return entry->UIDisplayTag == 1 ? QVariant(kGroupShade) : QVariant();
    case Qt::ForegroundRole:
      // The name column keeps the default text colour; only the type column is coloured.
      if (!typeColumn) return {};
      // An entry without a model item gets the plain grey colour, as does one whose original model
      // name is empty.
      return entry->ModelItem && !entry->ModelItem->OriginalModelName().empty() ? kModifiedModelTypeText
                                                                                 : kModelTypeText;
    default:
      return {};
  }
}

QVariant TAircraftListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal) return {};
  if (Role == Qt::DisplayRole) return Section == 0 ? QStringLiteral("Name") : QStringLiteral("Model Type");
  if (Role == Qt::TextAlignmentRole && Section == 1) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

void TAircraftRowDelegate::initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const {
  QStyledItemDelegate::initStyleOption(Option, Index);
  // Each cell's font follows its own selected state, so a selected row is bold in both columns.
  Option->font.setBold(Option->state & QStyle::State_Selected);
}

}  // namespace lumvex::ui
