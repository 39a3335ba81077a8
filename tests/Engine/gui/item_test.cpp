// The item model: tree, focus, anchors, tab order, hit testing, copying and
// the class registry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/gui/VEGUIBase.h"
#include "gui_test_items.h"

using namespace vesk;
using vesk::test::Child;
using vesk::test::TFocusItem;

namespace {

// Collects the names of the item's direct children in list order, so a child order can be compared
// with a plain vector of expected names.
std::vector<std::string> Names(const TVEGUIItem& item) {
  std::vector<std::string> out;
  for (int i = 0; i < item.Children().GetCount(); ++i) out.push_back(item.Children().GetItemByIndex(i)->Name());
  return out;
}

// SetParent keeps an item's place when the parent is unchanged and appends it when the parent is
// new. Making an item's own subtree its parent throws and leaves the tree as it was.
TEST(GUIItemTree, ParentsAndOrder) {
  TVEGUIItem root, other;
  TVEGUIItem* a = Child(&root, "a");
  Child(&root, "b");
  TVEGUIItem* c = Child(&root, "c");
  // a is already root's first child, so this call must not move it: the order stays a, b, c.
  a->SetParent(&root);
  EXPECT_EQ(Names(root), (std::vector<std::string>{"a", "b", "c"})) << "same parent keeps the order";
  // Passing through another parent and back counts as a new parent, so a ends up last: b, c, a.
  a->SetParent(&other);
  a->SetParent(&root);
  EXPECT_EQ(Names(root), (std::vector<std::string>{"b", "c", "a"})) << "a new parent puts the item last";
  TVEGUIItem* grandchild = Child(c, "g");
  // Both c itself and c's grandchild are refused. After the two throws c still hangs under root,
  // as checked below.
  for (TVEGUIItem* bad : {c, grandchild}) {
    try {
      c->SetParent(bad);
      ADD_FAILURE() << "no exception for " << bad->Name();
    } catch (const EVEGUIException& e) {
      EXPECT_STREQ(e.what(), "Control can not be the parent of itself");
    }
  }
  EXPECT_EQ(c->Parent(), &root);
  EXPECT_EQ(grandchild->GetRootItem(), &root);
  EXPECT_EQ(grandchild->ClientToScreen({1, 2, 3}).x, 1);
  // The list frees what it deletes; out of range is refused.
  EXPECT_FALSE(root.Children().Delete(3));
  // Move refuses when either index is out of range; here the target is 3 with only three children.
  EXPECT_FALSE(root.Children().Move(0, 3));
  // Move(2, 0) takes a from the last place to the first, turning b, c, a back into a, b, c.
  EXPECT_TRUE(root.Children().Move(2, 0));
  EXPECT_EQ(Names(root), (std::vector<std::string>{"a", "b", "c"}));
  // Deleting index 2 removes c from the list, so a later look-up by name finds nothing.
  EXPECT_TRUE(root.Children().Delete(2));
  EXPECT_EQ(root.Children().GetItemByName("c"), nullptr);
  // An item freed on its own leaves its parent's list.
  delete root.Children().GetItemByName("a");
  EXPECT_EQ(Names(root), (std::vector<std::string>{"b"}));
}

// A child list keeps a few pointers inside itself and moves to the heap
// beyond them (and back to fewer): adds, moves, deletes, items freed on
// their own and items taken away by another parent, checked against a plain
// list after every step.
TEST(GUIItemTree, ChildListAcrossItsInlineRoom) {
  // Each step applies one list operation to root and mirrors it on model. A difference after any
  // step stops the test, with the step and op in the trace.
  TVEGUIItem root, other;
  std::vector<std::string> model;
  // A fixed seed makes the same 400 operations run every time, so a failure can be replayed.
  std::uint32_t seed = 12345;
  // next(bound) updates the seed and reduces its higher bits modulo bound, giving a value from 0
  // to bound - 1.
  const auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  int made = 0;
  for (int step = 0; step < 400; ++step) {
    const auto count = static_cast<std::uint32_t>(model.size());
    // With fewer than two children the step always adds. Above ten children, op is drawn from 0 to
    // 4, so one way of adding faces three ways of removing. Up to ten, op 5 adds as well, giving
    // two chances in six. The list therefore grows and shrinks again and again around ten
    // children.
    const std::uint32_t op = count < 2 ? 0 : next(count > 10 ? 5 : 6);
    SCOPED_TRACE("step " + std::to_string(step) + ", op " + std::to_string(op));
    if (op == 0 || op == 5) {
      model.push_back("i" + std::to_string(made++));
      Child(&root, model.back());
    } else if (op == 1) {
      // Move is mirrored as an erase at from followed by an insert at to. With i0 i1 i2 i3, from 1
      // and to 3 gives i0 i2 i3 i1.
      const auto from = next(count), to = next(count);
      ASSERT_TRUE(root.Children().Move(int(from), int(to)));
      const std::string name = model[from];
      model.erase(model.begin() + from);
      model.insert(model.begin() + to, name);
    } else if (op == 2) {
      const auto at = next(count);
      ASSERT_TRUE(root.Children().Delete(int(at)));
      model.erase(model.begin() + at);
    } else if (op == 3) {
      const auto at = next(count);
      // Op 3 frees the child directly, so the item's destructor must take it out of root's list.
      delete root.Children().GetItemByName(model[at]);
      model.erase(model.begin() + at);
    } else {
      const auto at = next(count);
      // Op 4 re-parents the child, which must remove it from root's list without freeing it.
      root.Children().GetItemByName(model[at])->SetParent(&other);
      model.erase(model.begin() + at);
    }
    ASSERT_EQ(Names(root), model);
    // Every remaining child must still point back to root as its parent.
    for (int i = 0; i < root.Children().GetCount(); ++i) ASSERT_EQ(root.Children().GetItemByIndex(i)->Parent(), &root);
  }
  // At least 21 adds show that the run reached lists well beyond the first few children.
  EXPECT_GT(made, 20);
}

// Refs watch an item's liveness token, made by the first ref: a ref taken
// before the item is freed expires with it, and one taken while it is being
// freed (here from a child's destructor) is expired from the start.
TEST(GUIItemTree, RefsExpireWithTheItem) {
  // A child that, while being freed, takes a new ref to the item it watches and records whether
  // that ref resolves.
  struct TParentWatcher : TVEGUIItem {
    TVEGUIItem* watched = nullptr;  // Parent() is already cleared when the list frees a child
    bool* parentAlive = nullptr;
    ~TParentWatcher() override { *parentAlive = TVEGUIItemRef(watched).Get() != nullptr; }
  };
  bool parentAlive = true;
  auto* parent = new TVEGUIItem;
  // The watcher is a child of parent, so freeing parent frees it from inside parent's destruction.
  auto* watcher = NewGUIItem<TParentWatcher>(parent);
  watcher->watched = parent;
  watcher->parentAlive = &parentAlive;
  // This first ref creates parent's liveness token; the later refs share it.
  const TVEGUIItemRef early(parent);
  EXPECT_EQ(early.Get(), parent);
  EXPECT_EQ(TVEGUIItemRef(parent).Get(), parent) << "a second ref shares the token";
  // Freeing parent expires early. During the same deletion it runs the watcher's destructor, whose
  // fresh ref must already read null.
  delete parent;
  EXPECT_EQ(early.Get(), nullptr);
  EXPECT_FALSE(parentAlive);
  // A ref made from null holds nothing.
  EXPECT_EQ(TVEGUIItemRef(nullptr).Get(), nullptr);
}

// Disabling a panel clears focus, mouse-in and mouse focus on its focused child. The log shows
// events only for the child, none for the panel.
TEST(GUIItemTree, DisablingAParentTakesTheFocusWithoutEventsOnIt) {
  TVEGUIItem root;
  TVEGUIItem* panel = Child(&root, "panel");
  TVEGUIItem* edit = Child<TFocusItem>(panel, "edit");
  std::vector<std::string> log;
  test::LogEvents(panel, log);
  test::LogEvents(edit, log);
  edit->SetFocused(true);
  edit->SetMouseIn(true);
  edit->SetMouseFocus(true);
  panel->SetEnabled(false);
  EXPECT_FALSE(edit->Focused());
  EXPECT_FALSE(edit->MouseIn());
  EXPECT_FALSE(edit->MouseFocus());
  // Focus and enter come from the set-up calls, unfocus and leave from the disabling.
  // SetMouseFocus adds no entry either way.
  EXPECT_EQ(log, (std::vector<std::string>{"edit focus", "edit enter", "edit unfocus", "edit leave"}));
}

TEST(GUIItemTree, AnchorLayout) {
  struct Case {
    const char* name;
    TVEAnchors anchors;
    bool disabled;
    TGLVectorf3 pos, size;
  } cases[] = {
      {"left right top stretches", akLeft | akRight | akTop, false, {10, 10, 3}, {60, 20, 1}},
      {"no anchors keeps the centre", 0, false, {30, 20, 3}, {20, 20, 1}},
      {"right only keeps the right distance", akRight | akTop, false, {50, 10, 3}, {20, 20, 1}},
      {"top and bottom", akLeft | akTop | akBottom, false, {10, 10, 3}, {20, 40, 1}},
      {"bottom only", akLeft | akBottom, false, {10, 30, 3}, {20, 20, 1}},
      {"left top stays", akLeft | akTop, false, {10, 10, 3}, {20, 20, 1}},
      {"anchors disabled", 0, true, {10, 10, 3}, {20, 20, 1}},
  };
  // The parent grows from 100x50 to 140x70, which is 40 wider and 20 taller. The item at (10,10),
  // sized 20x20, follows its anchors. Left and right stretch it to 60 wide. Right alone moves it
  // to x 50. No anchors move its centre by half the growth, to (30,20). Top and bottom make it 40
  // tall. Bottom alone moves it to y 30. Depth stays as set.
  for (const Case& c : cases) {
    TVEGUIItem parent;
    parent.SetSize({100, 50, 0});
    TVEGUIItem* item = Child(&parent, "item", {10, 10, 3}, {20, 20, 1});
    // Anchored on all four sides and starting at the item's own 20x20, inner keeps exactly the
    // item's size.
    TVEGUIItem* inner = Child(item, "inner", {0, 0, 0}, {20, 20, 0});
    inner->SetAnchors(akLeft | akRight | akTop | akBottom);
    item->SetAnchors(c.anchors);
    // With anchors disabled the item keeps its place and size, whatever its anchors say.
    item->AnchorsDisabled = c.disabled;
    parent.SetSize({140, 70, 0});
    EXPECT_TRUE(Vec3Equal(item->Position, c.pos)) << c.name << " pos " << item->Position.x << "," << item->Position.y;
    EXPECT_TRUE(Vec3Equal(item->Size(), c.size)) << c.name << " size " << item->Size().x << "," << item->Size().y;
    // The item's own children follow its new size.
    EXPECT_EQ(inner->Size().x, c.size.x) << c.name;
    EXPECT_EQ(inner->Size().y, c.size.y) << c.name;
  }
}

// Tab order follows TabIndex across the whole tree, nested items included. It skips disabled
// subtrees and items that cannot take the focus.
TEST(GUIItemTree, TabOrder) {
  TVEGUIItem root;
  TVEGUIItem* three = Child<TFocusItem>(&root, "three");
  TVEGUIItem* one = Child<TFocusItem>(&root, "one");
  TVEGUIItem* group = Child(&root, "group");
  TVEGUIItem* two = Child<TFocusItem>(group, "two");
  TVEGUIItem* hidden = Child<TFocusItem>(Child(&root, "off"), "hidden");
  TVEGUIItem* plain = Child(&root, "plain");  // not focusable
  three->TabIndex = 3;
  one->TabIndex = 1;
  two->TabIndex = 2;
  hidden->TabIndex = 0;
  root.Children().GetItemByName("off")->SetEnabled(false);  // hides its subtree
  // Setting TabStop on an item that cannot take the focus does not put it into the order.
  plain->TabStop = true;
  three->SetFocused(true);
  struct Step {
    bool forward;
    TVEGUIItem* want;
  } steps[] = {{true, one}, {true, two}, {true, three}, {true, one}, {false, three}, {false, two}};
  for (const Step& s : steps) {
    root.MoveFocus(s.forward);
    EXPECT_EQ(root.GetFocusedCtrl(), s.want) << s.want->Name();
  }
  // Without a current item: forward takes the first.
  two->SetFocused(false);
  root.FocusNextTabStop();
  EXPECT_EQ(root.GetFocusedCtrl(), one);
  // A subtree without tab stops loses the focus.
  TVEGUIItem* lone = Child<TFocusItem>(group, "lone");
  lone->TabStop = false;
  two->TabStop = false;
  lone->SetFocused(true);
  group->FocusNextTabStop();
  EXPECT_EQ(root.GetFocusedCtrl(), nullptr);
  EXPECT_FALSE(lone->Focused());
}

// Hit testing returns the topmost enabled, mouse-visible item under a point, with edges inclusive.
TEST(GUIItemTree, HitTesting) {
  TVEGUIItem root;
  root.SetSize({100, 100, 0});
  // Panel covers 10 to 60 on both axes. Button, at panel-local (0,0), covers 10 to 20. Over covers
  // 40 to 70.
  TVEGUIItem* panel = Child(&root, "panel", {10, 10, 0}, {50, 50, 0});
  TVEGUIItem* button = Child(panel, "button", {0, 0, 0}, {10, 10, 0});
  TVEGUIItem* over = Child(&root, "over", {40, 40, 0}, {30, 30, 0});
  struct Case {
    const char* name;
    TGLVectorf3 pos;
    TVEGUIItem* want;
  } cases[] = {
      {"inside the child", {15, 15, 0}, button},
      {"right and bottom edges count", {20, 20, 0}, button},
      {"just outside the child", {20.5f, 20, 0}, panel},
      {"last child on top", {45, 45, 0}, over},
      {"outside the root", {101, 50, 0}, nullptr},
  };
  // At (45,45) both panel and over qualify; over, added later, is on top.
  for (const Case& c : cases) EXPECT_EQ(root.ControlBelowPos(c.pos), c.want) << c.name;
  TVEGUIItem unit;
  unit.SetSize({10, 10, 0});
  EXPECT_TRUE(unit.PointInControl({10, 10, 0}));
  // A size of 0 in z still admits z 0 but nothing beyond it, so depth is tested as well.
  EXPECT_FALSE(unit.PointInControl({10, 10, 0.5f}));
  panel->SetMouseTransparent(true);
  EXPECT_EQ(root.ControlBelowPos({15, 15, 0}), &root) << "a mouse-transparent panel hides its children";
  panel->SetMouseTransparent(false);
  panel->SetEnabled(false);
  // A disabled panel is skipped like a transparent one, and the root answers.
  EXPECT_EQ(root.ControlBelowPos({15, 15, 0}), &root);
}

// Both searches are case-sensitive and look below the direct children. With two items named n,
// FindItem returns the one under b and FindControl the one under a.
TEST(GUIItemTree, FindItemAndFindControlDiffer) {
  TVEGUIItem root;
  TVEGUIItem* a = Child(&root, "a");
  TVEGUIItem* b = Child(&root, "b");
  TVEGUIItem* inA = Child(a, "n");
  TVEGUIItem* inB = Child(b, "n");
  EXPECT_EQ(root.FindItem("n"), inB);
  EXPECT_EQ(root.FindControl("n"), inA);
  EXPECT_EQ(root.FindItem("N"), nullptr);
  EXPECT_TRUE(inB->IsChildOf(&root));
  EXPECT_FALSE(inB->IsChildOf(a));
  // IsChildOf holds for any ancestor but not for the item itself. Asked about null, it holds for
  // any item.
  EXPECT_FALSE(b->IsChildOf(b));
  EXPECT_TRUE(b->IsChildOf(nullptr));
}

// Duplicate makes an item of the same class in the same parent and copies its children too. Some
// properties are copied; the rest come out at their defaults.
TEST(GUIItemTree, AssignAndDuplicate) {
  TVEGUIItem root;
  EXPECT_THROW(
      {
        try {
          root.Assign(nullptr);
        } catch (const EVEGUIException& e) {
          // rfind at position 0 checks only that the message starts with the prefix.
          EXPECT_EQ(std::string(e.what()).rfind("Incompatible class: ", 0), 0u);
          throw;
        }
      },
      EVEGUIException);
  TVEGUIItem* source = Child<TFocusItem>(&root, "source", {1, 2, 3}, {4, 5, 6});
  source->SetEnabled(false);
  source->SetMouseTransparent(true);
  source->SetAnchors(akRight);
  source->AnchorsDisabled = true;
  source->ClipContent = true;
  source->TabStop = false;
  source->TabIndex = 7;
  source->MasterAlpha = 0.5f;
  source->Rotation = {0, 0, 45};
  // The source's rotation centre is set to 0, so the copy's 0.5 below shows the default and not a
  // copied value.
  source->RotationCenter = {0, 0, 0};
  source->SetOnClick([](TVEGUIItem*) {});
  Child(source, "kid", {1, 1, 0}, {2, 2, 0});
  TVEGUIItem* copy = source->Duplicate();
  EXPECT_EQ(&copy->ClassType(), &TFocusItem::ClassInfo());
  EXPECT_EQ(copy->Parent(), &root);
  EXPECT_EQ(copy->Name(), "source");
  EXPECT_FALSE(copy->Enabled());
  EXPECT_TRUE(copy->MouseTransparent());
  EXPECT_TRUE(Vec3Equal(copy->Position, source->Position));
  EXPECT_TRUE(Vec3Equal(copy->Size(), source->Size()));
  EXPECT_EQ(copy->Anchors(), akRight);
  EXPECT_TRUE(copy->AnchorsDisabled);
  EXPECT_TRUE(copy->ClipContent);
  // Not copied.
  EXPECT_TRUE(copy->TabStop);
  EXPECT_EQ(copy->TabIndex, 0);
  EXPECT_EQ(copy->MasterAlpha, 1.0f);
  EXPECT_EQ(copy->Rotation.z, 0);
  EXPECT_EQ(copy->RotationCenter.x, 0.5f);
  EXPECT_FALSE(copy->OnClick());
  // The children are copies of their own.
  ASSERT_EQ(Names(*copy), (std::vector<std::string>{"kid"}));
  EXPECT_NE(copy->Children().GetItemByIndex(0), source->Children().GetItemByIndex(0));
  EXPECT_EQ(Names(*source), (std::vector<std::string>{"kid"}));
  // The copy is appended to root after the source, and both are named source.
  EXPECT_EQ(Names(root), (std::vector<std::string>{"source", "source"}));
}

TEST(GUIItemTree, BoundsRectRoundsTiesToEven) {
  struct Case {
    TGLVectorf3 pos, size;
    TVEIntRect want;
  } cases[] = {
      {{0.5f, 1.5f, 0}, {2, 1, 0}, {0, 2, 2, 2}},
      {{2.5f, 3.5f, 0}, {1, 1, 0}, {2, 4, 4, 4}},
      {{NAN, 1e20f, 0}, {1, 1, 0}, {0, 2147483647, 0, 2147483647}},
  };
  // BoundsRect rounds each edge, read as left, top, right and bottom, with ties going to even.
  // Position (0.5, 1.5) with size (2, 1) gives 0.5→0, 1.5→2, right 2.5→2 and bottom 2.5→2. The
  // second case rounds 2.5→2, 3.5→4, 3.5→4 and 4.5→4. A NaN edge becomes 0, and 1e20 is clamped to
  // the largest int.
  for (const Case& c : cases) {
    TVEGUIItem item;
    item.Position = c.pos;
    item.SetSize(c.size);
    EXPECT_EQ(item.BoundsRect(), c.want) << c.pos.x << "," << c.pos.y;
  }
}

TEST(GUIItemClasses, RegistryAfterStartUp) {
  RegisterGUIItemClasses();
  RegisterGUIItemClasses();  // a second call changes nothing
  TVEGUIObjectClassList* list = TVEGUIObjectClassList::Instance();
  ASSERT_NE(list, nullptr);
  // Two registrations still leave ten classes, listed in registration order.
  ASSERT_EQ(list->Count(), 10);
  const char* order[] = {"TVEGUIItem",        "TVEGUIPanel",     "TVEGUILabel",      "TVEGUIButton",
                         "TVEGUIProgressBar", "TVEGUIEdit",      "TVEGUIPopupMenu",  "TVEGUIListBoxRow",
                         "TVEGUIListBox",     "TVEGUIStackPanel"};
  const char* friendly[] = {"GUIItem", "Panel", "Label", "Button", "ProgressBar",
                            "Edit", "PopupMenu", "ListBoxRow", "ListBox", "StackPanel"};
  for (int i = 0; i < 10; ++i) {
    const TVEGUIItemClass* c = list->GetItemByIndex(i)->Class;
    EXPECT_EQ(c->Name, order[i]);
    EXPECT_EQ(c->FriendlyName, friendly[i]);
    // Only buttons, edits and popup menus can take the focus.
    EXPECT_EQ(c->CanFocus, c->Name == "TVEGUIButton" || c->Name == "TVEGUIEdit" || c->Name == "TVEGUIPopupMenu")
        << c->Name;
    // Create makes an item whose class is the one it was created from.
    EXPECT_EQ(c->Create()->ClassType().Name, c->Name);
  }
  EXPECT_EQ(list->GetItemByIndex(0)->Class, &TVEGUIItem::ClassInfo());
  EXPECT_EQ(list->IndexOf("TVEGUIItem"), 0);
  // Names are matched with case.
  EXPECT_EQ(list->IndexOf("tveguiitem"), -1);
  // Managers and popup controls are not in the registry, and an index past the last gives null.
  EXPECT_EQ(list->GetItemByName("TVEGUIManager"), nullptr);
  EXPECT_EQ(list->GetItemByName("TVEGUIPopupControl"), nullptr);
  EXPECT_EQ(list->GetItemByIndex(10), nullptr);
  std::unique_ptr<TVEGUIItem> made = list->GetItemByName("TVEGUIItem")->Class->Create();
  EXPECT_EQ(made->FriendlyClassName(), "GUIItem");
  EXPECT_FALSE(made->TabStop);
  // A manager reports the base item's friendly name.
  EXPECT_EQ(TVEGUIManager().FriendlyClassName(), "GUIItem");
}

}  // namespace
