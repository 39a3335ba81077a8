// Input dispatch as sequences of events, the manager's popup, the engine input
// adapter, sounds, and items freed while input is delivered.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/foundation/events/VEEventHandler.h"
#include "Engine/gui/VEGUIBase.h"
#include "Engine/sound/VESoundDriverNull.h"
#include "gui_test_items.h"

using namespace vesk;
using vesk::test::Child;
using vesk::test::TFocusItem;
using Log = std::vector<std::string>;

namespace {

// Drives a TVEGUIManager through mouse and key calls and checks, from a log fed by every handler,
// the order in which items get enter, focus, press, release, click and key events and how these
// bubble to the manager. Further tests cover the manager's popup placement and closing, and the
// TVEGUIEventHandler adapter that forwards engine input to several managers. They also cover items
// freed inside their own handlers and click sounds counted through a null sound driver.
TMouseEventData At(int x, int y, std::uint8_t button = 0) {
  TMouseEventData d;
  d.X = x;
  d.Y = y;
  d.Button = button;
  return d;
}

// A manager 100 x 100 with A at (10, 10) and B at (50, 50), both 20 x 20.
class GUIInput : public ::testing::Test {
 public:
  // MouseSequences calls this again for each case, which frees the previous manager and clears the
  // log.
  void SetUp() override {
    manager = std::make_unique<TVEGUIManager>();
    log.clear();
    manager->SetName("M");
    manager->SetSize({100, 100, 0});
    a = Child(manager.get(), "A", {10, 10, 0}, {20, 20, 0});
    b = Child(manager.get(), "B", {50, 50, 0}, {20, 20, 0});
    for (TVEGUIItem* i : {static_cast<TVEGUIItem*>(manager.get()), a, b}) test::LogEvents(i, log);
  }
  void Down(int x, int y, std::uint8_t button = 0) {
    TMouseEventData d = At(x, y, button);
    // Buttons = 1 marks a button held during the press. Up leaves Buttons at 0, meaning none held,
    // which a click needs.
    d.Buttons = 1;
    manager->DoMouseDown(d);
  }
  void Move(int x, int y) {
    TMouseEventData d = At(x, y);
    manager->DoMouseMove(d);
  }
  void Up(int x, int y, std::uint8_t button = 0) {
    TMouseEventData d = At(x, y, button);
    manager->DoMouseUp(d);
  }
  // Sends a key through the chosen manager method, key-down by default, with Char equal to Key.
  // Returns the data so tests can see what the handlers did to it.
  TKeyEventData Key(std::uint16_t key, void (TVEGUIItem::*op)(TKeyEventData&) = &TVEGUIItem::DoKeyDown) {
    TKeyEventData d;
    d.Key = key;
    d.Char = key;
    ((*manager).*op)(d);
    return d;
  }

