// The list box (rows from templates, scrolling, visibility, selection,
// copies) and the stack panel's layout, without drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/gui/VEGUIListControls.h"
#include "gui_test_items.h"

using namespace vesk;

namespace {

// A box of the given size with one template row of height 20 and n rows made from it.
TVEGUIListBox* RowsBox(TVEGUIItem* parent, TGLVectorf3 size, int n, float templateWidth = 100) {
  auto* box = test::Child<TVEGUIListBox>(parent, "box", {0, 0, 0}, size);
  // The template goes into the box's template list and is not added as a child. Each AddItem(0)
  // makes a row from it.
  auto* t = new TVEGUIListBoxRow();
  t->SetSize({templateWidth, 20, 0});
  box->Templates().Add(t);
  for (int i = 0; i < n; ++i) box->AddItem(0)->SetName("row" + std::to_string(i));
  return box;
}

TEST(GUIListBox, ContentAndScrolling) {
  TVEGUIManager manager;
  // Three rows of 20 give 60 of content in a box 50 tall, so the farthest scroll is -10.
  TVEGUIListBox* box = RowsBox(&manager, {100, 50, 0}, 3);
  EXPECT_TRUE(box->ClipContent);
  EXPECT_EQ(box->ContentHeight(), 60.0f);
  EXPECT_EQ(box->ContentWidth(), 100.0f);
  // Offsets are clamped between 0 and box height minus content height, so -100 stops at -10.
  box->ScrollVertical(-100);
  EXPECT_EQ(box->ScrollOffset().y, -10.0f) << "no further than the content";
  TVEGUIListBoxRow* first = box->Items().Items(0);
  // Rows move with the offset. The first sits at -10 and still shows its lower half; the third
  // sits at 2 * 20 - 10 = 30.
  EXPECT_EQ(first->Position.y, -10.0f);
  EXPECT_TRUE(first->Visible());
  EXPECT_EQ(box->Items().Items(2)->Position.y, 30.0f);
  box->ScrollHorizontal(-50);
  EXPECT_EQ(box->ScrollOffset().x, 0.0f) << "the content is no wider than the box";
  box->ScrollVertical(100);
  EXPECT_EQ(box->ScrollOffset().y, 0.0f);

  // The wheel steps by 10 whatever ScrollDelta is.
  box->ScrollDelta = 3;
  // A negative wheel delta scrolls down and a positive one back up. Each result is clamped, so -1
  // from -10 stays at -10 and 120 returns to 0.
  for (const auto& [delta, want] : {std::pair{-120, -10.0f}, std::pair{-1, -10.0f}, std::pair{120, 0.0f}}) {
    TMouseEventData d{};
    d.WheelDelta = delta;
    box->MouseWheel(d);
    EXPECT_EQ(box->ScrollOffset().y, want) << delta;
  }
  // With 80 of height for 60 of content, the range is empty and the offset stays 0.
  TVEGUIListBox* fits = RowsBox(&manager, {100, 80, 0}, 3);
  TMouseEventData d{};
  d.WheelDelta = -120;
  fits->MouseWheel(d);
  EXPECT_EQ(fits->ScrollOffset().y, 0.0f) << "content that fits does not scroll";
}

// Row i spans from 20*i + offset to 20 more, in a box 50 tall. It is visible when its bottom is at
// least 0 and its top at most 50, so rows touching either edge count.
TEST(GUIListBox, RowsOutsideTheViewAreHidden) {
  struct Case {
    float offset;
    std::vector<bool> visible;
  } cases[] = {
      {0, {true, true, true, false, false, false}},    // the fourth starts at 60, past the bottom
      {-30, {false, true, true, true, true, false}},   // the first ends at -10; the fifth starts at 50
      {-20, {true, true, true, true, false, false}},   // the first ends exactly at the top
      {-10, {true, true, true, true, false, false}},   // the fourth starts exactly at the bottom edge
      {-70, {false, false, false, true, true, true}},  // clamped to -70: the third ends at -10
  };
  for (const Case& c : cases) {
    // Each case builds a fresh box and scrolls it once.
    TVEGUIManager manager;
    TVEGUIListBox* box = RowsBox(&manager, {100, 50, 0}, 6);
    box->ScrollVertical(c.offset);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(box->Items().Items(i)->Visible(), c.visible[std::size_t(i)]) << c.offset << " row " << i;
  }
}

TEST(GUIListBox, RowClickSelects) {
  TVEGUIManager manager;
  manager.SetSize({200, 200, 0});
  TVEGUIListBox* box = RowsBox(&manager, {100, 50, 0}, 3);
  box->Position = {10, 10, 0};
  int templateClicks = 0;
  box->Templates().Items(0)->SetOnClick([&](TVEGUIItem*) { ++templateClicks; });
  TVEGUIListBoxRow* late = box->AddItem(0);
  std::vector<TVEGUIItem*> selections;
  box->OnSelectionChanged = [&](TVEGUIItem* sender) { selections.push_back(sender); };
  EXPECT_EQ(box->SelectionIndex(), -1) << "nothing clicked yet";
  TMouseEventData d{};
  d.X = 50;
  d.Y = 10 + 25;  // the second row
  d.Buttons = 1;
  // The manager turns the press and release into a click on the row under the point. Box-local y
  // is 35 - 10 = 25, which falls in the second row (20 to 40), so index 1 is selected.
  manager.DoMouseDown(d);
  d.Buttons = 0;
  d.Handled = false;
  manager.DoMouseUp(d);
  EXPECT_EQ(box->SelectionIndex(), 1);
  // The sender of the selection event is the box, not the row.
  EXPECT_EQ(selections, std::vector<TVEGUIItem*>{box});
  // A handler of the row's own (bound from its events, say) runs after the
  // selection and does not replace it.
  std::int32_t selectedInHandler = -2;
  late->SetOnClick([&](TVEGUIItem*) { selectedInHandler = box->SelectionIndex(); });
  TMouseEventData click{};
  // A direct Click on the row selects it as well, giving index 3.
  late->Click(click);
  EXPECT_EQ(box->SelectionIndex(), 3);
  EXPECT_EQ(selectedInHandler, 3);
  EXPECT_EQ(selections.size(), 2u);
  EXPECT_EQ(templateClicks, 0) << "the template's own click is not the row's";

  const int children = box->Children().GetCount();
  // A template index outside the list makes no row, adds no child and returns null.
  EXPECT_EQ(box->AddItem(1), nullptr);
  EXPECT_EQ(box->AddItem(-1), nullptr);
  EXPECT_EQ(box->Items().Count(), 4);
  EXPECT_EQ(box->Children().GetCount(), children);
}

TEST(GUIListBox, ListOperations) {
  TVEGUIManager manager;
  TVEGUIListBox* box = RowsBox(&manager, {100, 50, 0}, 3);
  TVEGUIListBoxList& items = box->Items();
  TVEGUIListBoxRow* first = items.Items(0);
  // Exchange swaps two rows and places them again, so the former first row now sits at 2 * 20 =
  // 40.
  items.Exchange(0, 2);
  EXPECT_EQ(items.Items(2), first);
  EXPECT_EQ(first->Position.y, 40.0f) << "placed again after the exchange";
  // Exchange throws on an index out of range, while Delete with such an index (7) does nothing.
  EXPECT_THROW(items.Exchange(0, 3), EVEGUIException);
  items.Delete(7);
  EXPECT_EQ(items.Count(), 3);
  // A row freed on its own leaves the list and the content.
  delete items.Items(1);
  EXPECT_EQ(items.Count(), 2);
  EXPECT_EQ(box->Children().GetCount(), 2);
  box->ScrollVertical(0);
  items.Delete(0);
  // One row of 20 remains.
  EXPECT_EQ(box->ContentHeight(), 20.0f);
  EXPECT_EQ(box->Children().GetCount(), 1);
  // Clear frees every row, leaving no content and no children.
  items.Clear();
  EXPECT_EQ(box->ContentHeight(), 0.0f);
  EXPECT_EQ(box->Children().GetCount(), 0);
}

TEST(GUIListBox, RowsFollowTheBoxWidth) {
  TVEGUIManager manager;
  TVEGUIListBox* box = RowsBox(&manager, {100, 50, 0}, 0, 30);
  box->BeginUpdate();
  // Between BeginUpdate and EndUpdate, rows are added without measuring. The content is measured
  // once EndUpdate runs.
  for (int i = 0; i < 500; ++i) box->AddItem(0);
  EXPECT_EQ(box->ContentHeight(), 0.0f) << "measured when the update ends";
  box->EndUpdate();
  // Only the first and last rows are checked, since i takes just the values 0 and 499.
  for (int i = 0; i < 500; i += 499) EXPECT_EQ(box->Items().Items(i)->Size().x, 100.0f) << i;
  EXPECT_EQ(box->ContentWidth(), 100.0f) << "measured after the rows took the box's width";
  // 500 rows of 20 give 10000.
  EXPECT_EQ(box->ContentHeight(), 500 * 20.0f);
  // Resizing the box stretches every row to the new width, and the content width follows.
  box->SetSize({140, 50, 0});
  EXPECT_EQ(box->Items().Items(499)->Size().x, 140.0f);
  EXPECT_EQ(box->ContentWidth(), 140.0f);
  box->SetHorizontalScroll(true);
  // With horizontal scrolling on, shrinking the box to 60 leaves the rows at 140. The horizontal
  // range is then 60 - 140 = -80, and -200 stops there.
  box->SetSize({60, 50, 0});
  EXPECT_EQ(box->Items().Items(0)->Size().x, 140.0f) << "with horizontal scrolling rows keep their width";
  box->ScrollHorizontal(-200);
  EXPECT_EQ(box->ScrollOffset().x, -80.0f);
  EXPECT_EQ(box->Items().Items(0)->Position.x, -80.0f);
  // Turning it off puts the rows back at x 0 and narrows them to the box.
  box->SetHorizontalScroll(false);
  EXPECT_EQ(box->Items().Items(0)->Position.x, 0.0f);
  EXPECT_EQ(box->Items().Items(0)->Size().x, 60.0f);
}

TEST(GUIListBox, AssignCopiesTemplatesAndMakesEachRowOnce) {
  TVEGUIManager manager;
  TVEGUIListBox* box = RowsBox(&manager, {100, 50, 0}, 2);
  auto* wide = new TVEGUIListBoxRow();
  // A second template, 30 tall and with a child of its own, makes the third row.
  wide->SetSize({100, 30, 0});
  test::Child<TVEGUIPanel>(wide, "cell");
  box->Templates().Add(wide);
  box->AddItem(1);
  test::Child<TVEGUIPanel>(box, "ordinary");
  box->ScrollDelta = 4;
  TVEGUIListBox copy;
  // Assigning twice must replace rather than add: the copy ends with two templates, three rows and
  // the ordinary child.
  copy.Assign(box);
  copy.Assign(box);
  copy.SetParent(nullptr);
  EXPECT_EQ(copy.Templates().Count(), 2);
  ASSERT_EQ(copy.Items().Count(), 3);
  EXPECT_EQ(copy.Children().GetCount(), 4) << "three rows and the ordinary child";
  EXPECT_NE(copy.Children().GetItemByName("ordinary"), nullptr);
  // The third row keeps its template's height and its cell child. The rows are new objects, not
  // shared with the source.
  EXPECT_EQ(copy.Items().Items(2)->Size().y, 30.0f);
  EXPECT_NE(copy.Items().Items(2)->Children().GetItemByName("cell"), nullptr);
  EXPECT_NE(copy.Items().Items(0), box->Items().Items(0));
  // The content is 20 + 20 + 30 = 70.
  EXPECT_EQ(copy.ContentHeight(), 70.0f);
  EXPECT_EQ(copy.ScrollDelta, 4.0f);
  int selected = 0;
  copy.OnSelectionChanged = [&](TVEGUIItem*) { ++selected; };
  TMouseEventData click{};
  // Clicking a copied row raises the copy's own selection event once and selects index 2 there.
  copy.Items().Items(2)->Click(click);
  EXPECT_EQ(selected, 1) << "copied rows select in the copy";
  EXPECT_EQ(copy.SelectionIndex(), 2);
}

// --- stack panel -------------------------------------------------------------

std::unique_ptr<TVEGUIStackEntry> Entry(TVEGUIStackValue size, TVEGUIStackValue max = {1, true},
                                        TVEGUIStackValue min = {0, false}) {
  // Builds one stack entry. By default its maximum is 1 as a percentage, meaning the whole panel,
  // and its minimum is 0.
  auto e = std::make_unique<TVEGUIStackEntry>();
  e->Size = size;
  e->Max = max;
  e->Min = min;
  return e;
}

TEST(GUIStackPanel, Layout) {
  struct Want {
    float pos, extent;
  };
  struct Case {
    const char* name;
    TVEGUIStackAlignment alignment;
    std::vector<TVEGUIStackEntry> entries;
    std::vector<Want> want;
  } cases[] = {
      {"half and 30 with a top border",
       TVEGUIStackAlignment::Vertical,
       {{false, {0.5f, true}, {0, false}, {1, true}, 0, 0, 0, 0}, {false, {30, false}, {0, false}, {1, true}, 0, 5, 0, 0}},
       {{0, 100}, {105, 25}}},
      {"a percentage maximum of 1 caps at the panel",
       TVEGUIStackAlignment::Vertical,
       {{false, {500, false}, {0, false}, {1, true}, 0, 0, 0, 0}},
       {{0, 200}}},
      {"a minimum raises, an absolute maximum lowers, borders never go below 0",
       TVEGUIStackAlignment::Vertical,
       {{false, {5, false}, {20, false}, {1, true}, 0, 0, 0, 0},
        {false, {90, false}, {0, false}, {40, false}, 0, 30, 0, 30}},
       {{0, 20}, {50, 0}}},
      {"horizontal with left and right borders",
       TVEGUIStackAlignment::Horizontal,
       {{false, {0.5f, true}, {0, false}, {1, true}, 0, 0, 0, 0}, {false, {30, false}, {0, false}, {1, true}, 5, 0, 2, 0}},
       {{0, 100}, {105, 23}}},
  };
  // Each entry takes its size from the panel's 200 along the alignment, raised to its minimum and
  // lowered to its maximum, and starts where the previous entry ended. Its borders then move the
  // child in and shrink it, never below 0. First case: 0.5 of 200 gives 100 at 0; the next 30
  // starts at 100, and a top border of 5 gives position 105 and extent 25. Third case: 5 rises to
  // 20; 90 falls to 40, and less 30 and 30 that gives 0, at 20 + 30 = 50.
  for (const Case& c : cases) {
    TVEGUIManager manager;
    auto* stack = test::Child<TVEGUIStackPanel>(&manager, "stack", {0, 0, 0}, {200, 200, 0});
    stack->Alignment = c.alignment;
    std::vector<TVEGUIItem*> children;
    // There is one child more than there are entries, so the last child has no entry.
    for (std::size_t i = 0; i < c.entries.size() + 1; ++i)
      children.push_back(test::Child(stack, "c", {7, 7, 0}, {3, 3, 0}));
    // Entries are added inside an update, and the layout applies when the update ends.
    stack->BeginUpdate();
    for (const TVEGUIStackEntry& e : c.entries) stack->AddEntry(std::make_unique<TVEGUIStackEntry>(e));
    stack->EndUpdate();
    const bool vertical = c.alignment == TVEGUIStackAlignment::Vertical;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      const TVEGUIItem* child = children[i];
      EXPECT_EQ(vertical ? child->Position.y : child->Position.x, c.want[i].pos) << c.name << " " << i;
      EXPECT_EQ(vertical ? child->Size().y : child->Size().x, c.want[i].extent) << c.name << " " << i;
      // Across the alignment each child spans the panel's 200 and keeps its position of 7.
      EXPECT_EQ(vertical ? child->Size().x : child->Size().y, 200.0f) << c.name << " across";
      EXPECT_EQ(vertical ? child->Position.x : child->Position.y, 7.0f) << c.name << " across stays";
    }
    EXPECT_EQ(children.back()->Size().x, 3.0f) << c.name << ": a child without an entry is left alone";
  }
}

