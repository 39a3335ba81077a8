/*
 * Tests for the registered event handlers. RegisterHandler moves a handler into one shared list,
 * and the shift state, mouse position and flag held there can be read and written through any
 * handler in it. A handler forwards key and mouse records to whichever callbacks are assigned.
 * UnregisterHandler hands ownership back, while Clear destroys only what the list still owns. An
 * unregistered handler that has a callback assigned throws instead of forwarding. TearDown resets
 * the list after each test so no state carries over.
 */
#include "Engine/foundation/events/VEEventHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/foundation/util/VEException.h"

using namespace vesk;

namespace {

class EventHandlers : public ::testing::Test {
 protected:
  // Registration adds to the one Instance(), so a later test would otherwise start with leftover
  // handlers and a nonzero shift state.
  void TearDown() override {
    TVEEventHandlers::Instance().Clear();
    TVEEventHandlers::Instance().ShiftState = 0;
  }
};

// Notes its own destruction.
class Tracked : public TVEEventHandler {
 public:
  explicit Tracked(bool& destroyed) : destroyed_(destroyed) {}
  ~Tracked() override { destroyed_ = true; }

 private:
  bool& destroyed_;
};

TEST_F(EventHandlers, ShiftStateAndPositionAreShared) {
  auto a = std::make_unique<TVENotifyEventHandler>();
  auto b = std::make_unique<TVENotifyEventHandler>();
  TVENotifyEventHandler* pa = a.get();
  TVENotifyEventHandler* pb = b.get();
  // Both calls add to the same list that is returned here, so it counts 2 afterwards.
  TVEEventHandlers& list = TVEEventHandler::RegisterHandler(std::move(a));
  TVEEventHandler::RegisterHandler(std::move(b));
  EXPECT_EQ(list.Count(), 2);
  // Item is zero-based: index 1 is the second handler, and index 2, past the end, yields nullptr
  // rather than throwing.
  EXPECT_EQ(list.Item(1), pb);
  EXPECT_EQ(list.Item(2), nullptr);
  EXPECT_TRUE(pa->Enabled);

  // State set through pa is read back through pb below, since it lives in the shared list and not
  // in either handler.
  pa->SetShiftState(0x0005);
  pa->SetMousePos({10, -20});
  pb->SetSharedFlag(true);
  EXPECT_EQ(pb->GetShiftState(), 0x0005);
  EXPECT_EQ(pb->GetMousePos().Y, -20);
  EXPECT_TRUE(pa->GetSharedFlag());

  std::vector<std::string> seen;
  pb->OnKeyDown = [&](TVEEventHandler& sender, TVEShiftState shift, std::uint16_t key) {
    EXPECT_EQ(&sender, pb);
    seen.push_back("down " + std::to_string(shift) + " " + std::to_string(key));
  };
  pb->OnKeyUp = [&](TVEEventHandler&, TVEShiftState shift, std::uint16_t key) {
    seen.push_back("up " + std::to_string(shift) + " " + std::to_string(key));
  };
  pb->OnKeyPress = [&](TVEEventHandler&, const std::string& text) { seen.push_back("press " + text); };
  pb->OnMouseDown = [&](TVEEventHandler&, std::uint8_t button, TVEShiftState shift, std::int32_t x, std::int32_t y) {
    seen.push_back("mdown " + std::to_string(button) + " " + std::to_string(shift) + " " + std::to_string(x) + " " +
                   std::to_string(y));
  };
  pb->OnMouseWheel = [&](TVEEventHandler&, TVEShiftState, std::int32_t, std::int32_t, std::int32_t delta) {
    seen.push_back("wheel " + std::to_string(delta));
  };
  // The key events carry the shared state, the mouse events their record's.
  TKeyEventData key{.Key = 65};
  TKeyEventData press{.Char = u'\u00e9'};
  TMouseEventData down{.X = 3, .Y = 4, .Button = 1, .Shift = 0x0100};
  TMouseEventData wheel{.WheelDelta = -120};
  TMouseEventData move{.X = 1, .Y = 2};
  pb->KeyDown(key);
  pb->KeyUp(key);
  pb->KeyPress(press);
  pb->MouseDown(down);
  pb->MouseWheel(wheel);
  pb->MouseMove(move);  // no OnMouseMove: ignored
  // MouseUp adds nothing either, because OnMouseUp is unassigned.
  pb->MouseUp(move);
  // The key lines carry 5 from SetShiftState even though key has no shift of its own, and the
  // mouse-down line carries 256, which is 0x0100 from its record. The pressed char 00E9 arrives as
  // the UTF-8 bytes C3 A9.
  EXPECT_EQ(seen, (std::vector<std::string>{"down 5 65", "up 5 65", "press \xC3\xA9", "mdown 1 256 3 4",
                                            "wheel -120"}));
}

TEST_F(EventHandlers, UnregisterThenClearLeavesTheHandlerAlive) {
  bool destroyed = false, deleted = false;
  auto* kept = new Tracked(destroyed);
  TVEEventHandler::RegisterHandler(std::unique_ptr<TVEEventHandler>(kept));
  TVEEventHandler::RegisterHandler(std::make_unique<Tracked>(deleted));
  // The returned pointer now owns kept, so a second call for the same pointer finds nothing and
  // returns nullptr.
  std::unique_ptr<TVEEventHandler> back = TVEEventHandler::UnregisterHandler(kept);
  EXPECT_EQ(back.get(), kept);
  EXPECT_EQ(TVEEventHandler::UnregisterHandler(kept), nullptr);
  // Clear destroys only handlers still in the list: the second Tracked is deleted, while kept
  // lives until back is reset.
  TVEEventHandlers::Instance().Clear();
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(TVEEventHandlers::Instance().Count(), 0);
  // Delete with index 0 on the empty list returns false instead of failing.
  EXPECT_FALSE(TVEEventHandlers::Instance().Delete(0));
  back.reset();
  EXPECT_TRUE(destroyed);
}

TEST_F(EventHandlers, UnregisteredHandlerRaisesInsteadOfAsserting) {
  TVENotifyEventHandler h;
  int calls = 0;
  TKeyEventData key{.Key = 1};
  // With no callback assigned, KeyDown returns before any registration check, so nothing is thrown
  // here.
  h.KeyDown(key);  // no event assigned: nothing to forward
  h.OnKeyDown = [&](TVEEventHandler&, TVEShiftState, std::uint16_t) { ++calls; };
  try {
    h.KeyDown(key);
    FAIL() << "no exception";
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "The event handler is not registered");
  }
  // SetShiftState needs registration too, because the state it writes lives in the list.
  EXPECT_THROW(h.SetShiftState(1), EVEException);
  EXPECT_EQ(calls, 0);
}

}  // namespace
