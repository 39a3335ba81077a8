#pragma once
// The three list widgets the main window is built from: the column of group
// buttons, the entry list with check boxes, and the content area with its
// title, subtitle and generated controls. Plain classes over Qt widgets; the
// widgets they create belong to the panels they are put on, and are deleted
// by these classes only while those panels still exist.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "platform/widgets/light_style.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QWidget;

namespace brelvan::ui {

namespace colors {
inline const QColor kAccent{42, 145, 148};
inline const QColor kText{51, 51, 51};
inline const QColor kGroupPanel{37, 74, 130};
inline const QColor kGroupSelected{28, 55, 100};
inline const QColor kGroupText{210, 210, 210};
inline const QColor kEntryPanel{219, 219, 219};
inline const QColor kDescription{112, 112, 112};
inline const QColor kParameterDescription{91, 140, 142};
inline const QColor kWarning{210, 105, 0};
inline const QColor kTick{7, 15, 28};
}  // namespace colors

using platform::widgets::InstallFontFallbacks;
using platform::widgets::LightFont;
using platform::widgets::SetBackgroundColor;
using platform::widgets::SetTextColor;

// A label in the light heading font and the accent colour.
QLabel* MakeHeading(const QString& Text, int PixelSize, QWidget* Parent);
// The animated waiting strip.
QProgressBar* MakeBusyIndicator(QWidget* Parent);

class TGroupList {
 public:
  explicit TGroupList(QWidget* Parent);
  ~TGroupList();
  TGroupList(const TGroupList&) = delete;
  TGroupList& operator=(const TGroupList&) = delete;

  const std::vector<std::string>& Items() const { return FItems; }
  // Rebuilds the buttons; the selection becomes -1 without an event.
  void SetItems(std::vector<std::string> Items);
  int SelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int Index);
  QPushButton* Button(int Index) const;

  std::function<void(TGroupList& Sender)> OnSelectedChanged;

 private:
  void Paint(int Index, bool Selected);

  QWidget* FParent;
  std::vector<QPointer<QPushButton>> FButtons;
  std::vector<std::string> FItems;
  int FSelectedIndex = -1;
};

class TCheckListBox;

// One entry: its text ("Caption|Subtitle" or just a caption) and the object
// the window carries along with it.
struct TCategoryItem {
  std::string Text;
  void* Object = nullptr;
};

class TGroupCategoryList {
 public:
  explicit TGroupCategoryList(QWidget* Parent);
  ~TGroupCategoryList();
  TGroupCategoryList(const TGroupCategoryList&) = delete;
  TGroupCategoryList& operator=(const TGroupCategoryList&) = delete;

  const std::vector<TCategoryItem>& Items() const { return FItems; }
  // Refills the list (no check marks); the selection becomes -1 without an event.
  void SetItems(std::vector<TCategoryItem> Items);
  int SelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int Index);
  bool HasCheckboxes() const { return FHasCheckboxes; }
  void SetHasCheckboxes(bool Value);
  bool Checked(int Index) const;
  void SetChecked(int Index, bool Value);
  // What a click on the check box of an entry does.
  void ClickCheckbox(int Index);

  QListWidget* ListBox() const;
  const QImage& Tick() const;

  std::function<void(TGroupCategoryList& Sender)> OnSelectedChanged;
  std::function<void(TGroupCategoryList& Sender)> OnCheckedChanged;

 private:
  friend class TCheckListBox;
  QPointer<TCheckListBox> FCheckBoxList;
  std::vector<TCategoryItem> FItems;
  std::vector<bool> FChecked;
  bool FHasCheckboxes = true;
  int FSelectedIndex = -1;
};

// The list text of an entry: up to the first "|".
QString EntryCaption(const std::string& Text);

class TGroupContentDisplay {
 public:
  TGroupContentDisplay(QScrollArea* Content, QLabel* Title, QLabel* SubTitle);
  ~TGroupContentDisplay();
  TGroupContentDisplay(const TGroupContentDisplay&) = delete;
  TGroupContentDisplay& operator=(const TGroupContentDisplay&) = delete;

  QScrollArea* ScrollBox() const { return FContent; }
  // The widget inside the scroll box that generated controls go on.
  QWidget* Area() const;
  // Client width of the scroll box.
  int ClientWidth() const;
  bool VerticalScrollBarShown() const;
  int ScrollBarWidth() const;

  // "Title|Subtitle" sets both; otherwise the subtitle becomes empty.
  void SetTitle(const std::string& Text);
  void SetSubTitle(const std::string& Text);
  QString Title() const;
  QString SubTitle() const;

  // Takes a control into the area; anchored left, top and right unless told
  // otherwise. Returns the control.
  QWidget* Add(QWidget* Control, bool AnchorRight = true);
  const std::vector<QPointer<QWidget>>& Controls() const { return FControls; }
  // Keeps the area at least this high, so the scroll box can reach it.
  void ExtendTo(int Bottom);
  void Clear();

 private:
  QScrollArea* FContent;
  QLabel* FTitle;
  QLabel* FSubTitle;
  std::vector<QPointer<QWidget>> FControls;
};

// Anchors a child of the area on the right (and optionally the bottom): the
// distance to the area's edge stays as it is now.
void AnchorToArea(QWidget* Control, bool Right, bool Bottom);

}  // namespace brelvan::ui
