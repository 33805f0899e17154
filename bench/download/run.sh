#!/usr/bin/env bash
# Builds the download benchmark in Release and runs it.
# Usage: bench/download/run.sh [size-MiB] [rounds]   (default 1024 MiB, 3 rounds)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target ovk-bench-download
exec "$build/bin/ovk-bench-download" "${1:-1024}" "${2:-3}"
