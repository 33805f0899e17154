#!/usr/bin/env bash
# Builds the minidump reader's fuzz target with clang (libFuzzer, ASan, UBSan)
# in its own build folder and runs it for a bounded time. A finding fails the
# run and leaves the crashing input in the work folder.
# Usage: tests/crash/run_fuzz.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
if ! command -v clang++ >/dev/null; then
  echo "clang++ not installed; run scripts/deps.sh" >&2
  exit 77
fi
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVK_FUZZ=ON \
  -DOVK_BUILD_SHELL=OFF -DOVK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target crash_minidump_fuzz >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/ovk-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"

# One seed: a dump with an access violation inside the one listed module.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
zeros() { head -c "$1" /dev/zero; }
{
  printf 'MDMP'; le32 42899; le32 2; le32 32; zeros 16                  # header
  le32 6; le32 32; le32 56; le32 4; le32 124; le32 88                      # directory
  zeros 8; le32 0xC0000005; zeros 12; le32 0x1010; le32 0                  # exception at 56
  le32 1; le32 0x1000; le32 0; le32 0x100; zeros 8; le32 200; zeros 84      # module list at 88
  le32 10; printf 'a\0.\0d\0l\0l\0'                                         # name at 200
} >"$work/corpus/seed.dmp"

status=0
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/bin/crash_minidump_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -dict=tests/crash/fuzz/minidump.dict -artifact_prefix="$PWD/$build/" -print_final_stats=1 \
  "$work/corpus" >"$work/log" 2>&1 || status=$?
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/log" || true
[ "$status" -eq 0 ] || tail -n 80 "$work/log"
exit "$status"
