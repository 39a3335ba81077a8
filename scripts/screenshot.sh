#!/usr/bin/env bash
# Takes the README's picture of Brelvan: builds the demo installation and the
# screenshot tool, starts the main window on the demo under a virtual X
# server and saves what the window draws.
#
# usage: scripts/screenshot.sh [OUTPUT.png]   (default: docs/brelvan-window.png)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/brelvan-window.png}"
"$root/scripts/install-deps.sh"

build="${VX_SCREENSHOT_BUILD_DIR:-$root/build-screenshot}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BUILD_TESTS=ON -DVX_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target vx_demo brelvan_screenshot

# Backups go to a scratch folder, so the picture leaves no trace beside the program.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$(dirname "$out")"
WINEPREFIX="$build/demo/wineprefix" xvfb-run -a -s "-screen 0 1280x900x24" \
  "$build/tests/units/window/brelvan_screenshot" "$scratch" "$out"
echo "Saved $out"
