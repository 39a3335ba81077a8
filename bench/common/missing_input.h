#pragma once
// Files a benchmark reads or runs (fixtures, their generators): a row whose
// input is not there is skipped and names it, and the program says so once
// before its table, so its other rows still run and nothing is timed on less
// work than the row claims.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace vxbench {

// The first of the files that is not there; empty when all are.
inline std::string FirstMissing(std::initializer_list<std::string> files) {
  for (const std::string& file : files)
    if (!std::filesystem::is_regular_file(file)) return file;
  return {};
}

// True when the row is skipped for `missing` (empty: nothing is missing).
inline bool SkipIfMissing(benchmark::State& state, const std::string& missing) {
  if (missing.empty()) return false;
  state.SkipWithError(("input missing: " + missing).c_str());
  return true;
}

inline void ReportMissing(const char* program, const std::string& missing) {
  if (!missing.empty()) std::fprintf(stderr, "%s: input missing: %s; its rows are skipped\n", program, missing.c_str());
}

}  // namespace vxbench
