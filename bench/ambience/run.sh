#!/usr/bin/env bash
# Builds the launcher, then shows the home screen in the full and the light
# tier at the same swarm time and saves both pictures side by side.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target orvanel-launcher
exec node bench/ambience/run.mjs "$build"
