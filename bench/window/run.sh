#!/usr/bin/env bash
# Exec-to-first-paint time and PSS at rest of the launcher against a bare
# WebKitGTK window showing the same page, in a fresh X server, with no
# network (a namespace of its own). Prints medians and ratios.
#   bench/window/run.sh [RUNS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
build=${2:-build/release-bench}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target orvanel-launcher ovk-bench-bare-window ovk-bench-window >/dev/null
exec unshare --net -- xvfb-run -a -s "-screen 0 1600x900x24 -nolisten tcp" dbus-run-session -- \
  "$build/bin/ovk-bench-window" "$runs" "$build/bin/orvanel-launcher" "$build/bin/ovk-bench-bare-window"
