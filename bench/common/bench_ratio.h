#pragma once
// A main for benchmark programs that pair an operation with its baseline: the
// runs are repeated, and after Google Benchmark's own table each pair prints
// the ratio of the medians next to its goal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vxbench {

struct Ratio {
  const char* label;
  const char* operation;  // benchmark names as reported
  const char* baseline;
  // Speed: baseline time / operation time, at least goal. Otherwise time:
  // operation time / baseline time, at most goal. A goal of 0: reported only.
  bool speed;
  double goal;
};

// A figure the operation reports as a counter (a memory ratio), at most goal.
struct CounterGoal {
  const char* label;
  const char* benchmark;
  const char* counter;
  double goal;
};

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;  // a skipped row has no time to compare
      const bool median = run.aggregate_name == "median";
      // Without repetitions the single run stands for its median.
      if (!median && run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.str();
      if (median || !times_.count(name)) {
        times_[name] = run.GetAdjustedRealTime();
        for (const auto& [key, counter] : run.counters) counters_[name][key] = counter.value;
      }
    }
  }
  std::map<std::string, double> times_;
  std::map<std::string, std::map<std::string, double>> counters_;
};

// Runs every registered benchmark and prints the ratios; 1 when a goal is missed.
inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios,
                         const std::vector<CounterGoal>& counters = {}) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  bool missed = false;
  std::printf("\n");
  for (const Ratio& r : ratios) {
    const auto op = reporter.times_.find(r.operation), base = reporter.times_.find(r.baseline);
    if (op == reporter.times_.end() || base == reporter.times_.end() || op->second <= 0 || base->second <= 0) continue;
    const double value = r.speed ? base->second / op->second : op->second / base->second;
    if (r.goal == 0) {
      std::printf("ratio %-58s %6.2fx %s (no goal)\n", r.label, value, r.speed ? "speed" : "time ");
      continue;
    }
    const bool met = r.speed ? value >= r.goal : value <= r.goal;
    missed |= !met;
    std::printf("ratio %-58s %6.2fx %s (goal %s %.2fx) %s\n", r.label, value, r.speed ? "speed" : "time ",
                r.speed ? ">=" : "<=", r.goal, met ? "met" : "MISSED");
  }
  for (const CounterGoal& c : counters) {
    const auto run = reporter.counters_.find(c.benchmark);
    if (run == reporter.counters_.end() || !run->second.count(c.counter)) continue;
    const double value = run->second.at(c.counter);
    const bool met = value <= c.goal;
    missed |= !met;
    std::printf("ratio %-58s %6.2fx       (goal <= %.2fx) %s\n", c.label, value, c.goal, met ? "met" : "MISSED");
  }
  return missed ? 1 : 0;
}

}  // namespace vxbench
