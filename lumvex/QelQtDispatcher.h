#pragma once
// The script machine's way to Lumvex's main thread: calls posted to the Qt
// event loop of the thread that created the dispatcher. Lumvex gives it to the
// render context (TQelScriptInvokation::SetDispatcher) before the preview
// makes its platform context.
#include <memory>
#include <mutex>
#include <set>

#include "Engine/qel/QelMainThread.h"

class QObject;

namespace lumvex {

class TQelQtDispatcher : public vesk::TQelMainThreadDispatcher {
 public:
  // On the main thread, with the application object alive.
  TQelQtDispatcher();
  ~TQelQtDispatcher() override;

  bool IsMainThread() const override;
  void Post(std::function<void()> call) override;
  TTimer PostDelayed(std::int64_t intervalMs, std::function<void()> call) override;
  void CancelDelayed(TTimer timer) override;

 private:
  struct TTimers {
    std::mutex Lock;
    TTimer Next = 1;
    std::set<TTimer> Live;
  };
  std::unique_ptr<QObject> target_;
  std::shared_ptr<TTimers> timers_ = std::make_shared<TTimers>();
};

}  // namespace lumvex
