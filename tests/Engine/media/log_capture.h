#pragma once
// Collects the lines the engine logs while a test runs.
#include <memory>
#include <string>
#include <vector>

#include "Engine/util/VELogger.h"

namespace vesk::test {

class LogCapture {
 public:
  LogCapture() {
    static TLines* sink = [] {
      auto* lines = new TLines;
      auto& pool = static_cast<TVELoggerPoolMngr&>(VEEventLog());
      auto logger = std::make_unique<TSink>(lines);
      pool.AddLogger(std::move(logger));
      return lines;
    }();
    lines_ = sink;
    lines_->clear();
  }
  ~LogCapture() { lines_->clear(); }

  // Lines at `level`, as "category: message".
  std::vector<std::string> At(int level) const {
    std::vector<std::string> out;
    for (const auto& [l, text] : *lines_)
      if (l == level) out.push_back(text);
    return out;
  }
  bool Contains(int level, const std::string& part) const {
    for (const std::string& line : At(level))
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::size_t Count() const { return lines_->size(); }

 private:
  using TLines = std::vector<std::pair<int, std::string>>;
  class TSink : public TVELogger {
   public:
    explicit TSink(TLines* lines) : lines_(lines) { Format = &TVEPlainLoggerFormat::Instance(); }
    void Write(int level, const std::string& line) override {
      std::string text = line;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      lines_->emplace_back(level, std::move(text));
    }

   private:
    TLines* lines_;
  };
  TLines* lines_;
};

}  // namespace vesk::test
