#pragma once
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace brelvan_test {

// Runs a nested event loop (as a modal window would) until Done answers true
// or Limit has passed; returns Done's last answer.
inline bool PumpUntil(const std::function<bool()>& Done,
                      std::chrono::milliseconds Limit = std::chrono::seconds(20)) {
  if (Done()) return true;
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  QEventLoop loop;
  QTimer tick;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (Done() || std::chrono::steady_clock::now() >= deadline) loop.quit();
  });
  tick.start();
  loop.exec();
  return Done();
}

}  // namespace brelvan_test
