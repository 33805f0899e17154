#!/usr/bin/env bash
# Builds the launcher, the static baseline window and the frame counter, then
# measures: bench/cpu/run.sh [build dir] [rounds] [situation...]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/bench}
rounds=${2:-3}
shift $(($# < 2 ? $# : 2))
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target orvanel-launcher ovk-bench-static-window ovk-bench-frame-count
exec node bench/cpu/run.mjs "$build" "$rounds" "$@"
