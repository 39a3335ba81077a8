#!/usr/bin/env bash
# Installs the Debian packages the project needs. Only what is missing, so a
# second run costs a dpkg query and nothing else.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ lld python3 pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libjpeg62-turbo-dev libpcre2-dev libpugixml-dev
  libcurl4-openssl-dev libssl-dev openssl libpng-dev libfreetype-dev
  libepoxy-dev libglu1-mesa-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  qt6-base-dev libqt6opengl6-dev uuid-dev tzdata
  xvfb xauth glslang-tools
  libx11-dev libxrandr-dev libfontconfig-dev fonts-liberation2
  libffi-dev
  libicu-dev
)
# The fuzz build (scripts/fuzz.sh) also needs clang and its libFuzzer runtime;
# the tests do not.
if [ "${1:-}" = "--fuzz" ]; then packages+=(clang libclang-rt-14-dev); fi
# Baselines that only the benchmarks link (scripts/bench.sh passes --bench).
if [ "${1:-}" = "--bench" ]; then packages+=(nlohmann-json3-dev); fi
# CGAL (with its Boost, GMP and MPFR): the CSG benchmark's baseline.
if [ "${1:-}" = "--bench" ]; then packages+=(libcgal-dev); fi
# Bullet: the collision benchmarks' baseline.
if [ "${1:-}" = "--bench" ]; then packages+=(libbullet-dev); fi
if [ "${1:-}" = "--bench" ]; then packages+=(nlohmann-json3-dev libtinyobjloader-dev); fi
# Lua 5.4, run inside the interpreter benchmark.
if [ "${1:-}" = "--bench" ]; then packages+=(liblua5.4-dev); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