  std::unique_ptr<TVEGUIManager> manager;
  TVEGUIItem* a = nullptr;
  TVEGUIItem* b = nullptr;
  Log log;
};

// The item under the mouse hears each event before the manager, but the click goes only to the
// item. Enter and leave follow the item under the mouse, so releasing over B after pressing on A
// gives B's enter and no click.
TEST_F(GUIInput, MouseSequences) {
  struct Case {
    const char* name;
    std::function<void(GUIInput&)> run;
    Log want;
  } cases[] = {
      {"press, move off, release elsewhere: no click",
       [](GUIInput& t) {
         t.Down(15, 15);
         t.Move(60, 60);
         t.Up(60, 60);
       },
       {"A enter", "A focus", "A down", "M down", "A move", "M move", "A up", "M up", "A leave", "B enter"}},
      {"a click does not bubble",
       [](GUIInput& t) {
         t.Down(15, 15);
         t.Up(16, 16);
       },
       {"A enter", "A focus", "A down", "M down", "A up", "M up", "A click"}},
      {"button 1 gives a right click",
       [](GUIInput& t) {
         t.Down(55, 55, 1);
         t.Up(55, 55, 1);
       },
       {"B enter", "B focus", "B down", "M down", "B up", "M up", "B rightclick"}},
      {"moves change the mouse control",
       [](GUIInput& t) {
         t.Move(15, 15);
         t.Move(55, 55);
         t.Move(90, 90);
       },
       {"A enter", "A move", "M move", "A leave", "B enter", "B move", "M move", "B leave", "M enter", "M move"}},
      {"handled stops the bubbling",
       [](GUIInput& t) {
         t.a->SetOnMouseDown([&t](TVEGUIItem*, TMouseEventData& d) {
           t.log.push_back("A handles");
           d.Handled = true;
         });
         t.Down(15, 15);
       },
       {"A enter", "A focus", "A handles"}},
      {"a button still held gives no click",
       [](GUIInput& t) {
         t.Down(15, 15);
         TMouseEventData d = At(15, 15);
         d.Buttons = 2;
         // Buttons = 2 at release means a button is still held, so no click follows.
         t.manager->DoMouseUp(d);
       },
       {"A enter", "A focus", "A down", "M down", "A up", "M up"}},
      {"the wheel goes to the item below",
       [](GUIInput& t) {
         TMouseEventData d = At(55, 55);
         d.WheelDelta = 120;
         t.manager->DoMouseWheel(d);
       },
       {"B enter", "B wheel", "M wheel"}},
  };
  // Each case gets a fresh fixture, so handlers and log lines from one case do not carry into the
  // next.
  for (const Case& c : cases) {
    SetUp();
    c.run(*this);
    EXPECT_EQ(log, c.want) << c.name;
  }
}

TEST_F(GUIInput, KeySequences) {
  TVEGUIItem* field = Child<TFocusItem>(a, "F", {0, 0, 0}, {5, 5, 0});
  test::LogEvents(field, log);
  field->SetFocused(true);
  log.clear();
  // Enter clicks before the key-down; the parent is not focused, so only the item sees it.
  Key(13);
  Key(65, &TVEGUIItem::DoKeyPress);
  Key(65, &TVEGUIItem::DoKeyUp);
  EXPECT_EQ(log, (Log{"F click", "F keydown 13", "F keypress 65", "F keyup 65"}));
  log.clear();
  // Handled on the way stops nothing that was not going on anyway; without focus nothing is reached.
  field->SetFocused(false);
  log.clear();
  // Without focus, the key reaches no item and its Handled flag stays false.
  const TKeyEventData d = Key(13);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(d.Handled);
}

// A popup with two focusable entries, 30 x 20.
class TTestPopup : public TVEGUIPopupControl {
 public:
  // P1 sits at y 0 and P2 at y 10, making the popup 30 wide and 20 high, with tab order P1 then
  // P2.
  TTestPopup() {
    SetName("P");
    first = Child<TFocusItem>(this, "P1", {0, 0, 0}, {30, 10, 0});
    second = Child<TFocusItem>(this, "P2", {0, 10, 0}, {30, 10, 0});
    first->TabIndex = 1;
    second->TabIndex = 2;
  }
  TVEGUIItem* first;
  TVEGUIItem* second;
};

TEST_F(GUIInput, Popup) {
  TVEGUIItem* outside = Child<TFocusItem>(manager.get(), "O", {0, 80, 0}, {10, 10, 0});
  auto* popup = NewGUIItem<TTestPopup>(nullptr);
  // At the right edge: shifted left so that it ends at the requested x.
  ASSERT_TRUE(popup->Popup(b, {90, 10, 0}));
  EXPECT_EQ(manager->PopupCtrl(), popup);
  EXPECT_EQ(popup->Parent(), manager.get());
  // 90 - 30 = 60.
  EXPECT_EQ(popup->Position.x, 60);
  EXPECT_EQ(popup->Position.y, 10);
  EXPECT_TRUE(popup->Visible());
  EXPECT_TRUE(popup->Focused());
  // The popup becomes the manager's last child.
  EXPECT_EQ(manager->Children().GetItemByIndex(manager->Children().GetCount() - 1), popup);
  // Tab cycles inside the popup.
  manager->FocusNextTabStop();
  EXPECT_EQ(manager->GetFocusedCtrl(), popup->first);
  manager->FocusNextTabStop();
  EXPECT_EQ(manager->GetFocusedCtrl(), popup->second);
  manager->FocusNextTabStop();
  EXPECT_EQ(manager->GetFocusedCtrl(), popup->first);
  // Escape closes it; the key arrives handled and emptied.
  TKeyEventData esc = Key(27);
  EXPECT_TRUE(esc.Handled);
  EXPECT_EQ(esc.Key, 0);
  EXPECT_EQ(esc.Char, 0);
  EXPECT_EQ(manager->PopupCtrl(), nullptr);
  EXPECT_FALSE(popup->Visible());
  // A press on empty space keeps it open; a press on another item closes it.
  ASSERT_TRUE(popup->Popup(b, TVEPopupLocation::plStartInner, TVEPopupLocation::plStopOuter));
  // Relative to B at (50,50), which is 20 high: x starts at B's left edge, 50, and y starts below
  // B at 50 + 20 = 70.
  EXPECT_EQ(popup->Position.x, 50);
  EXPECT_EQ(popup->Position.y, 70);
  // (150,150) lies outside the 100 x 100 manager, so no item is pressed.
  Down(150, 150);
  EXPECT_EQ(manager->PopupCtrl(), popup);
  Down(65, 85);  // on the popup's second entry
  EXPECT_EQ(manager->PopupCtrl(), popup);
  EXPECT_TRUE(popup->second->Focused());
  Up(65, 85);
  // (5,85) hits O at (0,80). The press focuses O and closes the popup.
  Down(5, 85);
  EXPECT_EQ(manager->PopupCtrl(), nullptr);
  EXPECT_TRUE(outside->Focused());
  // A focus change by key to outside the popup closes it.
  ASSERT_TRUE(popup->Popup(a, TVEPopupLocation::plMiddle, TVEPopupLocation::plMiddle));
  // Centred on A, whose centre is (20,20): 20 - 30 / 2 = 5 and 20 - 20 / 2 = 10.
  EXPECT_EQ(popup->Position.x, 5);
  EXPECT_EQ(popup->Position.y, 10);
  popup->SetOnKeyDown([outside](TVEGUIItem*, TKeyEventData&) { outside->SetFocused(true); });
  // Key 40 goes to the focused popup, whose handler moves focus to O.
  Key(40);
  EXPECT_EQ(manager->PopupCtrl(), nullptr);
  // Freed while open: the manager lets go of it.
  ASSERT_TRUE(popup->Popup(a, {0, 0, 0}));
  delete popup;
  EXPECT_EQ(manager->PopupCtrl(), nullptr);
  // Content smaller than a pixel, or a sender outside a manager: no popup.
  TVEGUIPopupControl empty;
  // A popup with no children has less than a pixel of content, so it is not shown.
  EXPECT_FALSE(empty.Popup(a, {0, 0, 0}));
  TVEGUIItem loose;
  TTestPopup other;
  EXPECT_FALSE(other.Popup(&loose, {0, 0, 0}));
}

class GUIEventAdapter : public GUIInput {
 protected:
  // The handler registry is global, so clearing it after each test keeps registrations out of the
  // next test.
  void TearDown() override { TVEEventHandlers::Instance().Clear(); }
};

TEST_F(GUIEventAdapter, ForwardsEverySlotAndStopsAfterHandled) {
  TVEGUIManager second;
  second.SetName("M2");
  second.SetSize({100, 100, 0});
  test::LogEvents(&second, log);
  auto owned = std::make_unique<TVEGUIEventHandler>();
  TVEGUIEventHandler* handler = owned.get();
  handler->Add(manager.get());
  handler->Add(&second);
  handler->Add(manager.get());
  // Adding a manager a second time keeps a single entry, so the count is 2.
  EXPECT_EQ(handler->GetCount(), 2);
  // Ownership passes to the registry, and the raw pointer taken above stays usable for checks.
  TVEEventHandler::RegisterHandler(std::move(owned));
  TVEEventHandler* slot = TVEEventHandlers::Instance().Item(0);
  a->SetFocused(true);
  log.clear();
  // (95,95) lies over no child of either manager, so each manager itself gets the events.
  TMouseEventData m = At(95, 95);
  m.Buttons = 1;
  slot->MouseMove(m);
  slot->MouseDown(m);
  m.Buttons = 0;
  slot->MouseUp(m);
  slot->MouseWheel(m);
  manager->SetFocused(false);
  TKeyEventData k{.Key = 65};
  slot->KeyDown(k);
  slot->KeyPress(k);
  slot->KeyUp(k);
  // Each mouse event reaches M fully before M2. The press moves focus from A to the managers. Keys
  // reach only M2, the focused manager once M is unfocused.
  EXPECT_EQ(log, (Log{"M enter", "M move", "M2 enter", "M2 move", "A unfocus", "M focus", "M down", "M2 focus",
                      "M2 down", "M up", "M click", "M2 up", "M2 click", "M wheel", "M2 wheel", "M unfocus",
                      "M2 keydown 65", "M2 keypress 65", "M2 keyup 65"}));
  // The first item handles: the second is not reached.
  log.clear();
  // M marks the move handled, so the adapter never reaches M2. M's logging move handler has been
  // replaced, so nothing is logged.
  manager->SetOnMouseMove([&](TVEGUIItem*, TMouseEventData& d) { d.Handled = true; });
  TMouseEventData again = At(96, 96);
  slot->MouseMove(again);
  EXPECT_TRUE(again.Handled);
  EXPECT_TRUE(log.empty());
}

TEST_F(GUIEventAdapter, FreedItemsLeaveNoDanglingLinks) {
  // The raw pointer is kept before ownership passes to the registry.
  auto* handler = new TVEGUIEventHandler();
  TVEEventHandler::RegisterHandler(std::unique_ptr<TVEEventHandler>(handler));
  TVEGUIRenderer renderer;
  auto* doomed = NewGUIItem<TVEGUIManager>(nullptr);
  doomed->SetSize({10, 10, 0});
  handler->Add(doomed);
  handler->Add(manager.get());
  renderer.GUIRoot = doomed;
  delete doomed;
  // Deleting the manager cleared the renderer's GUIRoot and removed it from the handler's list.
  EXPECT_EQ(renderer.GUIRoot, nullptr);
  ASSERT_EQ(handler->GetCount(), 1);
  EXPECT_EQ(handler->GetItem(0), manager.get());
  TMouseEventData m = At(15, 15);
  handler->MouseMove(m);
  EXPECT_EQ(log, (Log{"A enter", "A move", "M move"}));

  // A handler that frees its sender ends that dispatch.
  log.clear();
  a->SetOnClick([&](TVEGUIItem* sender) {
    log.push_back("A frees itself");
    delete sender;
  });
  // The mouse is already over A from the move above, so this press logs no enter.
  Down(15, 15);
  Up(15, 15);
  EXPECT_EQ(manager->Children().IndexOf(a), -1);
  b->SetOnMouseDown([&](TVEGUIItem* sender, TMouseEventData&) { delete sender; });
  Down(55, 55);
  // B is freed inside its own press handler, which ends that press: no "M down" follows.
  EXPECT_EQ(log, (Log{"A focus", "A down", "M down", "A up", "M up", "A frees itself", "B enter", "B focus"}));
  EXPECT_EQ(manager->Children().GetCount(), 0);
  // A key handler that frees the manager's focused item, with Enter's click first.
  TVEGUIItem* c = Child<TFocusItem>(manager.get(), "C", {0, 0, 0}, {5, 5, 0});
  c->SetFocused(true);
  c->SetOnClick([](TVEGUIItem* sender) { delete sender; });
  c->SetOnKeyDown([&](TVEGUIItem*, TKeyEventData&) { log.push_back("C keydown after free"); });
  log.clear();
  // Enter clicks C first. The click frees C, so C's key-down handler never runs.
  Key(13);
  EXPECT_TRUE(log.empty());
}

// Counts what the null driver plays.
int gPlayed = 0;
class TCountingSound : public TVENullStaticSound {
 public:
  using TVENullStaticSound::TVENullStaticSound;
  void Play() override {
    ++gPlayed;
    TVENullStaticSound::Play();
  }
};
class TCountingSoundContext : public TVENullSoundContext {
 protected:
  // The context makes its static emitters through this override, so every play is counted.
  std::unique_ptr<TVESoundEmitter> DriverNewStaticEmitter(TVESoundResource* resource) override {
    return std::make_unique<TCountingSound>(*this, resource);
  }
};

TEST_F(GUIInput, ClickPlaysItsSoundOnce) {
  TCountingSoundContext context;
  ASSERT_TRUE(context.Initialize());
  TVESoundResource* click = context.NewStaticResource();
  ASSERT_TRUE(click->LoadFromURL(TVEURL::URL("file:///sounds/click.wav")));
  // No URL is loaded, so the focus sound does not count as a play, and the single play is the
  // click.
  TVESoundResource* silent = context.NewStaticResource();  // no URL
  a->ClickSound = click;
  a->FocusSound = silent;
  gPlayed = 0;
  Down(15, 15);
  Up(15, 15);
  EXPECT_EQ(gPlayed, 1);
  context.Process(0.0);
  // Freed by its library: the item plays nothing.
  context.StaticResource().Remove(click);
  Down(15, 15);
  Up(15, 15);
  EXPECT_EQ(gPlayed, 1);
}

}  // namespace
