#!/usr/bin/env bash
# Packing a server cache tree with `ovk-admin pack` against Info-ZIP's
# `zip -r -6 -q` of the same tree, and the peak memory of the pack at two
# tree sizes (it streams, so the peak should not grow with the tree).
# Usage: bench/admin/run.sh [MiB] [rounds]. Prints the time ratio last.
# OVK_ADMIN=path uses a binary already built instead of building one.
set -euo pipefail
cd "$(dirname "$0")/../.."
mib=${1:-256}
rounds=${2:-3}
build=${BUILD_DIR:-build/bench}
command -v zip >/dev/null || { echo "needs zip" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (package time)" >&2; exit 1; }
admin=${OVK_ADMIN:-}
if [ -z "$admin" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVK_BUILD_SHELL=OFF >/dev/null
  cmake --build "$build" -j 2 --target ovk-admin >/dev/null
  admin="$build/bin/ovk-admin"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree like a server's resources: half the bytes in a few large binary
# streams that hardly compress, half in many small text-like files.
make_tree() {
  local dir=$1 total=$2
  mkdir -p "$dir"
  local big=$((total / 2 / 8))
  for i in $(seq 1 8); do
    mkdir -p "$dir/resources/stream$i"
    head -c $((big * 1024 * 1024)) /dev/urandom >"$dir/resources/stream$i/model$i.ytd"
  done
  local small=$((total / 2 * 1024 / 64)) # files of 64 KiB
  local words="$work/words"
  [ -f "$words" ] || { for i in $(seq 1 20000); do echo "local v$i = GetEntityCoords(PlayerPedId()) -- $((i * 7919 % 10007))"; done >"$words"; }
  for i in $(seq 1 "$small"); do
    local d="$dir/resources/scripts$((i % 50))"
    mkdir -p "$d"
    # head closes the pipe early on purpose.
    tail -c +$(((i * 4099) % 500000 + 1)) "$words" | head -c 65536 >"$d/client$i.lua" || true
  done
}

peak_kib() { # peak resident memory of one run, KiB
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

make_tree "$work/tree" "$mib"
echo "tree: $(du -sh "$work/tree" | cut -f1), $(find "$work/tree" -type f | wc -l) files"

best_admin=""
best_zip=""
for r in $(seq 1 "$rounds"); do
  rm -rf "$work/out" "$work/zip.zip"
  s=$(date +%s.%N)
  "$admin" pack "$work/tree" "$work/out" --version bench --url-base https://unduh.example.id/ >/dev/null
  e=$(date +%s.%N)
  a=$(echo "$e - $s" | bc)
  s=$(date +%s.%N)
  (cd "$work/tree" && zip -r -6 -q "$work/zip.zip" .)
  e=$(date +%s.%N)
  z=$(echo "$e - $s" | bc)
  echo "round $r: ovk-admin pack ${a}s, zip -r -6 -q ${z}s"
  if [ -z "$best_admin" ] || [ "$(echo "$a < $best_admin" | bc)" = 1 ]; then best_admin=$a; fi
  if [ -z "$best_zip" ] || [ "$(echo "$z < $best_zip" | bc)" = 1 ]; then best_zip=$z; fi
done
echo "sizes: ovk-admin $(stat -c %s "$work/out/ovk-cache-bench.zip") bytes, zip $(stat -c %s "$work/zip.zip") bytes"

# Peak memory at this size and at a quarter of it.
make_tree "$work/small" $((mib / 4))
rm -rf "$work/out"
p_small=$(peak_kib "$admin" pack "$work/small" "$work/out" --version bench --url-base https://unduh.example.id/)
rm -rf "$work/out"
p_big=$(peak_kib "$admin" pack "$work/tree" "$work/out" --version bench --url-base https://unduh.example.id/)
echo "peak memory: $((mib / 4)) MiB tree ${p_small} KiB, ${mib} MiB tree ${p_big} KiB"
echo "ratio (ovk-admin pack / zip -r -6 -q, best of $rounds): $(echo "scale=3; $best_admin / $best_zip" | bc)"
