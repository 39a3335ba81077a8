#pragma once
// Lines the engine logs while a test runs, by level, read from the shared
// captured log of the logger pool.
#include <string>
#include <utility>
#include <vector>

#include "tests/Engine/foundation/util/log_capture.h"

namespace vesk::test {

class LogCapture {
 public:
  LogCapture() { testing::CapturedLog::Get().Take(); }
  ~LogCapture() { testing::CapturedLog::Get().Take(); }

  // Messages logged at `level`.
  std::vector<std::string> At(int level) const {
    Collect();
    std::vector<std::string> out;
    for (const auto& [l, text] : lines_)
      if (l == level) out.push_back(text);
    return out;
  }
  bool Contains(int level, const std::string& part) const {
    for (const std::string& line : At(level))
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::size_t Count() const {
    Collect();
    return lines_.size();
  }

 private:
  // Captured lines read "level|category|message".
  void Collect() const {
    for (const std::string& line : testing::CapturedLog::Get().Take()) {
      const auto levelEnd = line.find('|');
      const auto categoryEnd = line.find('|', levelEnd + 1);
      if (levelEnd == std::string::npos || categoryEnd == std::string::npos) continue;
      lines_.emplace_back(std::stoi(line.substr(0, levelEnd)), line.substr(categoryEnd + 1));
    }
  }
  mutable std::vector<std::pair<int, std::string>> lines_;
};

}  // namespace vesk::test
