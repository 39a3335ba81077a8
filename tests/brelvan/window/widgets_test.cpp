// The list widgets: captions, selection events, check boxes and titles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>

#include "ui/UIManager.h"
#include "window_fixture.h"

namespace brelvan::test {
namespace {

using ui::TCategoryItem;
using ui::TGroupCategoryList;
using ui::TGroupContentDisplay;
using ui::TGroupList;

// Click sends only a press, with no release, to the viewport, with the global position mapped from
// the viewport point. The list therefore has to react on press.
void Click(QListWidget* list, QPoint point) {
  QMouseEvent press(QEvent::MouseButtonPress, point, list->viewport()->mapToGlobal(point), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &press);
}

// An ampersand in a caption leaves the button with no shortcut. Button returns null for an index
// past the last item.
TEST(GroupList, AmpersandInACaptionIsShownNotAnAccelerator) {
  QWidget panel;
  TGroupList groups(&panel);
  groups.SetItems({"HDR & Post-Processing", "Water"});
  ASSERT_NE(groups.Button(0), nullptr);
  EXPECT_TRUE(groups.Button(0)->shortcut().isEmpty());
  EXPECT_EQ(groups.Button(1)->text(), QStringLiteral("Water"));
  EXPECT_EQ(groups.Button(2), nullptr);
}

// SetItems leaves nothing selected (-1). A click raises one event, and setting the same index
// again raises none. New items reset the selection without raising an event.
TEST(GroupList, SelectionRaisesOneEventPerChangeAndItemsResetIt) {
  QWidget panel;
  TGroupList groups(&panel);
  int events = 0;
  groups.OnSelectedChanged = [&](TGroupList&) { ++events; };
  groups.SetItems({"General", "Clouds", "Water"});
  EXPECT_EQ(groups.SelectedIndex(), -1);
  groups.Button(2)->click();
  EXPECT_EQ(groups.SelectedIndex(), 2);
  groups.SetSelectedIndex(2);
  EXPECT_EQ(events, 1);
  groups.SetItems({"General"});
  EXPECT_EQ(groups.SelectedIndex(), -1);
  EXPECT_EQ(events, 1);
}

// A 250x300 panel with three items whose captions contain bars. The counters record selection and
// check events separately.
class CategoryListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    panel.resize(250, 300);
    list = std::make_unique<TGroupCategoryList>(&panel);
    list->OnSelectedChanged = [this](TGroupCategoryList&) { ++selections; };
    list->OnCheckedChanged = [this](TGroupCategoryList&) { ++checks; };
    list->SetItems({{"About|General Information", nullptr}, {"Status", nullptr}, {"A|B|C", nullptr}});
    panel.show();
    Settle();
  }
  // ItemRect gives a row's on-screen rectangle, used to aim clicks either at the text or at the
  // checkbox area.
  QRect ItemRect(int row) const { return list->ListBox()->visualItemRect(list->ListBox()->item(row)); }

  QWidget panel;
  std::unique_ptr<TGroupCategoryList> list;
  int selections = 0;
  int checks = 0;
};

// Only the text before the first bar is listed, so "A|B|C" shows "A". Each row is 24 pixels high.
TEST_F(CategoryListTest, ListShowsTheTextUpToTheFirstBar) {
  ASSERT_EQ(list->ListBox()->count(), 3);
  EXPECT_EQ(list->ListBox()->item(0)->text(), QStringLiteral("About"));
  EXPECT_EQ(list->ListBox()->item(1)->text(), QStringLiteral("Status"));
  EXPECT_EQ(list->ListBox()->item(2)->text(), QStringLiteral("A"));
  EXPECT_EQ(ItemRect(0).height(), 24);
}

