#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ for a time, each on a copy of its
# committed seed corpus (new inputs go to build-fuzz/corpus/<target>, crashes
# to build-fuzz/artifacts/<target>).
#   scripts/fuzz.sh [target|all] [seconds] [jobs]
# target: a name of fuzz/ (model_reader, ...) or "all" (default); seconds per
# target, default 60; jobs: targets run at once, default 1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --fuzz

target="${1:-all}"
seconds="${2:-60}"
jobs="${3:-1}"
build="${VX_FUZZ_BUILD_DIR:-$root/build-fuzz}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVX_FUZZ=ON \
  -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
cmake --build "$build" --target fuzz_targets -j "$(nproc)"

if [ "$target" = all ]; then
  targets=()
  for f in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$f")"); done
else
  targets=("$target")
fi

# Targets whose parsers read files write them to a folder in memory when there is one.
scratch="$(mktemp -d "$([ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/vx_fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
  local t="$1"
  local corpus="$build/corpus/$t" artifacts="$build/artifacts/$t/"
  mkdir -p "$corpus" "$artifacts"
  cp -n "$root/fuzz/corpus/$t"/* "$corpus"/ 2>/dev/null || true
  local dict=()
  [ -f "$root/fuzz/dict/$t.dict" ] && dict=(-dict="$root/fuzz/dict/$t.dict")
  # Inputs up to 1 MB: faults of this code base have shown only with large ones.
  "$build/fuzz/fuzz_$t" "$corpus" "${dict[@]}" -max_total_time="$seconds" -max_len=1048576 \
    -len_control=100 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts" -print_final_stats=1 \
    >"$build/$t.log" 2>&1
  local rc=$?
  echo "== $t (exit $rc): $(grep -E '^#[0-9]+.*(DONE|INITED)' "$build/$t.log" | tail -1)"
  grep -E 'stat::number_of_executed_units|cov:' "$build/$t.log" | tail -2 || true
  return $rc
}

failed=0
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