TEST(GUIStackPanel, ResizingUsesEntriesNotAnchors) {
  TVEGUIManager manager;
  auto* stack = test::Child<TVEGUIStackPanel>(&manager, "stack", {0, 0, 0}, {80, 200, 0});
  TVEGUIItem* a = test::Child(stack, "a", {7, 0, 0}, {10, 10, 0});
  TVEGUIItem* b = test::Child(stack, "b", {7, 0, 0}, {10, 10, 0});
  a->SetAnchors(akRight | akBottom);
  b->SetAnchors(akRight);
  b->AnchorsDisabled = false;
  stack->AddEntry(Entry({0.5f, true}));
  auto second = Entry({30, false});
  second->Top = 5;
  stack->AddEntry(std::move(second));
  // The panel grows to 120x300. a takes half of 300, which is 150, and b follows at 150 + 5 with
  // an extent of 30 - 5 = 25. Across, b spans 120, and the anchors are not applied.
  stack->SetSize({120, 300, 0});
  EXPECT_EQ(a->Position.y, 0.0f);
  EXPECT_EQ(a->Size().y, 150.0f);
  EXPECT_EQ(b->Position.y, 155.0f);
  EXPECT_EQ(b->Size().y, 25.0f);
  EXPECT_EQ(a->Position.x, 7.0f) << "not moved by its right anchor";
  EXPECT_EQ(b->Size().x, 120.0f);
  // After the layout, a's AnchorsDisabled reads false again, as it did before.
  EXPECT_FALSE(a->AnchorsDisabled) << "the flags are back";
  stack->DeleteEntry(0);
  // With the first entry gone, the remaining one (30 with a top border of 5) lays out a.
  EXPECT_EQ(a->Size().y, 25.0f) << "the second entry now applies to the first child";
  // GetItem past the last entry gives null.
  EXPECT_EQ(stack->GetItem(1), nullptr);
  stack->ClearEntries();
  EXPECT_EQ(stack->EntryCount(), 0);
}

// The text is read with blanks trimmed and case ignored. Anything else, the empty text included,
// gives Vertical.
TEST(GUIStackPanel, AlignmentText) {
  for (const auto& [text, want] : {std::pair{"Vertical", TVEGUIStackAlignment::Vertical},
                                   std::pair{" HORIZONTAL\t", TVEGUIStackAlignment::Horizontal},
                                   std::pair{"horizontal", TVEGUIStackAlignment::Horizontal},
                                   std::pair{"diagonal", TVEGUIStackAlignment::Vertical},
                                   std::pair{"", TVEGUIStackAlignment::Vertical}})
    EXPECT_EQ(GUIStackAlignmentFromText(text), want) << text;
}

}  // namespace
