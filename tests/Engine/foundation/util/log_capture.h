#pragma once
// Lines of the process-wide logger pool as "level|category|message", for tests
// of code that logs through VEEventLog().
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/foundation/util/VELogger.h"

namespace vesk::testing {

// The sink sits in the pool from the first Get() of a test to the end of that
// test, so later tests of the program find the pool as the program made it.
class CapturedLog {
 public:
  static CapturedLog& Get() {
    static CapturedLog instance;
    // The pool is reached outside our lock: it holds its own while a line is
    // written, and the sink then takes ours.
    TVELoggerPool& pool = VEEventLog();
    std::unique_ptr<Sink> sink;
    {
      std::lock_guard guard(instance.lock_);
      if (instance.sink_) return instance;
      sink = std::make_unique<Sink>(instance);
      instance.sink_ = sink.get();
      if (!instance.listening_) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new Remover(instance));
        instance.listening_ = true;
      }
    }
    pool.AddLogger(std::move(sink));
    return instance;
  }
  std::vector<std::string> Take() {
    std::lock_guard guard(lock_);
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
    explicit Sink(CapturedLog& log) : log_(log) { Format = &format_; }
    void Write(int, const std::string& line) override {
      std::lock_guard guard(log_.lock_);
      log_.lines_.push_back(line);
    }
    CapturedLog& log_;
    CapturedLog::Format format_;
  };
  struct Remover : ::testing::EmptyTestEventListener {
    explicit Remover(CapturedLog& log) : log_(log) {}
    void OnTestEnd(const ::testing::TestInfo&) override {
      TVELogger* sink = nullptr;
      {
        std::lock_guard guard(log_.lock_);
        sink = std::exchange(log_.sink_, nullptr);
        log_.lines_.clear();
      }
      // Outside the lock: a line being written holds the pool's lock and waits for ours.
      if (sink) static_cast<TVELoggerPoolMngr&>(VEEventLog()).RemoveLogger(sink);
    }
    CapturedLog& log_;
  };
  std::mutex lock_;
  std::vector<std::string> lines_;
  TVELogger* sink_ = nullptr;
  bool listening_ = false;
};

}  // namespace vesk::testing
