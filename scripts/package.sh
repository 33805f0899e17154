#!/usr/bin/env bash
# Builds the two Debian packages from this source tree: orvanel-launcher (the
# player's) and orvanel-launcher-admin (ovk-admin and the status publisher's
# service). Everything goes to standard error except the packages' paths, one
# per line, the player's last. Install them with
#   apt-get install ./build/release/package/<file>.deb
#
# Usage: scripts/package.sh [BUILD_DIR]
#   The release preset's settings, configured and built in BUILD_DIR (default
#   build/release). Only what the packages hold is built.
# OVK_JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package >&2
jobs=${OVK_JOBS:-$(nproc)}
build=${1:-build/release}
cmake --preset release -B "$build" >&2
build=$(cd "$build" && pwd)
cmake --build "$build" -j "$jobs" --target orvanel-launcher ovk-admin >&2
out=$build/package
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >&2
admin=("$out"/orvanel-launcher-admin_*.deb)
player=("$out"/orvanel-launcher_*.deb)
for deb in "${admin[0]}" "${player[0]}"; do
  [ -f "$deb" ] || { echo "no $(basename "$deb") was made" >&2; exit 1; }
done
echo "${admin[0]}"
echo "${player[0]}"
