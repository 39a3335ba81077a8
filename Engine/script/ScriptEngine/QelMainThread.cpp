/*
 * Keeps one process-wide main-thread dispatcher behind a mutex and uses it to run callbacks on the
 * main thread synchronously. A caller already on the main thread runs the call directly. Any other
 * caller serialises on a second lock, posts a wrapper that runs the call and then sets a shared
 * flag, and blocks until that flag is set. Exceptions thrown by the call are swallowed on both
 * paths.
 */
#include "Engine/script/ScriptEngine/QelMainThread.h"

#include <cmath>
#include <condition_variable>
#include <mutex>

#include "Engine/script/ScriptEngine/QelBaseTypes.h"

namespace vesk {

namespace {

std::mutex gDispatcherLock;
std::shared_ptr<TQelMainThreadDispatcher> gDispatcher;
// Serialises invocations from script threads.
std::mutex gInvokeLock;

}  // namespace

void QelSetMainThreadDispatcher(std::shared_ptr<TQelMainThreadDispatcher> dispatcher) {
  std::lock_guard<std::mutex> l(gDispatcherLock);
  gDispatcher = std::move(dispatcher);
}

std::shared_ptr<TQelMainThreadDispatcher> QelMainThreadDispatcher() {
  std::lock_guard<std::mutex> l(gDispatcherLock);
  return gDispatcher;
}

void QelInvokeInMainThread(const std::function<void()>& call) {
  const std::shared_ptr<TQelMainThreadDispatcher> d = QelMainThreadDispatcher();
  if (!d) throw EQelInvokeException("Window handle of main thread not assigned.");
  if (d->IsMainThread()) {
    // Waiting for itself would never end.
    try {
      call();
    } catch (...) {
    }
    return;
  }
  // Only one script thread at a time can have a call posted and be waiting on it.
  std::lock_guard<std::mutex> serial(gInvokeLock);
  struct TDone {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
  };
  // The flag block is reference-counted, so the posted lambda keeps it alive on its own. Capturing
  // call by reference is valid because this thread waits until the lambda has run.
  auto done = std::make_shared<TDone>();
  d->Post([done, &call] {
    try {
      call();
    } catch (...) {
    }
    std::lock_guard<std::mutex> l(done->lock);
    done->done = true;
    done->cv.notify_all();
  });
  std::unique_lock<std::mutex> l(done->lock);
  done->cv.wait(l, [&] { return done->done; });
}

// Converts a delay in days into whole milliseconds, rounded to nearest: 0.5 days gives 0.5 ×
// 86,400,000 = 43,200,000 ms.
std::int64_t QelDelayToMilliseconds(double days) { return std::llround(days * 24.0 * 60.0 * 60.0 * 1000.0); }

}  // namespace vesk
