#!/usr/bin/env bash
# Builds the benchmark programs in a Release tree of its own (build-bench) and
# runs every one; after each program's table come its ratios against their baselines
# (medians of the repetitions) and whether each meets its goal.
#   scripts/bench.sh [extra Google Benchmark flags]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --bench

build="${VX_BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target vx_benchmarks

status=0
for program in "$build"/bin/*_bench; do
  echo "== $(basename "$program")"
  # Repetitions of an operation and its baseline interleave at random, so a
  # load that comes and goes on a shared machine falls on both alike.
  "$program" --benchmark_repetitions="${VX_BENCH_REPETITIONS:-5}" --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true "$@" ||
    status=1
done
exit "$status"
