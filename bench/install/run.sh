#!/usr/bin/env bash
# Builds and runs the installation benchmark. Usage: bench/install/run.sh [files] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVK_BUILD_SHELL=OFF >/dev/null
cmake --build "$build" -j 2 --target ovk-bench-install >/dev/null
"$build/bin/ovk-bench-install" "${1:-20000}" "${2:-7}"
