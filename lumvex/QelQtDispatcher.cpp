/*
 * Gets calls onto the thread that created the dispatcher by queuing them on a QObject owned by
 * that thread. Delayed calls are one-shot Qt timers, and their ids sit in a mutex-guarded set
 * shared with each pending timer. Cancelling only removes the id, and a timer that fires runs its
 * call only if its id is still there.
 */
#include "QelQtDispatcher.h"

#include <algorithm>
#include <cstdint>

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

namespace lumvex {

TQelQtDispatcher::TQelQtDispatcher() : target_(std::make_unique<QObject>()) {}

TQelQtDispatcher::~TQelQtDispatcher() = default;

bool TQelQtDispatcher::IsMainThread() const { return QThread::currentThread() == target_->thread(); }

void TQelQtDispatcher::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(target_.get(), std::move(call), Qt::QueuedConnection);
}

TQelQtDispatcher::TTimer TQelQtDispatcher::PostDelayed(std::int64_t intervalMs, std::function<void()> call) {
  TTimer id;
  {
    std::lock_guard<std::mutex> l(timers_->Lock);
    id = timers_->Next++;
    timers_->Live.insert(id);
  }
  // The timer belongs to the main thread's loop, whichever thread asks.
  std::weak_ptr<TTimers> weak = timers_;
  QObject* target = target_.get();
  // Qt timers take an int, so the delay is clamped: -5 becomes 0, and anything above INT32_MAX
  // becomes INT32_MAX.
  const int ms = static_cast<int>(std::clamp<std::int64_t>(intervalMs, 0, INT32_MAX));
  Post([weak, id, ms, target, call = std::move(call)]() mutable {
    QTimer::singleShot(ms, target, [weak, id, call = std::move(call)] {
      // Once the dispatcher and its timer set are gone, the lock fails and the call is dropped.
      const std::shared_ptr<TTimers> timers = weak.lock();
      if (!timers) return;
      {
        std::lock_guard<std::mutex> l(timers->Lock);
        // Erasing here also means a call runs at most once, even if CancelDelayed comes later.
        if (timers->Live.erase(id) == 0) return;  // cancelled
      }
      call();
    });
  });
  return id;
}

void TQelQtDispatcher::CancelDelayed(TTimer timer) {
  std::lock_guard<std::mutex> l(timers_->Lock);
  timers_->Live.erase(timer);
}

}  // namespace lumvex
