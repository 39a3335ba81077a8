#pragma once
// Input event handlers: the engine's mouse and keyboard events reach them
// through virtual operations. Registered handlers live in one process-wide
// list that also holds the input state every handler shares (shift state,
// mouse position, one flag). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

using TVEShiftState = std::uint16_t;

// The mouse event record; field order is binding (scripts pass it packed).
// Receivers set Handled to stop propagation.
struct TMouseEventData {
  std::int32_t X = 0;  // screen pixels
  std::int32_t Y = 0;
  std::uint8_t Buttons = 0;  // buttons held; empty on the release of the last one
  std::uint8_t Button = 0;   // 0 left, 1 right
  TVEShiftState Shift = 0;   // 1 Shift, 2 Alt, 4 Ctrl, 0x40 double click
  std::int32_t WheelDelta = 0;
  bool Handled = false;
};

// One key record for down, press and up; field order is binding.
struct TKeyEventData {
  std::uint16_t Key = 0;  // virtual key code
  char16_t Char = 0;
  TVEShiftState Shift = 0;
  bool Handled = false;
};

// The names the foundation's callers know.
using TVEMouseEventRecord = TMouseEventData;
using TVEKeyEventRecord = TKeyEventData;
using TVEKeyPressEventRecord = TKeyEventData;

struct TVEMousePos {
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

class TVEEventHandlers;

class TVEEventHandler {
 public:
  TVEEventHandler() = default;
  // Scripts' handles to the handler go stale.
  virtual ~TVEEventHandler();
  TVEEventHandler(const TVEEventHandler&) = delete;
  TVEEventHandler& operator=(const TVEEventHandler&) = delete;

  // Records by reference: a receiver may set Handled for the caller to see.
  virtual void MouseDown(TMouseEventData& e) {}
  virtual void MouseUp(TMouseEventData& e) {}
  virtual void MouseMove(TMouseEventData& e) {}
  virtual void MouseWheel(TMouseEventData& e) {}
  virtual void KeyDown(TKeyEventData& e) {}
  virtual void KeyPress(TKeyEventData& e) {}
  virtual void KeyUp(TKeyEventData& e) {}

  // Appends the handler to the process-wide list, which owns it from then on,
  // and binds its accessors to the shared state.
  static TVEEventHandlers& RegisterHandler(std::unique_ptr<TVEEventHandler> handler);
  // Takes the handler out of the list without freeing it: the caller owns it again.
  static std::unique_ptr<TVEEventHandler> UnregisterHandler(TVEEventHandler* handler);

  bool GetEnabled() const { return Enabled; }
  void SetEnabled(bool value) { Enabled = value; }
  bool Enabled = true;

  // The shared state; raise EVEException on a handler that was never registered.
  bool GetSharedFlag() const;
  void SetSharedFlag(bool value);
  TVEShiftState GetShiftState() const;
  void SetShiftState(TVEShiftState value);
  TVEMousePos GetMousePos() const;
  void SetMousePos(const TVEMousePos& value);

 private:
  TVEEventHandlers& Shared() const;
  TVEEventHandlers* shared_ = nullptr;
};

// Forwards every input event to an assignable callback.
class TVENotifyEventHandler : public TVEEventHandler {
 public:
  using TKeyEvent = std::function<void(TVEEventHandler& sender, TVEShiftState shift, std::uint16_t key)>;
  using TKeyPressEvent = std::function<void(TVEEventHandler& sender, const std::string& text)>;
  using TMouseButtonEvent = std::function<void(TVEEventHandler& sender, std::uint8_t button,
                                               TVEShiftState shift, std::int32_t x, std::int32_t y)>;
  using TMouseMoveEvent =
      std::function<void(TVEEventHandler& sender, TVEShiftState shift, std::int32_t x, std::int32_t y)>;
  using TMouseWheelEvent = std::function<void(TVEEventHandler& sender, TVEShiftState shift, std::int32_t x,
                                              std::int32_t y, std::int32_t delta)>;

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TMouseButtonEvent OnMouseDown;
  TMouseButtonEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;

  void MouseDown(TMouseEventData& e) override;
  void MouseUp(TMouseEventData& e) override;
  void MouseMove(TMouseEventData& e) override;
  void MouseWheel(TMouseEventData& e) override;
  // Key events carry the shared shift state.
  void KeyDown(TKeyEventData& e) override;
  void KeyPress(TKeyEventData& e) override;
  void KeyUp(TKeyEventData& e) override;
};

class TVEEventHandlers {
 public:
  static TVEEventHandlers& Instance();

  std::int32_t Count() const { return static_cast<std::int32_t>(handlers_.size()); }
  // None outside the list.
  TVEEventHandler* Item(std::int32_t index) const;
  // Frees the handler; false outside the list.
  bool Delete(std::int32_t index);
  // Deletes from the last handler to the first.
  void Clear();

  bool SharedFlag = false;
  TVEShiftState ShiftState = 0;
  TVEMousePos MousePos;

 private:
  friend class TVEEventHandler;
  std::vector<std::unique_ptr<TVEEventHandler>> handlers_;
};

}  // namespace vesk
