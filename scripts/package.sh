#!/usr/bin/env bash
# Builds the launcher and its Debian package. Everything goes to standard
# error except the last line: the path of the .deb. Install it with
#   apt-get install ./build/release/package/<file>.deb
#
# Usage: scripts/package.sh [BUILD_DIR]
#   without BUILD_DIR: the release preset (build/release) is configured and built;
#   with BUILD_DIR: that configured build folder is packaged (the package test
#   reuses the test build instead of building the launcher a second time).
# OVK_JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package >&2
jobs=${OVK_JOBS:-$(nproc)}
if [ $# -eq 0 ]; then
  build=$(pwd)/build/release
  cmake --preset release >&2
else
  build=$(cd "$1" && pwd)
  [ -f "$build/CPackConfig.cmake" ] || { echo "$1 is not a configured build folder" >&2; exit 2; }
fi
cmake --build "$build" -j "$jobs" --target orvanel-launcher >&2
out=$build/package
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >&2
debs=("$out"/*.deb)
[ -f "${debs[0]}" ] || { echo "no .deb was made" >&2; exit 1; }
echo "${debs[0]}"
