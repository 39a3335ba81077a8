/*
 * Holds the main-thread window, the thread that recorded it and a dispatcher in globals behind one
 * mutex. Invoke runs a call directly on that thread and passes it to the dispatcher from any other
 * thread.
 */
#include "Engine/script/QelScriptInvokation.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace vesk {

namespace {
std::mutex gLock;
std::uintptr_t gWindow = 0;
std::thread::id gWindowThread;
std::function<void(const std::function<void()>&)> gDispatcher;
}  // namespace

// The recording thread becomes the main thread, so this must be called on the thread that owns the
// window.
void TQelScriptInvokation::SetMainThreadWindow(std::uintptr_t window) {
  std::lock_guard<std::mutex> lock(gLock);
  gWindow = window;
  gWindowThread = std::this_thread::get_id();
}

std::uintptr_t TQelScriptInvokation::MainThreadWindow() {
  std::lock_guard<std::mutex> lock(gLock);
  return gWindow;
}

void TQelScriptInvokation::SetDispatcher(std::function<void(const std::function<void()>&)> dispatcher) {
  std::lock_guard<std::mutex> lock(gLock);
  gDispatcher = std::move(dispatcher);
}

// The dispatcher is copied under the lock and called after the lock is released, so a dispatcher
// that waits for the call never holds the mutex while it waits.
void TQelScriptInvokation::Invoke(const std::function<void()>& call) {
  std::function<void(const std::function<void()>&)> dispatcher;
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (gWindow == 0) throw EQelInvokeException("Window handle of main thread not assigned.");
    if (std::this_thread::get_id() != gWindowThread) {
      if (!gDispatcher) throw EQelInvokeException("No dispatcher to the main thread installed.");
      dispatcher = gDispatcher;
    }
  }
  if (dispatcher)
    dispatcher(call);
  else
    call();
}

}  // namespace vesk
