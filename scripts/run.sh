#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts one of them on the
# demo simulator installation.
#
# usage: scripts/run.sh [lumvex|brelvan]   (default: lumvex)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
case "${1:-lumvex}" in
  lumvex | Lumvex) program=Lumvex ;;
  brelvan | Brelvan) program=Brelvan ;;
  *) echo "usage: $0 [lumvex|brelvan]" >&2; exit 2 ;;
esac
"$root/scripts/install-deps.sh"

build="${VX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

# The build makes the demo installation; the programs find the simulator in
# the Wine prefix that WINEPREFIX names.
if [ -d "$build/demo/wineprefix" ]; then
  export WINEPREFIX="$build/demo/wineprefix"
else
  echo "No demo installation in $build/demo; using ${WINEPREFIX:-$HOME/.wine}"
fi
if [ ! -x "$build/bin/$program" ]; then
  echo "$program was not built; nothing to start." >&2
  exit 1
fi
echo "Starting $program on ${WINEPREFIX:-$HOME/.wine}"
exec "$build/bin/$program"
