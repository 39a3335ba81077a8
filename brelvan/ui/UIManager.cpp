/*
 * Supplies the widgets behind the main window's lists and content area. TGroupList turns group
 * names into flat push buttons stacked in a parent layout, with at most one painted as selected.
 * TGroupCategoryList keeps entries, the selected index and check flags, and draws them through a
 * custom list widget. TGroupContentDisplay owns the scrolled content area, its title labels and
 * the controls added into it. Each class changes its own model first, then repaints from it and
 * raises its callback. Added controls use absolute geometry, and TAnchorArea keeps them at their
 * right and bottom margins on resize.
 */
#include "ui/UIManager.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace brelvan::ui {

namespace {

// Row height of every entry, which the delegate reports whatever the font.
constexpr int kEntryHeight = 24;
constexpr int kGroupButtonHeight = 40;
// Property names holding a control's distance in pixels to the area's right and bottom edges.
const char* const kAnchorRight = "vxAnchorRight";
const char* const kAnchorBottom = "vxAnchorBottom";

// A single & marks a mnemonic in a button caption. Doubling it shows the character itself, so
// "A&B" is displayed as written.
QString DoubleAmpersands(const std::string& text) {
  return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The scroll box's inner widget: keeps anchored children at their distance
// from its right and bottom edges, as the form designer's anchors do.
class TAnchorArea final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Only the width and height of direct child widgets with anchor properties change; x and y never
  // move. Example: a child at x 6 with right anchor 6 in a 500-wide area gets width 488, and the
  // size never goes below 0.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    for (QObject* object : children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (!child) continue;
      const QVariant right = child->property(kAnchorRight);
      const QVariant bottom = child->property(kAnchorBottom);
      QRect r = child->geometry();
      if (right.isValid()) r.setWidth(std::max(0, width() - r.x() - right.toInt()));
      if (bottom.isValid()) r.setHeight(std::max(0, height() - r.y() - bottom.toInt()));
      if (r != child->geometry()) child->setGeometry(r);
    }
  }
};

}  // namespace

// An accent-coloured heading in LightFont at PixelSize pixels.
QLabel* MakeHeading(const QString& Text, int PixelSize, QWidget* Parent) {
  auto* label = new QLabel(Text, Parent);
  label->setFont(LightFont(PixelSize));
  SetTextColor(label, colors::kAccent);
  return label;
}

QProgressBar* MakeBusyIndicator(QWidget* Parent) {
  auto* progress = new QProgressBar(Parent);
  progress->setObjectName(QStringLiteral("progressIndicator"));
  // A range of 0 to 0 makes the bar an endless busy animation instead of a percentage.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setMaximumHeight(8);
  return progress;
}

// Records the control's current margins to its parent as anchors. Call it after the control has
// its final geometry and the parent its size, because later changes are not picked up. Without a
// parent it does nothing.
void AnchorToArea(QWidget* Control, bool Right, bool Bottom) {
  QWidget* area = Control->parentWidget();
  if (!area) return;
  const QRect r = Control->geometry();
  if (Right) Control->setProperty(kAnchorRight, area->width() - (r.x() + r.width()));
  if (Bottom) Control->setProperty(kAnchorBottom, area->height() - (r.y() + r.height()));
}

// ---------------------------------------------------------------- TGroupList

TGroupList::TGroupList(QWidget* Parent) : FParent(Parent) {
  // A zero-margin layout ending in a stretch is built only when the parent has none. Buttons are
  // inserted before the stretch, so they stack at the top.
  if (!FParent->layout()) {
    auto* layout = new QVBoxLayout(FParent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
  }
}

TGroupList::~TGroupList() {
  // The buttons are children of FParent. A QPointer is null for a button the parent already
  // destroyed, and deleting null does nothing.
  for (auto& button : FButtons) delete button.data();
}

// Replaces all buttons and clears the selection without raising OnSelectedChanged.
void TGroupList::SetItems(std::vector<std::string> Items) {
  for (auto& button : FButtons) delete button.data();
  FButtons.clear();
  FItems = std::move(Items);
  FSelectedIndex = -1;
  auto* layout = qobject_cast<QBoxLayout*>(FParent->layout());
  QFont font(QStringLiteral("Segoe UI Light"));
  font.setPointSize(12);
  font.setWeight(QFont::Light);
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    auto* button = new QPushButton(DoubleAmpersands(FItems[i]), FParent);
    button->setObjectName(QStringLiteral("GroupButton%1").arg(i));
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(kGroupButtonHeight);
    const int index = static_cast<int>(i);
    // Each button captures its own index. A click on the selected button does nothing, because
    // SetSelectedIndex returns on an equal index.
    QObject::connect(button, &QPushButton::clicked, button, [this, index] { SetSelectedIndex(index); });
    // If the parent's layout is not a box layout, the cast gives null and the buttons are not
    // placed in any layout.
    if (layout)
      layout->insertWidget(index, button);
    FButtons.emplace_back(button);
    Paint(index, false);
  }
}

