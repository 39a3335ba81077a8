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

struct TVEMouseEventRecord {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::uint8_t Button = 0;
  TVEShiftState Shift = 0;
  std::int32_t WheelDelta = 0;
};

struct TVEKeyEventRecord {
  std::uint16_t Key = 0;
};

struct TVEKeyPressEventRecord {
  char16_t Char = 0;
};

struct TVEMousePos {
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

class TVEEventHandlers;

class TVEEventHandler {
 public:
  TVEEventHandler() = default;
  virtual ~TVEEventHandler() = default;
  TVEEventHandler(const TVEEventHandler&) = delete;
  TVEEventHandler& operator=(const TVEEventHandler&) = delete;

  virtual void MouseDown(const TVEMouseEventRecord& e) {}
  virtual void MouseUp(const TVEMouseEventRecord& e) {}
  virtual void MouseMove(const TVEMouseEventRecord& e) {}
  virtual void MouseWheel(const TVEMouseEventRecord& e) {}
  virtual void KeyDown(const TVEKeyEventRecord& e) {}
  virtual void KeyPress(const TVEKeyPressEventRecord& e) {}
  virtual void KeyUp(const TVEKeyEventRecord& e) {}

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

  void MouseDown(const TVEMouseEventRecord& e) override;
  void MouseUp(const TVEMouseEventRecord& e) override;
  void MouseMove(const TVEMouseEventRecord& e) override;
  void MouseWheel(const TVEMouseEventRecord& e) override;
  // Key events carry the shared shift state.
  void KeyDown(const TVEKeyEventRecord& e) override;
  void KeyPress(const TVEKeyPressEventRecord& e) override;
  void KeyUp(const TVEKeyEventRecord& e) override;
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
