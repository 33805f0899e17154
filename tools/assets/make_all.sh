#!/usr/bin/env bash
# Regenerates both page assets in renderer/assets/ (commit the results):
# the background painting and the ambient loop. Deterministic: a run on any
# machine with the same Debian packages gives the same files.
# Needs: scripts/deps.sh assets
set -euo pipefail
cd "$(dirname "$0")/../.."
/usr/bin/python3 tools/assets/paint_forest.py renderer/assets/senmire-forest.png
tools/assets/make_ambience.sh renderer/assets/ambience.mp3
