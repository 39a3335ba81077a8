#!/usr/bin/env bash
# Instructions per image operation of the interpreter bench's programs, the
# steadier measure beside its times (perf's counters are not available on
# every machine; callgrind counts the same on any).
#
#   scripts/bench-instructions.sh [-j N] [-b BUILD_DIR] [REGEX]
#
# For every run of vesk_script_interpreter_bench whose name matches REGEX
# (default: all; names as `--list` gives them, e.g. BM_QelFractal/shared,
# BM_LuaFractal):
#   operations   image operations one run of the machine's program executes,
#                counted through the step hook (--operations=NAME, natively);
#   instructions instructions of one warm run under callgrind, counted only
#                inside vx_measured_run (--measure=NAME: a warm-up run, then
#                the counted one; --collect-atstart=no --toggle-collect);
#   per op       instructions / operations; for Lua, its instructions against
#                the machine's operations of the same program, so the columns
#                compare work done for the same image operations.
# Needs a Release tree with the bench built (scripts/bench.sh or
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release &&
#   cmake --build build-bench --target vesk_script_interpreter_bench).
# Callgrind runs some 50 times slower than the program: a full list takes
# tens of minutes; -j runs that many callgrind processes at once.
set -euo pipefail

jobs=1
build=build-bench
while getopts "j:b:" opt; do
  case $opt in
    j) jobs=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-j N] [-b BUILD_DIR] [REGEX]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
filter=${1:-.}

bin=$build/bin/vesk_script_interpreter_bench
[[ -x $bin ]] || { echo "$bin not found: build it first (see the top of $0)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mapfile -t runs < <("$bin" --list | grep -E -- "$filter" || true)
[[ ${#runs[@]} -gt 0 ]] || { echo "no run matches $filter" >&2; exit 2; }

# One file per run: its instructions (callgrind's summary), or "failed".
measure() {
  local name=$1 file=$2
  if valgrind --tool=callgrind --collect-atstart=no --toggle-collect=vx_measured_run \
      --callgrind-out-file="$file.cg" "$bin" --measure="$name" >/dev/null 2>&1; then
    awk '/^summary:/ {print $2}' "$file.cg" >"$file"
  else
    echo failed >"$file"
  fi
  rm -f "$file.cg"
}
export -f measure
export bin
for i in "${!runs[@]}"; do printf '%s\0%s\0' "${runs[$i]}" "$out/$i"; done |
  xargs -0 -n 2 -P "$jobs" bash -c 'measure "$0" "$1"'

declare -A operations
for name in "${runs[@]}"; do
  [[ $name == BM_Qel* ]] && operations[$name]=$("$bin" --operations="$name")
done
# The Lua program's column uses the operations of its program's first layout.
first_operations() {
  local first
  first=$("$bin" --list | grep -m1 "^BM_Qel${1#BM_Lua}/") || { echo 0; return; }
  echo "${operations[$first]:-$("$bin" --operations="$first")}"
}

printf '%-34s %14s %16s %10s\n' run operations instructions "per op"
for i in "${!runs[@]}"; do
  name=${runs[$i]}
  ir=$(cat "$out/$i")
  if [[ $name == BM_Qel* ]]; then ops=${operations[$name]}; else ops=$(first_operations "$name"); fi
  if [[ $ir =~ ^[0-9]+$ && $ops -gt 0 ]]; then
    per=$(awk -v a="$ir" -v b="$ops" 'BEGIN {printf "%.1f", a / b}')
  else
    per=-
  fi
  printf '%-34s %14s %16s %10s\n' "$name" "$ops" "$ir" "$per"
done
