#include "Engine/qel/QelMainThread.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <condition_variable>
#include <mutex>

#include "Engine/qel/QelBaseTypes.h"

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

bool QelIsMainThread() {
  const std::shared_ptr<TQelMainThreadDispatcher> d = QelMainThreadDispatcher();
  return d && d->IsMainThread();
}

namespace {

// Invocations posted to the main thread and not yet taken up. The main thread
// takes them from its event loop, or, while it joins a script thread, from
// here: a thread that waits for it would otherwise never end.
struct TPending {
  const std::function<void()>* Call;
  bool Taken = false;
  bool Done = false;
};
std::mutex gPendingLock;
std::condition_variable gPendingChanged;
std::deque<std::shared_ptr<TPending>> gPending;

void RunPending(const std::shared_ptr<TPending>& p) {
  {
    std::lock_guard<std::mutex> l(gPendingLock);
    if (p->Taken) return;  // run already, while the main thread waited
    p->Taken = true;
    gPending.erase(std::remove(gPending.begin(), gPending.end(), p), gPending.end());
  }
  try {
    (*p->Call)();
  } catch (...) {
  }
  {
    std::lock_guard<std::mutex> l(gPendingLock);
    p->Done = true;
  }
  gPendingChanged.notify_all();
}

}  // namespace

void QelWaitRunningInvocations(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> l(gPendingLock);
  while (!done()) {
    if (gPending.empty()) {
      gPendingChanged.wait(l);
      continue;
    }
    std::shared_ptr<TPending> p = gPending.front();
    gPending.pop_front();
    l.unlock();
    RunPending(p);
    l.lock();
  }
}

void QelWakeInvocationWaiters() {
  { std::lock_guard<std::mutex> l(gPendingLock); }
  gPendingChanged.notify_all();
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
  std::lock_guard<std::mutex> serial(gInvokeLock);
  auto pending = std::make_shared<TPending>();
  pending->Call = &call;
  {
    std::lock_guard<std::mutex> l(gPendingLock);
    gPending.push_back(pending);
  }
  gPendingChanged.notify_all();
  try {
    d->Post([pending] { RunPending(pending); });
  } catch (...) {
    std::lock_guard<std::mutex> l(gPendingLock);
    if (!pending->Taken) {
      pending->Taken = true;
      gPending.erase(std::remove(gPending.begin(), gPending.end(), pending), gPending.end());
      throw;
    }
    // A joining main thread took it up already: wait for it below.
  }
  std::unique_lock<std::mutex> l(gPendingLock);
  gPendingChanged.wait(l, [&] { return pending->Done; });
}

std::int64_t QelDelayToMilliseconds(double days) { return std::llround(days * 24.0 * 60.0 * 60.0 * 1000.0); }

}  // namespace vesk
