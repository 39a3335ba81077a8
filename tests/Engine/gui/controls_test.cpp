// The basic controls without drawing: the label's colour rule, the button's
// popup, the progress bar's values and track layout, Assign of composite
// controls, and the popup menu.
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "Engine/gui/VEGUIControls.h"
#include "gui_test_items.h"
#include "tests/Engine/foundation/util/linear_growth.h"

using namespace vesk;

namespace {

// Disabled wins over every other state, and focus wins over hover. The hover colour is used only
// while the mouse is in and the face's hover state is enabled. In every other case the label uses
// Color.
TEST(GUILabel, ColourRule) {
  const TGLVectorf4 color{1, 0, 0, 1}, hover{0, 1, 0, 1}, focus{0, 0, 1, 1}, disabled{0.5f, 0.5f, 0.5f, 1};
  struct Case {
    const char* name;
    bool mouseIn, focused, enabled, hoverState;
    TGLVectorf4 want;
  } cases[] = {
      {"hovered, focused, hover state", true, true, true, true, focus},
      {"hovered, unfocused, hover state", true, false, true, true, hover},
      {"hovered without hover state", true, false, true, false, color},
      {"focused without hover state", true, true, true, false, focus},
      {"plain", false, false, true, true, color},
      {"disabled", false, false, false, true, disabled},
      {"disabled and hovered", true, false, false, true, disabled},
  };
  for (const Case& c : cases) {
    TVEGUILabel label;
    label.Color = color;
    label.Hover = hover;
    label.Focus = focus;
    label.Disabled = disabled;
    label.Face().Hover().Enabled = c.hoverState;
    label.SetMouseIn(c.mouseIn);
    label.SetFocused(c.focused);
    label.SetEnabled(c.enabled);
    const TGLVectorf4 got = label.TextColor();
    // Only the RGB channels are compared. Alpha is 1 in every colour.
    EXPECT_TRUE(got.x == c.want.x && got.y == c.want.y && got.z == c.want.z) << c.name;
  }
}

// A label's text output is made on first use; until then Assign and the
// accessor answer as a label that has made the default one.
TEST(GUILabel, TextOutMadeOnFirstUse) {
  TVEGUILabel plain;
  EXPECT_EQ(plain.TextOut().Align, TVETextAlign::Center);
  EXPECT_EQ(plain.TextOut().VAlign, TVETextVAlign::Center);
  // Asking twice gives the same object, so the first call made it and later calls reuse it.
  EXPECT_EQ(&plain.TextOut(), &plain.TextOut()) << "made once";

  TVEGUILabel styled;
  styled.TextOut().Align = TVETextAlign::Right;
  styled.TextOut().Color = {1, 0, 0, 1};
  struct Case {
    const char* what;
    bool fromStyled, targetMade;
    TVETextAlign want;
  };
  // The cases cover both combinations of whether source was styled by Assign and whether target
  // made its own text output before Assign.
  for (const Case& c : {Case{"unmade from unmade", false, false, TVETextAlign::Center},
                        Case{"unmade from styled", true, false, TVETextAlign::Right},
                        Case{"made from unmade", false, true, TVETextAlign::Center},
                        Case{"made from styled", true, true, TVETextAlign::Right}}) {
    SCOPED_TRACE(c.what);
    TVEGUILabel source, target;
    if (c.fromStyled) source.Assign(&styled);
    TVETextOut* held = nullptr;
    if (c.targetMade) {
      held = &target.TextOut();
      held->Align = TVETextAlign::Left;
      held->Color = {0, 1, 0, 1};
    }
    // Assign copies the source's settings: Right and red from styled, or the defaults from an
    // unmade source. Any Left or green set on target is overwritten.
    target.Assign(&source);
    if (held) {
      EXPECT_EQ(&target.TextOut(), held) << "a held text output stays the label's own";
    }
    EXPECT_EQ(target.TextOut().Align, c.want);
    EXPECT_EQ(target.TextOut().VAlign, TVETextVAlign::Center);
    // Red is 1 only for styled sources. Green is always 0, because the default colour has no red
    // or green.
    EXPECT_EQ(target.TextOut().Color.x, c.fromStyled ? 1.0f : 0.0f);
    EXPECT_EQ(target.TextOut().Color.y, 0.0f);
  }
}

// A button with a popup menu pops the menu instead of running OnClick, but only when the menu has
// at least one visible entry.
TEST(GUIButton, ClickWithoutAMenuToShow) {
  TVEGUIManager manager;
  manager.SetSize({100, 100, 0});
  auto* button = test::Child<TVEGUIButton>(&manager, "b", {10, 10, 0}, {20, 10, 0});
  auto* menu = NewGUIItem<TVEGUIPopupMenu>(&manager);
  menu->SetVisible(false);
  menu->Menu().Add("Hidden")->SetVisible(false);
  menu->Menu().Add("Also")->SetVisible(false);
  button->SetPopupMenu(menu);
  int clicks = 0;
  button->SetOnClick([&](TVEGUIItem*) { ++clicks; });
  TMouseEventData data{};
  button->Click(data);
  EXPECT_EQ(clicks, 1) << "a menu with no visible entries does not pop up";
  EXPECT_EQ(manager.PopupCtrl(), nullptr);
  // The template is given a size and the first entry is shown, so the menu now has something to
  // pop.
  menu->ItemTemplate().SetSize({40, 8, 0});
  menu->Menu().Items(0)->SetVisible(true);
  button->Click(data);
  EXPECT_EQ(clicks, 1) << "a menu that pops up takes the click";
  EXPECT_EQ(manager.PopupCtrl(), menu);
  // Freeing the menu clears the button's reference to it, so the next click runs OnClick again and
  // clicks becomes 2.
  delete menu;
  button->Click(data);
  EXPECT_EQ(clicks, 2) << "a freed menu is none";
}

TEST(GUIProgressBar, Values) {
  TVEGUIProgressBar bar;
  // The default range is 0 to 100 with progress 30. Out-of-range progress is clamped, so 150
  // becomes 100 and -5 becomes 0.
  EXPECT_EQ(bar.Progress(), 30.0f);
  bar.SetProgress(150);
  EXPECT_EQ(bar.Progress(), 100.0f);
  bar.SetProgress(-5);
  EXPECT_EQ(bar.Progress(), 0.0f);
  // Raising the minimum to 120 pushes the maximum and the progress up to 120 as well.
  bar.SetMinPosition(120);
  EXPECT_EQ(bar.MaxPosition(), 120.0f);
  EXPECT_EQ(bar.Progress(), 120.0f);
  EXPECT_EQ(bar.PercentDone(), 1.0f) << "an empty range at its end is complete";
  bar.SetMinPosition(0);
  // Lowering the maximum to 10 clamps the progress from 120 down to 10. The later raise of the
  // minimum to 10 clamps SetProgress(5) back up to 10.
  bar.SetMaxPosition(10);
  EXPECT_EQ(bar.Progress(), 10.0f);
  bar.SetMinPosition(10);
  bar.SetProgress(5);
  EXPECT_EQ(bar.Progress(), 10.0f);
  // At least one track is kept, and the track distance is never negative.
  bar.SetNumItems(0);
  EXPECT_EQ(bar.NumItems(), 1);
  bar.SetTrackDist(-1);
  EXPECT_EQ(bar.TrackDist(), 0.0f);
}

// With this border, the first track starts at x 6. The insets 4 and 6 leave 190 pixels, half of
// which, 95, matches progress 50. Three tracks on width 100 with distance 5 are each (100 - 2*5)/3
// = 30 wide, at 0, 35 and 70, even with progress 0. An empty range at its end fills all 200
// pixels.
TEST(GUIProgressBar, TrackLayout) {
  struct Case {
    const char* name;
    TGLVectorf4 border;
    int tracks;
    float dist, min, max, progress;
    std::vector<float> xs, widths;
  } cases[] = {
      {"one track at half", {2, 4, 2, 6}, 1, 0, 0, 100, 50, {6}, {95}},
      {"three tracks", {0, 0, 0, 0}, 3, 5, 0, 100, 0, {0, 35, 70}, {30, 30, 30}},
      {"empty range at its end", {0, 0, 0, 0}, 1, 0, 50, 50, 50, {0}, {200}},
  };
  for (const Case& c : cases) {
    TVEGUIProgressBar bar;
    bar.SetSize({200, 20, 0});
    if (c.tracks == 3) bar.SetSize({100, 20, 0});
    bar.SetBorder(c.border);
    bar.SetNumItems(c.tracks);
    bar.SetTrackDist(c.dist);
    bar.SetMaxPosition(c.max);
    bar.SetMinPosition(c.min);
    bar.SetProgress(c.progress);
    ASSERT_EQ(bar.Tracks().size(), c.xs.size()) << c.name;
    // Each track is also a child of the bar, so the child count equals the track count.
    ASSERT_EQ(bar.Children().GetCount(), int(c.xs.size())) << c.name;
    for (std::size_t i = 0; i < c.xs.size(); ++i) {
      EXPECT_EQ(bar.Tracks()[i]->Position.x, c.xs[i]) << c.name << " " << i;
      EXPECT_EQ(bar.Tracks()[i]->Size().x, c.widths[i]) << c.name << " " << i;
    }
  }
  TVEGUIProgressBar bar;
  bar.SetSize({100, 10, 0});
  // A range of 0 to 0 counts as complete.
  bar.SetMaxPosition(0);
  EXPECT_EQ(bar.PercentDone(), 1.0f);
  bar.SetMaxPosition(40);
  bar.SetMinPosition(40);
  // Progress 0 is clamped up to 40, so the empty range 40 to 40 is complete.
  bar.SetProgress(0);
  EXPECT_EQ(bar.PercentDone(), 1.0f);
  TVEGUIProgressBar empty;
  empty.SetSize({100, 10, 0});
  // Raising the minimum to 60 clamps the progress from 30 to 60, and it stays there when the
  // maximum is lowered to 60.
  empty.SetMinPosition(60);
  empty.SetMaxPosition(60);
  EXPECT_EQ(empty.Progress(), 60.0f);
}

// Assigning twice must not add tracks twice. The copy rebuilds its tracks from the copied template
// and keeps one copy of each ordinary child.
TEST(GUIComposites, AssignHoldsInternalChildrenOnce) {
  TVEGUIManager owner;
  auto* bar = NewGUIItem<TVEGUIProgressBar>(&owner);
  bar->SetNumItems(3);
  test::Child<TVEGUIPanel>(bar, "ordinary");
  bar->TrackTemplate().Face().Normal().SetColor(std::make_unique<TVEGUIStaticColorFunction>(TGLVectorf4{1, 0, 0, 1}));
  TVEGUIProgressBar copy;
  copy.Assign(bar);
  copy.Assign(bar);
  EXPECT_EQ(copy.Tracks().size(), 3u);
  EXPECT_EQ(copy.Children().GetCount(), 4) << "three tracks and the ordinary child";
  EXPECT_NE(copy.Children().GetItemByName("ordinary"), nullptr);
  EXPECT_NE(copy.Tracks()[0]->Face().Normal().Color(), nullptr) << "tracks made from the copied template";
  // Assign also copies the parent. copy is then detached so that owner does not keep listing a
  // stack object after it goes away.
  EXPECT_EQ(copy.Parent(), &owner);
  copy.SetParent(nullptr);

  // The popup menu keeps its background and ordinary children, and puts its entry buttons into the
  // deepest last child, here "extra". The copy makes new buttons rather than sharing the source's
  // buttons.
  auto* menu = NewGUIItem<TVEGUIPopupMenu>(&owner);
  menu->ItemTemplate().SetSize({50, 10, 0});
  menu->Menu().Add("One");
  menu->Menu().Add("Two");
  menu->Rebuild();
  test::Child<TVEGUIPanel>(menu, "extra");
  TVEGUIPopupMenu menuCopy;
  menuCopy.Assign(menu);
  menuCopy.SetParent(nullptr);
  ASSERT_EQ(menuCopy.Menu().Count(), 2);
  EXPECT_EQ(menuCopy.Children().GetCount(), 2) << "the background and the ordinary child";
  ASSERT_NE(menuCopy.Menu().Items(1)->Button(), nullptr);
  EXPECT_EQ(menuCopy.Menu().Items(1)->Button()->Parent(), menuCopy.Children().GetItemByName("extra"))
      << "the container is the deepest last child";
  EXPECT_NE(menuCopy.Menu().Items(0)->Button(), menu->Menu().Items(0)->Button());
  EXPECT_EQ(menuCopy.Background().Children().GetCount(), 0) << "no copied entry button left behind";
}

class GUIPopupMenu : public ::testing::Test {
 protected:
  // The sender spans (50, 60) to (90, 80). The menu has no parent and starts hidden. Each of its
  // three entries is 60 by 10, and "-" is a separator.
  void SetUp() override {
    manager.SetSize({200, 200, 0});
    sender = test::Child<TVEGUIButton>(&manager, "sender", {50, 60, 0}, {40, 20, 0});
    menu = NewGUIItem<TVEGUIPopupMenu>(nullptr);
    menu->SetVisible(false);
    menu->ItemTemplate().SetSize({60, 10, 0});
    menu->Menu().Add("Open");
    menu->Menu().Add("-");
    menu->Menu().Add("Quit");
    menu->Rebuild();
  }
  TVEGUIManager manager;
  TVEGUIButton* sender;
  TVEGUIPopupMenu* menu;
};

// The separator button is disabled, and Quit is the third entry at y 2*10 = 20. A middle/middle
// popup centres the 60-by-30 menu on the sender: x = 50 + 40/2 - 60/2 = 40 and y = 60 + 20/2 -
// 30/2 = 55. Focus starts on the first entry. Tab skips the disabled separator and cycles Open,
// Quit, the menu, then Open again.
TEST_F(GUIPopupMenu, ShowAndTabOrder) {
  TVEGUIButton* open = menu->Menu().Items(0)->Button();
  TVEGUIButton* separator = menu->Menu().Items(1)->Button();
  TVEGUIButton* quit = menu->Menu().Items(2)->Button();
  ASSERT_TRUE(open && separator && quit);
  EXPECT_FALSE(separator->Enabled());
  EXPECT_EQ(separator->Text, "-");
  EXPECT_EQ(quit->Position.y, 20.0f);
  ASSERT_TRUE(menu->Popup(sender, TVEPopupLocation::plMiddle, TVEPopupLocation::plMiddle));
  EXPECT_EQ(menu->Position.x, 50 + 20 - 30.0f);
  EXPECT_EQ(menu->Position.y, 60 + 10 - 15.0f);
  EXPECT_TRUE(open->Focused());
  manager.FocusNextTabStop();
  EXPECT_TRUE(quit->Focused());
  manager.FocusNextTabStop();
  EXPECT_TRUE(menu->Focused());
  manager.FocusNextTabStop();
  EXPECT_TRUE(open->Focused());
}

// Add leaves the new entry without a button and leaves the existing buttons alone. Changing an
// entry, its sub-list or the list rebuilds the buttons.
TEST_F(GUIPopupMenu, RebuildsOnChangeNotOnAdd) {
  TVEGUIButton* before = menu->Menu().Items(0)->Button();
  TVEGUIPopupMenuItem* added = menu->Menu().Add("New");
  EXPECT_EQ(added->Button(), nullptr) << "Add does not rebuild";
  EXPECT_EQ(menu->Menu().Items(0)->Button(), before);
  added->SetText("Renamed");
  ASSERT_NE(added->Button(), nullptr);
  EXPECT_EQ(added->Button()->Text, "Renamed");
  EXPECT_TRUE(menu->Menu().Delete(1));
  // Deleting the separator moves Quit up to y 10. The background then holds Open, Quit and
  // Renamed.
  EXPECT_EQ(menu->Menu().Items(1)->Button()->Position.y, 10.0f) << "Quit moved up";
  EXPECT_EQ(menu->Background().Children().GetCount(), 3);
  menu->Menu().Items(0)->Children().Add("sub")->SetText("changed");
  EXPECT_EQ(menu->Background().Children().GetCount(), 3) << "a sub-list change rebuilds too";
  menu->Menu().Clear();
  EXPECT_EQ(menu->Background().Children().GetCount(), 0);
  // With no entries, Popup refuses to show the menu.
  EXPECT_FALSE(menu->Popup(sender, TVEPopupLocation::plStartInner, TVEPopupLocation::plStopOuter))
      << "nothing to show";
  delete menu;
}

// plStartInner with plStopOuter puts the menu at the sender's left and just below it: y = 60 + 20
// = 80. Clicking an entry runs its handler with that entry, then closes and hides the menu.
TEST_F(GUIPopupMenu, EntryClickClosesThePopup) {
  std::vector<std::string> log;
  menu->Menu().Items(2)->OnClick = [&](TVEGUIPopupMenuItem* e) { log.push_back(e->Text()); };
  ASSERT_TRUE(menu->Popup(sender, TVEPopupLocation::plStartInner, TVEPopupLocation::plStopOuter));
  EXPECT_EQ(menu->Position.y, 80.0f);
  TMouseEventData data{};
  menu->Menu().Items(2)->Button()->Click(data);
  EXPECT_EQ(log, std::vector<std::string>{"Quit"});
  EXPECT_EQ(manager.PopupCtrl(), nullptr);
  EXPECT_FALSE(menu->Visible());
  // Disabling an entry also disables its button.
  menu->Menu().Items(0)->SetEnabled(false);
  EXPECT_FALSE(menu->Menu().Items(0)->Button()->Enabled());
}

// An entry's handler may free its entry, the whole list or the menu (a
// script rebuilding its GUI on a menu choice): the click ends quietly.
TEST_F(GUIPopupMenu, EntryHandlerMayFreeItsEntryListOrMenu) {
  const struct {
    const char* name;
    std::function<void(TVEGUIPopupMenu*)> change;
    bool menuGoes;
  } cases[] = {
      {"check mark (rebuild)", [](TVEGUIPopupMenu* m) { m->Menu().Items(2)->SetChecked(true); }, false},
      {"own entry deleted", [](TVEGUIPopupMenu* m) { m->Menu().Delete(2); }, false},
      {"list cleared", [](TVEGUIPopupMenu* m) { m->Menu().Clear(); }, false},
      {"menu freed", [](TVEGUIPopupMenu* m) { delete m; }, true},
  };
  // Each case uses a fresh menu, so that a handler that frees its menu does not affect the
  // fixture's menu. The handler must run exactly once, and the popup must be closed afterwards.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* m = NewGUIItem<TVEGUIPopupMenu>(nullptr);
    m->ItemTemplate().SetSize({60, 10, 0});
    for (const char* text : {"Open", "-", "Quit"}) m->Menu().Add(text);
    m->Rebuild();
    int calls = 0;
    m->Menu().Items(2)->OnClick = [&calls, m, &c](TVEGUIPopupMenuItem*) {
      ++calls;
      c.change(m);
    };
    ASSERT_TRUE(m->Popup(sender, TVEPopupLocation::plStartInner, TVEPopupLocation::plStopOuter));
    TMouseEventData data{};
    m->Menu().Items(2)->Button()->Click(data);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(manager.PopupCtrl(), nullptr);
    // When the handler has already freed m, freeing it again here would free it twice.
    if (!c.menuGoes) delete m;
  }
  delete menu;
}

