// The instance part of TQelScriptInvokation: one run time's invocations.
#include <algorithm>

#include "Engine/qel/QelScriptInvokation.h"

namespace vesk {

// shared_ holds Invoke, Release and the pending delayed list; timer callbacks see it only through
// weak pointers, so a timer firing after this manager is gone finds nothing.
TQelScriptInvokation::TQelScriptInvokation(TObjectCall invoke, TObjectCall release)
    : shared_(std::make_shared<TShared>()) {
  shared_->Invoke = std::move(invoke);
  shared_->Release = std::move(release);
}

// Pending entries are taken out under the lock and their timers cancelled outside it; Release is
// not called for them.
TQelScriptInvokation::~TQelScriptInvokation() {
  std::vector<TDelayed> pending;
  {
    std::lock_guard<std::mutex> l(shared_->ListLock);
    pending.swap(shared_->Pending);
  }
  // timers_ is set only by InvokeAfterDelay, so without a delayed call there is nothing to cancel.
  if (timers_)
    for (const TDelayed& d : pending) timers_->CancelDelayed(d.Timer);
}

void TQelScriptInvokation::InvokeInMainThread(std::uint32_t invocation) {
  if (!QelMainThreadDispatcher()) throw EQelInvokeException("Window handle of main thread not assigned.");
  std::lock_guard<std::recursive_mutex> l(lock_);
  const std::shared_ptr<TShared> shared = shared_;
  // The local copy of shared keeps Invoke and Release alive through the wait. Release follows once
  // the call has run; an exception thrown by QelInvokeInMainThread skips it.
  QelInvokeInMainThread([&] { shared->Invoke(invocation); });
  shared->Release(invocation);
}

void TQelScriptInvokation::InvokeAfterDelay(std::uint32_t invocation, double delayDays) {
  std::shared_ptr<TQelMainThreadDispatcher> d = QelMainThreadDispatcher();
  if (!d) throw EQelInvokeException("Window handle of main thread not assigned.");
  // Negative delays run at once; half a second given as 0.5/86400 days becomes 500 ms.
  const std::int64_t interval = std::max<std::int64_t>(0, QelDelayToMilliseconds(delayDays));
  std::lock_guard<std::mutex> l(shared_->ListLock);
  // The id, not the invocation, identifies the entry, since one invocation may be delayed several
  // times.
  const std::uint64_t id = shared_->NextId++;
  std::weak_ptr<TShared> weak = shared_;
  const auto timer = d->PostDelayed(interval, [weak, id] { Fire(weak, id); });
  timers_ = std::move(d);
  shared_->Pending.push_back({invocation, id, timer});
}

// The lock is dropped while Invoke runs, so the invocation may itself call CancelDelayed. Its
// exceptions are swallowed, and Release runs only if the entry was still pending afterwards.
void TQelScriptInvokation::Fire(const std::weak_ptr<TShared>& weak, std::uint64_t id) {
  const std::shared_ptr<TShared> shared = weak.lock();
  if (!shared) return;  // the manager is gone
  std::uint32_t invocation = 0;
  {
    std::lock_guard<std::mutex> l(shared->ListLock);
    auto it = std::find_if(shared->Pending.begin(), shared->Pending.end(), [&](const TDelayed& d) { return d.Id == id; });
    if (it == shared->Pending.end()) return;  // cancelled
    invocation = it->Invocation;
  }
  try {
    shared->Invoke(invocation);
  } catch (...) {
  }
  // Still pending (not cancelled by the invocation itself): the manager frees it.
  bool pending = false;
  {
    std::lock_guard<std::mutex> l(shared->ListLock);
    auto it = std::find_if(shared->Pending.begin(), shared->Pending.end(), [&](const TDelayed& d) { return d.Id == id; });
    if (it != shared->Pending.end()) {
      shared->Pending.erase(it);
      pending = true;
    }
  }
  if (pending) {
    try {
      shared->Release(invocation);
    } catch (...) {
    }
  }
}

void TQelScriptInvokation::CancelDelayedInvoke(std::uint32_t invocation) {
  std::lock_guard<std::mutex> l(shared_->ListLock);
  auto& p = shared_->Pending;
  // Searches from the newest entry and cancels only the last delay of this invocation; Release is
  // not called for it.
  for (auto it = p.rbegin(); it != p.rend(); ++it) {
    if (it->Invocation != invocation) continue;
    if (timers_) timers_->CancelDelayed(it->Timer);
    // std::next(it).base() is the forward iterator of the element it points at.
    p.erase(std::next(it).base());
    return;
  }
}

std::size_t TQelScriptInvokation::PendingCount() {
  std::lock_guard<std::mutex> l(shared_->ListLock);
  return shared_->Pending.size();
}

}  // namespace vesk
