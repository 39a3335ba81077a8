#!/usr/bin/env bash
# Takes the README's picture of a program's main window: builds the demo
# installation and the screenshot tool, starts the window on the demo under a
# virtual X server and saves what the window draws.
#
# usage: scripts/screenshot.sh [brelvan|lumvex] [OUTPUT.png] [WIDTHxHEIGHT]
#        (default: brelvan, docs/<program>-window.png; a size, Lumvex only,
#        e.g. 900x680, resizes the window before the picture)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program=brelvan
case "${1:-}" in
  brelvan | lumvex) program="$1"; shift ;;
esac
out="${1:-$root/docs/$program-window.png}"
size="${2:-}"
"$root/scripts/install-deps.sh"

build="${VX_SCREENSHOT_BUILD_DIR:-$root/build-screenshot}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BUILD_TESTS=ON -DVX_BUILD_BENCH=OFF
mkdir -p "$(dirname "$out")"
if [ "$program" = lumvex ]; then
  # Lumvex needs its asset pack beside the program.
  cmake --build "$build" -j "$(nproc)" --target vx_demo vesk_assets_pack lumvex_screenshot
  WINEPREFIX="$build/demo/wineprefix" xvfb-run -a -s "-screen 0 1280x900x24" \
    "$build/tests/lumvex/lumvex_screenshot" "$build/bin" "$out" ${size:+"$size"}
else
  cmake --build "$build" -j "$(nproc)" --target vx_demo brelvan_screenshot
  # Backups go to a scratch folder, so the picture leaves no trace beside the program.
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  WINEPREFIX="$build/demo/wineprefix" xvfb-run -a -s "-screen 0 1280x900x24" \
    "$build/tests/brelvan/window/brelvan_screenshot" "$scratch" "$out"
fi
echo "Saved $out"