// An out-of-range index, such as -1 for no selection, finds no button and does nothing.
void TGroupList::Paint(int Index, bool Selected) {
  QPushButton* button = Button(Index);
  if (!button) return;
  const QColor text = colors::kGroupText;
  const QString background =
      Selected ? QStringLiteral("rgb(%1,%2,%3)")
                     .arg(colors::kGroupSelected.red())
                     .arg(colors::kGroupSelected.green())
                     .arg(colors::kGroupSelected.blue())
               : QStringLiteral("transparent");
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: rgb(%2,%3,%4); border: none;"
                                       " text-align: left; padding-left: 14px; }"
                                       " QPushButton:hover { color: white; }")
                            .arg(background)
                            .arg(text.red())
                            .arg(text.green())
                            .arg(text.blue()));
  button->setAutoFillBackground(Selected);
}

// Repaints the old and the new button, then raises OnSelectedChanged. An index of -1 or out of
// range paints nothing as selected but still raises the event.
void TGroupList::SetSelectedIndex(int Index) {
  if (Index == FSelectedIndex) return;
  Paint(FSelectedIndex, false);
  FSelectedIndex = Index;
  Paint(FSelectedIndex, true);
  if (OnSelectedChanged) OnSelectedChanged(*this);
}

QPushButton* TGroupList::Button(int Index) const {
  if (Index < 0 || Index >= static_cast<int>(FButtons.size())) return nullptr;
  return FButtons[static_cast<std::size_t>(Index)].data();
}

// -------------------------------------------------------- TGroupCategoryList

QString EntryCaption(const std::string& Text) {
  const auto bar = Text.find('|');
  return QString::fromStdString(bar == std::string::npos ? Text : Text.substr(0, bar));
}

namespace {

// Draws the tick at 20 by 20 with a 4-pixel pen and scales it smoothly to 10 by 10. The painter is
// scoped so that it finishes before the image is scaled.
QImage MakeTick() {
  QImage big(20, 20, QImage::Format_ARGB32);
  big.fill(Qt::white);
  {
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::kTick, 4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    const QPointF line[] = {{4, 8}, {8, 14}, {16, 4}};
    p.drawPolyline(line, 3);
  }
  return big.scaled(10, 10, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

class TCheckListBox final : public QListWidget {
 public:
  // Selection is kept by the owner, not by QListWidget (NoSelection), and drawn by the delegate.
  TCheckListBox(TGroupCategoryList& Owner, QWidget* Parent) : QListWidget(Parent), FOwner(Owner), FTick(MakeTick()) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setUniformItemSizes(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new TDelegate(*this));
  }

  const QImage& Tick() const { return FTick; }

  // Hit box of the check square in view coordinates, x 3 to 16 and y 5 to 18 from the item's
  // corner, matching the 13-pixel square the delegate draws at 3.5, 5.5.
  static bool InCheckbox(const QRect& item, const QPoint& p) {
    return p.x() >= item.x() + 3 && p.x() <= item.x() + 16 && p.y() >= item.y() + 5 && p.y() <= item.y() + 18;
  }

 protected:
  // A left press selects the row first, then toggles its check box if it hit the square. Presses
  // outside any row or with another button are swallowed.
  void mousePressEvent(QMouseEvent* event) override {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton) return;
    const int row = index.row();
    FOwner.SetSelectedIndex(row);
    if (FOwner.HasCheckboxes() && InCheckbox(visualRect(index), event->position().toPoint()))
      FOwner.ClickCheckbox(row);
  }
  // A double click counts as another press, so two fast clicks on a square toggle it twice and
  // leave it as it was.
  void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

  // Up and Down move the owner's selection within 0 to count - 1, and Down with no selection (-1)
  // selects row 0. Space toggles the selected row only when check boxes are on.
  void keyPressEvent(QKeyEvent* event) override {
    const int count = static_cast<int>(FOwner.Items().size());
    const int current = FOwner.SelectedIndex();
    switch (event->key()) {
      case Qt::Key_Up:
        if (current > 0) FOwner.SetSelectedIndex(current - 1);
        return;
      case Qt::Key_Down:
        if (current + 1 < count) FOwner.SetSelectedIndex(current + 1);
        return;
      case Qt::Key_Space:
        if (current >= 0 && FOwner.HasCheckboxes()) FOwner.ClickCheckbox(current);
        return;
      default:
        QListWidget::keyPressEvent(event);
    }
  }

 private:
  class TDelegate final : public QStyledItemDelegate {
   public:
    explicit TDelegate(TCheckListBox& Box) : QStyledItemDelegate(&Box), FBox(Box) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
      return {option.rect.width(), kEntryHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
      const TGroupCategoryList& owner = FBox.FOwner;
      const int row = index.row();
      const QRect r = option.rect;
      // Selection and check state come from the owner, not from the item.
      const bool selected = row == owner.SelectedIndex();
      const bool checked = owner.HasCheckboxes() && owner.Checked(row);
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      // The whole row is filled with the base colour first. A white rounded rectangle inset by 1
      // pixel then marks the selected row.
      painter->fillRect(r, FBox.palette().color(QPalette::Base));
      if (selected) {
        QPainterPath path;
        path.addRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 6, 6);
        painter->fillPath(path, Qt::white);
      }
      int textX = 5;
      if (owner.HasCheckboxes()) {
        const QRectF box(r.x() + 3.5, r.y() + 5.5, 13, 13);
        QPainterPath path;
        path.addRoundedRect(box, 2.5, 2.5);
        painter->fillPath(path, Qt::white);
        // The square's border is darker when the row is checked or selected.
        painter->setPen(QPen((checked || selected) ? QColor(120, 120, 120) : QColor(190, 190, 190), 1));
        painter->drawPath(path);
        // The 10-pixel tick sits at 5, 7, inside the square that spans 3.5 to 16.5 and 5.5 to
        // 18.5.
        if (checked) painter->drawImage(QPoint(r.x() + 5, r.y() + 7), FBox.FTick);
        // The text moves right from 5 to 21 pixels to clear the square.
        textX = 21;
      }
      painter->setPen(selected ? colors::kAccent : FBox.palette().color(QPalette::Text));
      painter->setFont(option.font);
      painter->drawText(QRect(r.x() + textX, r.y() + 5, r.width() - textX - 2, r.height() - 5),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data().toString());
      painter->restore();
    }

   private:
    TCheckListBox& FBox;
  };

