/*
 * Keeps the main-thread window and a program dispatcher behind one mutex, and whenever either
 * changes it reinstalls the dispatcher that QelInvokeInMainThread uses. The choice runs in a fixed
 * order: no window means no dispatcher, a window plus a program dispatcher installs that
 * dispatcher, and a window alone installs one that recognises only the installing thread and
 * refuses to post.
 */
#include "Engine/qel/QelScriptInvokation.h"

#include <thread>

namespace vesk {

namespace {

// Guards both gWindow and gProgramDispatcher; InstallLocked expects the caller to hold it.
std::mutex gLock;
std::uintptr_t gWindow = 0;
std::shared_ptr<TQelMainThreadDispatcher> gProgramDispatcher;

// Without a program dispatcher the window's thread can still invoke itself.
class TSameThreadOnly : public TQelMainThreadDispatcher {
 public:
  bool IsMainThread() const override { return std::this_thread::get_id() == thread_; }
  void Post(std::function<void()>) override { Refuse(); }
  TTimer PostDelayed(std::int64_t, std::function<void()>) override { Refuse(); }
  void CancelDelayed(TTimer) override {}

 private:
  [[noreturn]] static void Refuse() { throw EQelInvokeException("No dispatcher to the main thread installed."); }
  // Captured at construction, which is inside InstallLocked, so the thread that set the window
  // counts as the main thread.
  std::thread::id thread_ = std::this_thread::get_id();
};

void InstallLocked() {
  if (gWindow == 0)
    QelSetMainThreadDispatcher(nullptr);
  else if (gProgramDispatcher)
    QelSetMainThreadDispatcher(gProgramDispatcher);
  else
    QelSetMainThreadDispatcher(std::make_shared<TSameThreadOnly>());
}

}  // namespace

void TQelScriptInvokation::SetMainThreadWindow(std::uintptr_t window) {
  std::lock_guard<std::mutex> lock(gLock);
  gWindow = window;
  InstallLocked();
}

std::uintptr_t TQelScriptInvokation::MainThreadWindow() {
  std::lock_guard<std::mutex> lock(gLock);
  return gWindow;
}

void TQelScriptInvokation::SetDispatcher(std::shared_ptr<TQelMainThreadDispatcher> dispatcher) {
  std::lock_guard<std::mutex> lock(gLock);
  gProgramDispatcher = std::move(dispatcher);
  // With no window the dispatcher is only stored, and it takes effect on the next
  // SetMainThreadWindow with a nonzero window.
  if (gWindow != 0) InstallLocked();
}

void TQelScriptInvokation::Invoke(const std::function<void()>& call) { QelInvokeInMainThread(call); }

}  // namespace vesk