TEST_F(GUIPopupMenu, AllInvisibleRefuses) {
  // When all entries are hidden and the template has zero width, Popup refuses to show the menu.
  for (int i = 0; i < 3; ++i) menu->Menu().Items(i)->SetVisible(false);
  menu->ItemTemplate().SetSize({0, 10, 0});
  EXPECT_FALSE(menu->Popup(sender, TVEPopupLocation::plStartInner, TVEPopupLocation::plStopOuter));
  delete menu;
}

// Freeing a menu, or clearing its entries, takes every entry's button out of
// the container's child list: the list work grows with the entries, not
// with their square.
TEST_F(GUIPopupMenu, FreeingManyEntriesDetachesTheirButtonsLinearly) {
  // steps counts the detach work done while freeing, or while clearing and then freeing, a menu
  // with n entries. ExpectLinearGrowth checks that this count grows linearly with n.
  const auto steps = [](int n, bool clear) {
    auto* m = NewGUIItem<TVEGUIPopupMenu>(nullptr);
    m->ItemTemplate().SetSize({60, 10, 0});
    for (int i = 0; i < n; ++i) m->Menu().Add("e" + std::to_string(i));
    m->Rebuild();
    EXPECT_EQ(m->Background().Children().GetCount(), n);
    const std::uint64_t before = TVEGUIItems::DetachSteps();
    if (clear) {
      m->Menu().Clear();
      EXPECT_EQ(m->Background().Children().GetCount(), 0);
    }
    delete m;
    return TVEGUIItems::DetachSteps() - before;
  };
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "entries cleared" : "menu freed");
    test::ExpectLinearGrowth([&](int n) { return steps(n, clear); }, 50, 64, "list entries looked at or moved");
  }
  delete menu;
}

}  // namespace
