#!/usr/bin/env bash
# Builds and runs the crash ZIP benchmark. Usage: bench/crashzip/run.sh [MiB]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVK_BUILD_SHELL=OFF >/dev/null
cmake --build "$build" -j 2 --target ovk-bench-crashzip >/dev/null
"$build/bin/ovk-bench-crashzip" "${1:-128}"
