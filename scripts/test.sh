#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="${VX_TEST_BUILD_DIR:-$root/build-test}"
jobs="$(nproc)"
# -Og with line tables: sanitizer reports keep their stack traces, and the
# libraries compile about a fifth faster than at -O1 (the optimiser, not the
# headers, is most of a clean build), so a clean run stays well inside CI
# time on two cores.
# Benchmarks are built and run by scripts/bench.sh in a Release tree, not here.
# The libraries compile as unity builds: most of their time is spent reading
# the same headers, and a clean run must stay short on two cores.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_SANITIZE=ON -DVX_BUILD_BENCH=OFF -DVX_UNITY_LIBS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-Og -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-Og -g1"
cmake --build "$build" -j "$jobs"

# ThreadSanitizer over the small thread-test programs only, in a build tree of
# its own (it cannot share one with AddressSanitizer).
# It stays at -O1: it is small, -Og saved it nothing measurable, and GCC 12
# with -Og and ThreadSanitizer raises may-be-uninitialized warnings in the
# script machine's dispatch loop.
tsan="${VX_TSAN_BUILD_DIR:-$root/build-tsan}"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_TSAN=ON -DVX_UNITY_LIBS=ON \
  -DVX_BUILD_BENCH=OFF -DVX_BUILD_GUI=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"
# The thread tests: jobs and notifications, script threads and monitors, the
# sound layer's emitter lists (released and counted from other threads), and
# pack entries opened and read on several threads.
cmake --build "$tsan" -j "$jobs" --target vesk_thread_tests vesk_script_thread_tests vesk_sound_tests vesk_io_tests
for t in foundation/events/vesk_thread_tests qel/vesk_script_thread_tests sound/vesk_sound_tests foundation/io/vesk_io_tests; do
  TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1}" "$tsan/tests/Engine/$t" --gtest_brief=1
done
# CSG runs on two threads at once (the process-wide trash and its lock).
cmake --build "$tsan" -j "$jobs" --target vesk_csg_tests
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1}" "$tsan/tests/Engine/engine/csg/vesk_csg_tests" --gtest_brief=1 \
  --gtest_filter='CSGThreads.*'
# Collision line queries on one tree from two threads, and the indirect light
# layer's job beside the frame thread's queries and light changes.
cmake --build "$tsan" -j "$jobs" --target vesk_collision_thread_tests
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1}" "$tsan/tests/Engine/engine/collision/vesk_collision_thread_tests" --gtest_brief=1
# Script XML documents read from several threads at once.
cmake --build "$tsan" -j "$jobs" --target vesk_script_xml_thread_tests
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1}" "$tsan/tests/Engine/bindings/vesk_script_xml_thread_tests" --gtest_brief=1

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