  TGroupCategoryList& FOwner;
  QImage FTick;
};

TGroupCategoryList::TGroupCategoryList(QWidget* Parent) {
  // The list widget is a child of Parent. It goes into the parent's layout, or into a new
  // zero-margin layout when there is none.
  FCheckBoxList = new TCheckListBox(*this, Parent);
  FCheckBoxList->setObjectName(QStringLiteral("CheckBoxList"));
  if (Parent->layout())
    Parent->layout()->addWidget(FCheckBoxList);
  else {
    auto* layout = new QVBoxLayout(Parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FCheckBoxList);
  }
}

TGroupCategoryList::~TGroupCategoryList() { delete FCheckBoxList.data(); }

QListWidget* TGroupCategoryList::ListBox() const { return FCheckBoxList.data(); }
const QImage& TGroupCategoryList::Tick() const { return FCheckBoxList->Tick(); }

// Replaces the entries and clears every check flag and the selection, raising neither callback.
// The list shows only each entry's caption before '|'.
void TGroupCategoryList::SetItems(std::vector<TCategoryItem> Items) {
  FItems = std::move(Items);
  FChecked.assign(FItems.size(), false);
  FSelectedIndex = -1;
  // A guarded pointer, null once the widget has been destroyed with its parent. The model is
  // updated either way.
  if (!FCheckBoxList) return;
  FCheckBoxList->clear();
  for (const auto& item : FItems) FCheckBoxList->addItem(EntryCaption(item.Text));
}

// Scrolls the new row into view and repaints, because the delegate draws the selection from
// FSelectedIndex.
void TGroupCategoryList::SetSelectedIndex(int Index) {
  if (Index == FSelectedIndex) return;
  FSelectedIndex = Index;
  if (FCheckBoxList) {
    if (Index >= 0 && Index < FCheckBoxList->count()) FCheckBoxList->scrollToItem(FCheckBoxList->item(Index));
    FCheckBoxList->viewport()->update();
  }
  if (OnSelectedChanged) OnSelectedChanged(*this);
}

// Turning check boxes off clears all flags, so every entry starts unchecked when they are turned
// back on.
void TGroupCategoryList::SetHasCheckboxes(bool Value) {
  FHasCheckboxes = Value;
  if (!Value) FChecked.assign(FItems.size(), false);
  if (FCheckBoxList) FCheckBoxList->viewport()->update();
}

