#pragma once
// Main-thread invocation of script code. The static part records the
// main-thread window: the render context records its window each time it makes
// its platform context, and with it installs the dispatcher its program gave
// (SetDispatcher) in the script machine. An instance hands one run time's
// invocation objects to the main thread, at once or after a delay.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Engine/qel/QelBaseTypes.h"
#include "Engine/qel/QelMainThread.h"

namespace vesk {

class TQelScriptInvokation {
 public:
  // A native window handle (an X11 window id here); 0 forgets it and
  // uninstalls the dispatcher.
  static void SetMainThreadWindow(std::uintptr_t window);
  static std::uintptr_t MainThreadWindow();
  // The program's dispatcher, installed with the window. Without one, only
  // the window's own thread can invoke.
  static void SetDispatcher(std::shared_ptr<TQelMainThreadDispatcher> dispatcher);
  // Runs call on the main thread and returns when it has run.
  static void Invoke(const std::function<void()>& call);

  // invoke runs an invocation object's Invoke method; release frees the
  // object (the manager owns invocations handed to it).
  using TObjectCall = std::function<void(std::uint32_t invocation)>;
  TQelScriptInvokation(TObjectCall invoke, TObjectCall release);
  ~TQelScriptInvokation();
  TQelScriptInvokation(const TQelScriptInvokation&) = delete;
  TQelScriptInvokation& operator=(const TQelScriptInvokation&) = delete;

  // Raises before taking the lock when there is no dispatcher.
  void InvokeInMainThread(std::uint32_t invocation);
  void InvokeAfterDelay(std::uint32_t invocation, double delayDays);
  // The pending invocation is dropped, not freed.
  void CancelDelayedInvoke(std::uint32_t invocation);
  std::size_t PendingCount();

 private:
  struct TDelayed {
    std::uint32_t Invocation;
    std::uint64_t Id;
    TQelMainThreadDispatcher::TTimer Timer;
  };
  struct TShared {
    std::mutex ListLock;
    std::vector<TDelayed> Pending;
    std::uint64_t NextId = 1;
    TObjectCall Invoke;
    TObjectCall Release;
  };
  static void Fire(const std::weak_ptr<TShared>& shared, std::uint64_t id);

  // Recursive: an invocation that the main thread runs directly may invoke again.
  std::recursive_mutex lock_;
  std::shared_ptr<TShared> shared_;
  std::shared_ptr<TQelMainThreadDispatcher> timers_;  // where the pending timers run
};

}  // namespace vesk
