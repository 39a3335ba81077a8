#pragma once
// The script run time's main-thread window: the window through which calls
// from other threads are carried over to the thread that owns it. The render
// context records its window here each time it makes its platform context.
#include <cstdint>
#include <functional>

#include "Engine/util/VEException.h"

namespace vesk {

class EQelInvokeException : public EVEException {
 public:
  using EVEException::EVEException;
};

class TQelScriptInvokation {
 public:
  // A native window handle (an X11 window id here); 0 forgets it.
  static void SetMainThreadWindow(std::uintptr_t window);
  static std::uintptr_t MainThreadWindow();
  // How a call reaches the window's thread; the program that owns the window
  // installs it (an event posted to its loop). Empty: none installed.
  static void SetDispatcher(std::function<void(const std::function<void()>&)> dispatcher);
  // Runs call on the main thread and returns when it has run. Raises
  // EQelInvokeException without a window, or from another thread without a dispatcher.
  static void Invoke(const std::function<void()>& call);
};

}  // namespace vesk