// A click at x 60 selects the row without checking it, and clicking the selected row again raises
// nothing. A click at (9, 11) falls in the checkbox area: it toggles the mark and raises one check
// event per toggle.
TEST_F(CategoryListTest, ClickSelectsOnceAndTheCheckboxAreaTogglesTheMark) {
  const QRect second = ItemRect(1);
  Click(list->ListBox(), second.topLeft() + QPoint(60, 10));
  EXPECT_EQ(list->SelectedIndex(), 1);
  EXPECT_EQ(checks, 0);
  Click(list->ListBox(), second.topLeft() + QPoint(60, 10));
  EXPECT_EQ(selections, 1) << "selecting the selected entry again raises nothing";

  Click(list->ListBox(), second.topLeft() + QPoint(9, 11));
  EXPECT_TRUE(list->Checked(1));
  EXPECT_EQ(checks, 1);
  Click(list->ListBox(), second.topLeft() + QPoint(9, 11));
  EXPECT_FALSE(list->Checked(1));
  EXPECT_EQ(checks, 2);
}

// Turning checkboxes off clears the existing marks. A click on the former checkbox spot then only
// selects the row.
TEST_F(CategoryListTest, WithoutCheckboxesMarksAreClearedAndClicksOnlySelect) {
  list->SetChecked(0, true);
  list->SetHasCheckboxes(false);
  EXPECT_FALSE(list->Checked(0));
  Click(list->ListBox(), ItemRect(2).topLeft() + QPoint(9, 11));
  EXPECT_EQ(list->SelectedIndex(), 2);
  EXPECT_FALSE(list->Checked(2));
  EXPECT_EQ(checks, 0);
}

// The tick image is 10 by 10 pixels with a white corner and a dark pixel where the stroke lies.
TEST(CategoryList, TickIsADarkStrokeOnWhiteScaledToTenPixels) {
  QWidget panel;
  TGroupCategoryList list(&panel);
  const QImage& tick = list.Tick();
  ASSERT_EQ(tick.size(), QSize(10, 10));
  EXPECT_EQ(tick.pixelColor(0, 9), QColor(Qt::white));
  // The stroke passes (8,14) of the 20-pixel picture: (4,7) at half size.
  EXPECT_LT(tick.pixelColor(4, 6).lightness(), 128);
}

// The title is the text before the first bar, upper-cased. The subtitle is the rest after that
// bar, unchanged, or empty when there is no bar. The title's tooltip keeps the part as written
// ("a").
TEST(ContentDisplay, TitleSplitsAtTheFirstBar) {
  QScrollArea box;
  QLabel title, subtitle;
  TGroupContentDisplay display(&box, &title, &subtitle);
  struct Case {
    std::string text, title, subtitle;
  } cases[] = {
      {"About|General Information", "ABOUT", "General Information"},
      {"Clouds lighting tuning", "CLOUDS LIGHTING TUNING", ""},
      {"a|b|c", "A", "b|c"},
  };
  for (const auto& c : cases) {
    // The subtitle is pre-filled so each case proves that SetTitle also clears it.
    display.SetSubTitle("left over");
    display.SetTitle(c.text);
    EXPECT_EQ(title.text().toStdString(), c.title) << c.text;
    EXPECT_EQ(subtitle.text().toStdString(), c.subtitle) << c.text;
  }
  EXPECT_EQ(title.toolTip(), QStringLiteral("a"));
}

// An anchored control follows the area's width on resize, while the fixed one keeps 245 pixels.
// Clear deletes both, so their QPointers become null, and empties the title and subtitle.
TEST(ContentDisplay, ClearFreesGeneratedControlsAndAnchorsFollowTheWidth) {
  QScrollArea box;
  QLabel title, subtitle;
  box.resize(400, 300);
  TGroupContentDisplay display(&box, &title, &subtitle);
  box.show();
  Settle();
  const int w = display.ClientWidth();
  QPointer<QWidget> anchored = display.Add(new QLabel, true);
  anchored->setGeometry(6, 6, w - 12, 13);
  ui::AnchorToArea(anchored, true, false);
  QPointer<QWidget> fixed = display.Add(new QLabel, false);
  fixed->setGeometry(6, 30, 245, 13);

  box.resize(500, 300);
  Settle();
  EXPECT_EQ(anchored->width(), display.ClientWidth() - 12);
  EXPECT_EQ(fixed->width(), 245);

  display.SetTitle("x|y");
  display.Clear();
  EXPECT_TRUE(anchored.isNull());
  EXPECT_TRUE(fixed.isNull());
  EXPECT_TRUE(title.text().isEmpty());
  EXPECT_TRUE(subtitle.text().isEmpty());
}

}  // namespace
}  // namespace brelvan::test
