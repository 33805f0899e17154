# Sourced by scripts/test.sh and scripts/windows.sh: stages whose time is
# printed at their end, and CTest runs whose skipped entries are collected.
#
#   ovk_stage NAME            ends the stage before (printing its time) and
#                             starts NAME; ovk_stage with no name ends the last
#   ovk_ctest DIR ARGS...     ctest --test-dir DIR ARGS...; its status, and
#                             what it skipped noted in OVK_SKIP_LOG
#   ovk_summary               every stage's time, and every skip with why
#
# A script called by another (windows.sh from test.sh) writes into the same
# two logs, named by the first through OVK_STAGE_LOG and OVK_SKIP_LOG.
if [ -z "${OVK_STAGE_LOG:-}" ]; then
  OVK_STAGE_LOG=$(mktemp "${TMPDIR:-/tmp}/ovk-stages.XXXXXX")
  OVK_SKIP_LOG=$(mktemp "${TMPDIR:-/tmp}/ovk-skips.XXXXXX")
  export OVK_STAGE_LOG OVK_SKIP_LOG
  ovk_logs_owner=1
fi
ovk_stage_name=
ovk_stage_start=0

ovk_stage() {
  local now
  now=$(date +%s)
  if [ -n "$ovk_stage_name" ]; then
    local s=$((now - ovk_stage_start))
    printf '== %s: %dm%02ds (load %s) ==\n' "$ovk_stage_name" $((s / 60)) $((s % 60)) "$(cut -d' ' -f1-3 /proc/loadavg)"
    printf '%s\t%s\n' "$s" "$ovk_stage_name" >>"$OVK_STAGE_LOG"
  fi
  ovk_stage_name=${1:-}
  ovk_stage_start=$now
  [ -z "$ovk_stage_name" ] || echo "== $ovk_stage_name =="
}

# The entries CTest did not run (its summary's "(Skipped)" lines), each with
# the cases inside that were skipped and why, from the entry's output in
# DIR/Testing/Temporary/LastTest.log: GoogleTest's "file:line: Skipped" and
# the message after it, run.sh's list of node tests.
ovk_ctest() {
  local dir=$1
  shift
  local out status=0
  out=$(mktemp "${TMPDIR:-/tmp}/ovk-ctest.XXXXXX")
  ctest --test-dir "$dir" "$@" 2>&1 | tee "$out" || status=${PIPESTATUS[0]}
  local skipped
  skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$out")
  rm -f "$out"
  [ -n "$skipped" ] || return "$status"
  awk -v dir="$dir" -v names="$skipped" '
    BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; i++) want[list[i]] = 1 }
    /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); entry = $0; said = 0; out = 0; next }
    /^Output:$/ { out = 1; next }
    /^<end of output>$/ { out = 0; next }
    !out || !(entry in want) { next }
    !said { print dir ": " entry; said = 1 }
    reason == 1 { why = $0; reason = 0; next }
    /: Skipped$/ { reason = 1; why = ""; next }
    /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ { print "    " $4 (why == "" ? "" : ": " why); why = ""; next }
    /^skipped:/ { node = 1; if ($0 != "skipped:") print "    " $0; next }
    node && /^  / { print "    " substr($0, 3); next }
    { node = 0 }
  ' "$dir/Testing/Temporary/LastTest.log" >>"$OVK_SKIP_LOG"
  return "$status"
}

# With OVK_FAIL_ON_SKIP=1 (.ci/run: root, every tool installed) a skip
# fails the run, except in the Windows build the cases that
# tests/windows/wine-skips.txt names: what Wine lacks, skipped in every run
# under it. An entry skipped without a case named (no node_modules, no
# Linux build beside the Windows one) fails it too.
ovk_summary() {
  ovk_stage
  echo "== time per stage =="
  awk -F'\t' '{ printf "%4dm%02ds  %s\n", $1 / 60, $1 % 60, $2; t += $1 }
    END { printf "%4dm%02ds  all\n", t / 60, t % 60 }' "$OVK_STAGE_LOG"
  local status=0
  if [ -s "$OVK_SKIP_LOG" ]; then
    echo "== skipped =="
    cat "$OVK_SKIP_LOG"
    local unexpected
    unexpected=$(awk '
      function done() { if (entry != "" && cases == 0) print "  " entry }
      NR == FNR { if ($1 !~ /^#/ && NF) wine[$1] = 1; next }
      /^[^ ]/ { done(); entry = $0; cases = 0; next }
      { name = $1; sub(/:$/, "", name); cases++
        if (!(entry ~ /^build\/windows: / && name in wine)) print "  " entry ":" substr($0, 4) }
      END { done() }' tests/windows/wine-skips.txt "$OVK_SKIP_LOG")
    if [ -n "$unexpected" ]; then
      echo "Skipped beyond what Wine lacks (tests/windows/wine-skips.txt):"
      echo "$unexpected"
      if [ "${OVK_FAIL_ON_SKIP:-0}" = 1 ]; then
        echo "FAIL: CI runs as root with every tool installed and skips nothing (OVK_FAIL_ON_SKIP=1)"
        status=1
      fi
    fi
  fi
  [ -z "${ovk_logs_owner:-}" ] || rm -f "$OVK_STAGE_LOG" "$OVK_SKIP_LOG"
  return "$status"
}
