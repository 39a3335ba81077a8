/*
 * Builds the script locks on standard mutexes and condition variables. Each lock keeps its owning
 * thread id and a recursion count under its own mutex. Every blocking wait goes through WaitUntil,
 * so that a stop request on the calling thread's token ends it with EQelThreadTerminate. Monitors
 * also keep a queue of waiters whose Pulsed flags Pulse and PulseAll set. The table hands out
 * monitors by key as shared pointers, so an entry that has been dropped stays alive for threads
 * still using it. The interlocked functions apply std::atomic_ref to plain 32-bit locations.
 */
#include "Engine/qel/QelMonitor.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>

#include "Engine/qel/QelThreadErrors.h"

namespace vesk {

namespace {

// A default-constructed thread id means no owner; no running thread has it.
const std::thread::id kNobody{};

// Each OS thread has its own token; a default token never requests stop, so on a thread that never
// set one, waits end only by their predicate or their timeout.
thread_local std::stop_token tStop;

template <class Pred>
bool WaitUntil(std::condition_variable_any& cv, std::unique_lock<std::mutex>& l, std::int32_t timeoutMs, Pred pred) {
  // A negative timeout waits without limit. The predicate is tested before any sleep, so a 0
  // timeout tests it once, and false means it still failed at the deadline.
  const bool done = timeoutMs < 0 ? cv.wait(l, tStop, pred)
                                  : cv.wait_for(l, tStop, std::chrono::milliseconds(timeoutMs), pred);
  // A false result with stop requested is a stop rather than a timeout, and it throws.
  if (!done && tStop.stop_requested()) throw EQelThreadTerminate();
  return done;
}

}  // namespace

void QelSetWaitStopToken(std::stop_token token) { tStop = std::move(token); }
std::stop_token QelWaitStopToken() { return tStop; }

// Monitor ----------------------------------------------------------------------

void TQelMonitor::CheckOwner() const {
  if (owner_ != std::this_thread::get_id()) throw EQelMonitorNotLocked();
}

bool TQelMonitor::OwnedByCaller() {
  std::lock_guard<std::mutex> l(lock_);
  return owner_ == std::this_thread::get_id();
}

bool TQelMonitor::TryEnter() { return Enter(0); }

bool TQelMonitor::Enter(std::int32_t timeoutMs) {
  std::unique_lock<std::mutex> l(lock_);
  const auto me = std::this_thread::get_id();
  // The owner entering again only counts up, whatever the timeout.
  if (owner_ == me) {
    ++recursion_;
    return true;
  }
  if (!WaitUntil(freed_, l, timeoutMs, [&] { return owner_ == kNobody; })) return false;
  // An owner starts at recursion 1, so the matching Exit brings the count to 0 and frees the lock.
  owner_ = me;
  recursion_ = 1;
  return true;
}

void TQelMonitor::Exit() {
  std::lock_guard<std::mutex> l(lock_);
  CheckOwner();
  if (--recursion_ > 0) return;
  owner_ = kNobody;
  // Only one thread waiting to enter is woken.
  freed_.notify_one();
}

bool TQelMonitor::Wait(std::int32_t timeoutMs) {
  std::unique_lock<std::mutex> l(lock_);
  CheckOwner();
  // The waiter lives on this thread's stack and is in waiters_ only while this call runs; Pulse,
  // PulseAll or the removals below take it out.
  TWaiter self;
  waiters_.push_back(&self);
  // The lock is given up completely, however deep the recursion, and the saved count is restored
  // on re-entry; one thread waiting to enter is woken.
  const std::int32_t saved = recursion_;
  owner_ = kNobody;
  recursion_ = 0;
  freed_.notify_one();
  bool pulsed;
  try {
    pulsed = WaitUntil(pulsed_, l, timeoutMs, [&] { return self.Pulsed; });
  } catch (...) {
    waiters_.remove(&self);  // stopped: leaves without the monitor
    throw;
  }
  // After a timeout the waiter is still queued; removing it keeps a later Pulse from going to a
  // thread that has stopped waiting.
  if (!pulsed) waiters_.remove(&self);
  // Back in with no time limit, as many times as before.
  WaitUntil(freed_, l, kQelInfinite, [&] { return owner_ == kNobody; });
  owner_ = std::this_thread::get_id();
  recursion_ = saved;
  return pulsed;
}

void TQelMonitor::Pulse() {
  std::lock_guard<std::mutex> l(lock_);
  CheckOwner();
  if (waiters_.empty()) return;
  // The oldest waiter is pulsed. notify_all is used because every waiter sleeps on pulsed_ and
  // only the one whose flag is set may leave.
  waiters_.front()->Pulsed = true;
  waiters_.pop_front();
  pulsed_.notify_all();
}

void TQelMonitor::PulseAll() {
  std::lock_guard<std::mutex> l(lock_);
  CheckOwner();
  for (TWaiter* w : waiters_) w->Pulsed = true;
  waiters_.clear();
  pulsed_.notify_all();
}

// Table ------------------------------------------------------------------------

std::shared_ptr<TQelMonitor> TQelThreadMonitor::GetMonitor(std::uintptr_t key) {
  std::lock_guard<std::mutex> l(tableLock_);
  // operator[] inserts an empty pointer for a new key, and that pointer is then filled.
  std::shared_ptr<TQelMonitor>& m = table_[key];
  if (!m) m = std::make_shared<TQelMonitor>();
  return m;
}

void TQelThreadMonitor::Drop(std::uintptr_t key) {
  std::lock_guard<std::mutex> l(tableLock_);
  table_.erase(key);
}

void TQelThreadMonitor::ClearTable() {
  std::lock_guard<std::mutex> l(tableLock_);
  table_.clear();
}

std::size_t TQelThreadMonitor::Count() {
  std::lock_guard<std::mutex> l(tableLock_);
  return table_.size();
}

// Recursive lock -----------------------------------------------------------------

void TQelRecursiveLock::Acquire() {
  std::unique_lock<std::mutex> l(guard_);
  const auto me = std::this_thread::get_id();
  if (owner_ == me) {
    ++recursion_;
    return;
  }
  WaitUntil(freed_, l, kQelInfinite, [&] { return owner_ == kNobody; });
  owner_ = me;
  // Here recursion_ counts the extra takes: the first take sets 0, and Release frees the lock when
  // it finds 0.
  recursion_ = 0;
}

bool TQelRecursiveLock::TryAcquire() {
  std::lock_guard<std::mutex> l(guard_);
  const auto me = std::this_thread::get_id();
  if (owner_ == me) {
    ++recursion_;
    return true;
  }
  if (owner_ != kNobody) return false;
  owner_ = me;
  recursion_ = 0;
  return true;
}

void TQelRecursiveLock::Release() {
  std::lock_guard<std::mutex> l(guard_);
  if (owner_ != std::this_thread::get_id()) throw EQelMonitorNotLocked();
  if (recursion_ > 0) {
    --recursion_;
    return;
  }
  owner_ = kNobody;
  freed_.notify_one();
}

// Event --------------------------------------------------------------------------

TQelEvent::TWaitResult TQelEvent::WaitFor(std::int32_t timeoutMs) {
  std::unique_lock<std::mutex> l(lock_);
  if (!WaitUntil(changed_, l, timeoutMs, [&] { return set_; })) return wrTimeout;
  // An auto-reset event is used up by the one waiter that sees it set.
  if (!manual_) set_ = false;
  return wrSignaled;
}

void TQelEvent::SetEvent() {
  std::lock_guard<std::mutex> l(lock_);
  set_ = true;
  // Manual events wake every waiter; auto events wake one, since only one can use up the signal.
  if (manual_)
    changed_.notify_all();
  else
    changed_.notify_one();
}

void TQelEvent::ResetEvent() {
  std::lock_guard<std::mutex> l(lock_);
  set_ = false;
}

// Interlocked --------------------------------------------------------------------

std::uint32_t QelInterlockedExchange(std::uint32_t* location, std::uint32_t value) {
  return std::atomic_ref<std::uint32_t>(*location).exchange(value);
}

std::uint32_t QelInterlockedCompareExchange(std::uint32_t* location, std::uint32_t value, std::uint32_t comparand) {
  // On failure compare_exchange_strong writes the current value into comparand; on success
  // comparand already equals it.
  std::atomic_ref<std::uint32_t>(*location).compare_exchange_strong(comparand, value);
  return comparand;  // the previous value either way
}

float QelInterlockedExchange(float* location, float value) {
  return std::atomic_ref<float>(*location).exchange(value);
}

float QelInterlockedCompareExchange(float* location, float value, float comparand) {
  // Compared as bits, as the 32-bit location holds them.
  std::uint32_t* word = reinterpret_cast<std::uint32_t*>(location);
  const std::uint32_t old = QelInterlockedCompareExchange(word, std::bit_cast<std::uint32_t>(value),
                                                          std::bit_cast<std::uint32_t>(comparand));
  return std::bit_cast<float>(old);
}

std::int32_t QelInterlockedIncrement(std::int32_t* location) {
  // Wraps at the ends like the atomic itself.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::atomic_ref<std::int32_t>(*location).fetch_add(1)) + 1u);
}

std::int32_t QelInterlockedDecrement(std::int32_t* location) {
  // The new value is computed in unsigned arithmetic, so decrementing INT32_MIN gives INT32_MAX,
  // as the atomic's own wrap does.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::atomic_ref<std::int32_t>(*location).fetch_sub(1)) - 1u);
}

std::int32_t QelInterlockedExchangeAdd(std::int32_t* location, std::int32_t value) {
  // Returns the value the location held before the addition.
  return std::atomic_ref<std::int32_t>(*location).fetch_add(value);
}

}  // namespace vesk