bool TGroupCategoryList::Checked(int Index) const {
  return Index >= 0 && Index < static_cast<int>(FChecked.size()) && FChecked[static_cast<std::size_t>(Index)];
}

// Out-of-range indexes are ignored. No callback is raised here; only ClickCheckbox raises
// OnCheckedChanged.
void TGroupCategoryList::SetChecked(int Index, bool Value) {
  if (Index < 0 || Index >= static_cast<int>(FChecked.size())) return;
  FChecked[static_cast<std::size_t>(Index)] = Value;
  if (FCheckBoxList) FCheckBoxList->viewport()->update();
}

// Toggles only while check boxes are shown and the index is valid, then raises OnCheckedChanged.
void TGroupCategoryList::ClickCheckbox(int Index) {
  if (!FHasCheckboxes || Index < 0 || Index >= static_cast<int>(FChecked.size())) return;
  SetChecked(Index, !Checked(Index));
  if (OnCheckedChanged) OnCheckedChanged(*this);
}

// ------------------------------------------------------ TGroupContentDisplay

TGroupContentDisplay::TGroupContentDisplay(QScrollArea* Content, QLabel* Title, QLabel* SubTitle)
    : FContent(Content), FTitle(Title), FSubTitle(SubTitle) {
  // The scroll area takes ownership of the area. With widgetResizable, it sizes the area to the
  // viewport width and at least to its minimum height, which ExtendTo raises.
  auto* area = new TAnchorArea;
  area->setObjectName(QStringLiteral("ContentArea"));
  SetBackgroundColor(area, Qt::white);
  FContent->setWidget(area);
  FContent->setWidgetResizable(true);
  // No horizontal scrolling: content must fit the width, and anchored controls shrink with it.
  FContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

TGroupContentDisplay::~TGroupContentDisplay() {
  for (auto& control : FControls) delete control.data();
}

QWidget* TGroupContentDisplay::Area() const { return FContent->widget(); }

// The viewport's width, which excludes a visible vertical scroll bar.
int TGroupContentDisplay::ClientWidth() const { return FContent->viewport()->width(); }

bool TGroupContentDisplay::VerticalScrollBarShown() const {
  return FContent->verticalScrollBar()->isVisible();
}

// The width from the scroll bar's size hint, available even while the bar is hidden.
int TGroupContentDisplay::ScrollBarWidth() const { return FContent->verticalScrollBar()->sizeHint().width(); }

// Splits at the first '|'. The part before becomes the upper-case title, with its original case as
// tool tip, and the rest becomes the subtitle. "Clouds|Extended" gives "CLOUDS" and "Extended";
// with no '|' the subtitle is cleared.
void TGroupContentDisplay::SetTitle(const std::string& Text) {
  const auto bar = Text.find('|');
  const std::string title = bar == std::string::npos ? Text : Text.substr(0, bar);
  FTitle->setText(QString::fromStdString(title).toUpper());
  FTitle->setToolTip(QString::fromStdString(title));
  FSubTitle->setText(bar == std::string::npos ? QString() : QString::fromStdString(Text.substr(bar + 1)));
}

void TGroupContentDisplay::SetSubTitle(const std::string& Text) { FSubTitle->setText(QString::fromStdString(Text)); }

QString TGroupContentDisplay::Title() const { return FTitle->text(); }
QString TGroupContentDisplay::SubTitle() const { return FSubTitle->text(); }

// Keeps the geometry across setParent and records the right margin against the current client
// width, never below 0. show is needed because a widget moved to a new parent stays hidden.
QWidget* TGroupContentDisplay::Add(QWidget* Control, bool AnchorRight) {
  const QRect r = Control->geometry();
  Control->setParent(Area());
  Control->setGeometry(r);
  if (AnchorRight) Control->setProperty(kAnchorRight, std::max(0, ClientWidth() - (r.x() + r.width())));
  Control->show();
  FControls.emplace_back(Control);
  return Control;
}

// Only ever raises the minimum height. Clear is where it goes back to 0.
void TGroupContentDisplay::ExtendTo(int Bottom) { Area()->setMinimumHeight(std::max(Area()->minimumHeight(), Bottom)); }

// Deletes every added control still alive and resets the titles and the minimum height. The area
// itself stays in place.
void TGroupContentDisplay::Clear() {
  FTitle->clear();
  FTitle->setToolTip(QString());
  FSubTitle->clear();
  for (auto& control : FControls) delete control.data();
  FControls.clear();
  Area()->setMinimumHeight(0);
}

}  // namespace brelvan::ui
