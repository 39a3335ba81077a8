#pragma once
// A main thread that a test pumps by hand, with a clock it advances: posted
// calls run only when the test says so, timers only when their time comes.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Engine/qel/QelMainThread.h"

namespace vesk::test {

class TManualLoop : public TQelMainThreadDispatcher {
 public:
  bool IsMainThread() const override { return std::this_thread::get_id() == main_; }
  void Post(std::function<void()> call) override {
    std::lock_guard<std::mutex> l(lock_);
    queue_.push_back(std::move(call));
    posted_.notify_all();
  }
  TTimer PostDelayed(std::int64_t intervalMs, std::function<void()> call) override {
    std::lock_guard<std::mutex> l(lock_);
    const TTimer id = nextTimer_++;
    timers_[id] = {now_ + intervalMs, std::move(call)};
    return id;
  }
  void CancelDelayed(TTimer timer) override {
    std::lock_guard<std::mutex> l(lock_);
    timers_.erase(timer);
  }
  // Runs posted calls until n have run.
  void Pump(int n) {
    for (int i = 0; i < n; ++i) {
      std::function<void()> call;
      {
        std::unique_lock<std::mutex> l(lock_);
        posted_.wait(l, [&] { return !queue_.empty(); });
        call = std::move(queue_.front());
        queue_.pop_front();
      }
      call();
    }
  }
  // Fires the timers that are due.
  void Advance(std::int64_t ms) {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard<std::mutex> l(lock_);
      now_ += ms;
      for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->second.first <= now_) {
          due.push_back(std::move(it->second.second));
          it = timers_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& f : due) f();
  }
  std::size_t Timers() {
    std::lock_guard<std::mutex> l(lock_);
    return timers_.size();
  }

 private:
  std::thread::id main_ = std::this_thread::get_id();
  std::mutex lock_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
  std::int64_t now_ = 0;
  TTimer nextTimer_ = 1;
  std::map<TTimer, std::pair<std::int64_t, std::function<void()>>> timers_;
};

}  // namespace vesk::test
