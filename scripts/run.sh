#!/usr/bin/env bash
# Builds the launcher and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ -x build/release/bin/orvanel-launcher ]; then
  exec build/release/bin/orvanel-launcher
fi
echo "The window is not part of this build yet; starting the dev host instead."
echo "Open the address below in a browser."
exec build/release/bin/ovk-devhost --port 8787
