/*
 * Keeps one capture for the whole process. The first Get registers a sink with the engine's logger
 * pool. The sink formats each line with its own format and appends it under the shared mutex. Take
 * hands back everything gathered so far and empties the store.
 */
#pragma once
// Lines of the process-wide logger pool as "level|category|message", for tests
// of code that logs through VEEventLog().
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/util/VELogger.h"

namespace vesk::testing {

class CapturedLog {
 public:
  static CapturedLog& Get() {
    // The lambda runs only once, so the sink joins the pool a single time however often Get is
    // called.
    static CapturedLog* log = [] {
      static CapturedLog instance;
      VEEventLog().AddLogger(std::make_unique<Sink>(instance));
      return &instance;
    }();
    return *log;
  }
  std::vector<std::string> Take() {
    std::lock_guard guard(lock_);
    // std::exchange swaps in an empty vector, so each captured line comes back from exactly one
    // Take.
    return std::exchange(lines_, {});
  }

 private:
  struct Format : TVELoggerFormat {
    std::string FormatLine(const TVELogContext&, std::string_view category, std::string_view message,
                           int level) const override {
      return std::to_string(level) + "|" + std::string(category) + "|" + std::string(message);
    }
  };
  struct Sink : TVELogger {
    // The sink points its Format at its own member, so every line it writes has the
    // level|category|message shape.
    explicit Sink(CapturedLog& log) : log_(log) { Format = &format_; }
    void Write(int, const std::string& line) override {
      std::lock_guard guard(log_.lock_);
      log_.lines_.push_back(line);
    }
    CapturedLog& log_;
    CapturedLog::Format format_;
  };
  std::mutex lock_;
  std::vector<std::string> lines_;
};

}  // namespace vesk::testing
