/*
 * Registers input handlers in one process-wide list that owns them and binds each handler's
 * accessors to the input state that list holds. The notify handler turns each virtual event into a
 * call of its matching callback. RegisterHandler must come before any shared-state accessor,
 * because only it gives the handler its pointer to the list. Delete and Clear free handlers
 * outright, while UnregisterHandler hands them back to the caller.
 */
#include "Engine/foundation/events/VEEventHandler.h"

#include <algorithm>

#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

TVEEventHandler::~TVEEventHandler() { VEForgetHostObject(this); }

// --- TVEEventHandler -------------------------------------------------------------------------

TVEEventHandlers& TVEEventHandler::RegisterHandler(std::unique_ptr<TVEEventHandler> handler) {
  TVEEventHandlers& list = TVEEventHandlers::Instance();
  // A null handler adds nothing, yet the caller still gets the list back.
  if (handler) {
    handler->shared_ = &list;
    list.handlers_.push_back(std::move(handler));
  }
  return list;
}

std::unique_ptr<TVEEventHandler> TVEEventHandler::UnregisterHandler(TVEEventHandler* handler) {
  auto& handlers = TVEEventHandlers::Instance().handlers_;
  // Matches by address only; a handler not in the list yields null and leaves the list unchanged.
  auto it = std::find_if(handlers.begin(), handlers.end(), [&](const auto& h) { return h.get() == handler; });
  if (it == handlers.end()) return nullptr;
  // Moving the handler out before erasing keeps it alive after its slot is gone, so ownership
  // passes to the caller intact.
  std::unique_ptr<TVEEventHandler> owned = std::move(*it);
  handlers.erase(it);
  return owned;
}

TVEEventHandlers& TVEEventHandler::Shared() const {
  // Only RegisterHandler sets this pointer, so a handler that was never registered raises here
  // instead of reading or writing any state.
  if (!shared_) throw EVEException("The event handler is not registered");
  return *shared_;
}

bool TVEEventHandler::GetSharedFlag() const { return Shared().SharedFlag; }
void TVEEventHandler::SetSharedFlag(bool value) { Shared().SharedFlag = value; }
TVEShiftState TVEEventHandler::GetShiftState() const { return Shared().ShiftState; }
void TVEEventHandler::SetShiftState(TVEShiftState value) { Shared().ShiftState = value; }
TVEMousePos TVEEventHandler::GetMousePos() const { return Shared().MousePos; }
void TVEEventHandler::SetMousePos(const TVEMousePos& value) { Shared().MousePos = value; }

// --- TVENotifyEventHandler -------------------------------------------------------------------

void TVENotifyEventHandler::KeyDown(TKeyEventData& e) {
  if (OnKeyDown) OnKeyDown(*this, GetShiftState(), e.Key);
}

void TVENotifyEventHandler::KeyUp(TKeyEventData& e) {
  if (OnKeyUp) OnKeyUp(*this, GetShiftState(), e.Key);
}

void TVENotifyEventHandler::KeyPress(TKeyEventData& e) {
  // The single UTF-16 unit in Char becomes a one-character UTF-8 string for the callback.
  if (OnKeyPress) OnKeyPress(*this, EncodeUTF8(std::u16string(1, e.Char)));
}

void TVENotifyEventHandler::MouseDown(TMouseEventData& e) {
  if (OnMouseDown) OnMouseDown(*this, e.Button, e.Shift, e.X, e.Y);
}

void TVENotifyEventHandler::MouseUp(TMouseEventData& e) {
  if (OnMouseUp) OnMouseUp(*this, e.Button, e.Shift, e.X, e.Y);
}

void TVENotifyEventHandler::MouseMove(TMouseEventData& e) {
  if (OnMouseMove) OnMouseMove(*this, e.Shift, e.X, e.Y);
}

void TVENotifyEventHandler::MouseWheel(TMouseEventData& e) {
  if (OnMouseWheel) OnMouseWheel(*this, e.Shift, e.X, e.Y, e.WheelDelta);
}

// --- TVEEventHandlers ------------------------------------------------------------------------

TVEEventHandlers& TVEEventHandlers::Instance() {
  static TVEEventHandlers instance;
  return instance;
}

TVEEventHandler* TVEEventHandlers::Item(std::int32_t index) const {
  return index >= 0 && index < Count() ? handlers_[index].get() : nullptr;
}

bool TVEEventHandlers::Delete(std::int32_t index) {
  if (index < 0 || index >= Count()) return false;
  // The handler is moved into a local first, so its destructor runs only when that local leaves
  // scope, after the vector no longer holds it.
  std::unique_ptr<TVEEventHandler> gone = std::move(handlers_[index]);
  handlers_.erase(handlers_.begin() + index);
  return true;
}

void TVEEventHandlers::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

}  // namespace vesk
