#!/usr/bin/env bash
# What a cold build of one preset costs: configures PRESET in a folder of
# its own (build/cost-PRESET, emptied first) with the compiler cache off, has
# every compile and link timed (CPU seconds of the compiler, and its wall
# time), builds TARGET... (default: everything) with every core, and prints
# the wall time with the load average beside it, the CPU seconds in all and
# per source folder, and the costliest programs and objects. On a shared
# machine the CPU seconds are the figure that compares: an idle machine
# with N cores builds in about CPU / N.
#
# Usage: scripts/build-cost.sh PRESET [TARGET...]
#   e.g. scripts/build-cost.sh asan ovk_unit_suite
# The Windows preset needs OVK_WINDOWS_DEPS (scripts/windows.sh sets it up).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:?usage: $0 PRESET [TARGET...]}
shift
build=$PWD/build/cost-$preset
log=$build/cost.log
rm -rf "$build"
mkdir -p "$build"
launcher=$build/timed.sh
# The object or program a command makes is the argument after -o.
cat >"$launcher" <<EOF
#!/bin/sh
out=?
prev=
for a in "\$@"; do [ "\$prev" = -o ] && out=\$a; prev=\$a; done
exec /usr/bin/time -a -o '$log' -f "%U %S %e \$PWD/\$out" "\$@"
EOF
chmod +x "$launcher"
: >"$log"

export CCACHE_DISABLE=1
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
cmake --preset "$preset" -B "$build" \
  -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" \
  -DCMAKE_C_LINKER_LAUNCHER="$launcher" -DCMAKE_CXX_LINKER_LAUNCHER="$launcher" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$(date +%s)
cmake --build "$build" -j "$(nproc)" "${targets[@]}" >"$build/build.out" 2>&1 || {
  tail -n 40 "$build/build.out"
  exit 1
}
wall=$(($(date +%s) - start))
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "== cold build of preset $preset${*:+ (targets: $*)}: ${wall} s on $(nproc) cores =="
echo "load average before: $load_before; after: $load_after"
# "%U %S %e path": user and system CPU seconds, wall seconds, the output.
awk -v root="$PWD/" -v build="$build/" -v cores="$(nproc)" '
  /^Command exited/ { next }
  NF >= 4 {
    cpu = $1 + $2; path = $4; total += cpu
    link = path !~ /\.o$/
    if (link) links += cpu; else compiles += cpu
    # An object of build/X/Y/CMakeFiles/T.dir/...: folder X/Y (the source folder).
    rel = path; sub(build, "", rel); folder = rel; sub(/\/CMakeFiles\/.*/, "", folder)
    if (link) folder = "(links)"
    per[folder] += cpu; n[folder]++
    item[path] = cpu
  }
  END {
    printf "CPU: %.0f s in all (compiles %.0f s, links %.0f s); at %d cores about %.0f s\n", total, compiles, links, cores, total / cores
    print "per folder (CPU seconds, commands):"
    for (f in per) printf "  %7.1f  %4d  %s\n", per[f], n[f], f | "sort -rn"
    close("sort -rn")
    print "costliest commands:"
    for (p in item) { r = p; sub(build, "", r); printf "  %7.1f  %s\n", item[p], r | "sort -rn | head -n 15" }
    close("sort -rn | head -n 15")
  }' "$log"
