#!/usr/bin/env bash
# Builds the launcher and the static baseline window, then measures both.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target orvanel-launcher ovk-bench-static-window
exec node bench/cpu/run.mjs "$build" "${2:-3}"
