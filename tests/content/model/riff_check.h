#pragma once
// Runs the independent RIFF checker (tests/fixtures/model/check_riff.py) over a
// written model file.
#include <cstdint>
#include <string>
#include <vector>

namespace modeltest {

struct CheckedSection {
  std::string id;
  int64_t offset = 0;  // of the id
  int64_t length = 0;
  int depth = 0;
};

struct RiffCheck {
  bool valid = false;
  std::vector<CheckedSection> sections;  // empty when not valid
};

// One run of the checker over all files (the interpreter is slow to start),
// one result per file in the same order.
std::vector<RiffCheck> CheckRiff(const std::vector<std::string>& files);
inline RiffCheck CheckRiff(const std::string& file) { return CheckRiff(std::vector<std::string>{file}).at(0); }

}  // namespace modeltest
