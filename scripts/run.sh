#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts them on the demo
# simulator installation.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="${VX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

found=0
# The build makes the demo installation; the programs find the simulator in
# the Wine prefix that WINEPREFIX names.
if [ -d "$build/demo/wineprefix" ]; then
  export WINEPREFIX="$build/demo/wineprefix"
else
  echo "No demo installation in $build/demo; using ${WINEPREFIX:-$HOME/.wine}"
fi
for program in Brelvan Lumvex; do
  if [ -x "$build/bin/$program" ]; then
    found=1
    echo "Starting $program on ${WINEPREFIX:-$HOME/.wine}"
    "$build/bin/$program" &
  fi
done
if [ "$found" -eq 0 ]; then
  echo "Built the libraries; neither program exists yet, so there is nothing to start."
  exit 0
fi
wait
