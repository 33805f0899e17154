#!/bin/sh
# Runs one of the Windows programs of this build under Wine as if it were the
# Linux program of the same name, for tests written for the Linux build:
#   wine-tool.sh RUNNER PREFIX WITH_FOLDERS.exe PROGRAM.exe ARGS...
# RUNNER is cmake/wine-run.sh. Absolute Unix paths among the arguments and in
# the folder variables the programs read (USERPROFILE, APPDATA, LOCALAPPDATA)
# become the Windows paths Wine shows them under; Wine would put its own
# profile's folders in place of those three, so they travel as OVK_SET_* and
# WITH_FOLDERS.exe sets them before it starts the program. TMP/TEMP point into the
# caller's temp folder the same way. A path inside the prefix's drive_c is on
# C:, as on Windows; any other is on Z: (Wine's view of the Unix root), whose
# root Wine shows as a reparse point, so the launcher's path guards refuse
# everything below it: the tests keep their files in drive_c (TMPDIR).
#
# Started as the first process of a PID namespace of its own (the dev host of
# the namespace tests, tests/browser/lib/netns.mjs), it runs in a prefix of
# its own (the build's wineprefix-own, tests/windows/make_prefixes.sh), so
# that the Wine server its program starts is in its namespaces too. And
# Linux ignores a signal that the first process of a namespace has no handler
# for, which Wine installs none of for SIGTERM: this shell stays, as that
# first process, and hands SIGTERM and SIGINT on to the program.
set -eu
runner=$1 prefix=$2 with_folders=$3 program=$4
shift 4
drive_c=$(cd "$prefix/drive_c" 2>/dev/null && pwd -P || echo "$prefix/drive_c")

winpath() {
  case "$1" in
    "$drive_c" | "$drive_c"/*) printf 'C:%s' "${1#"$drive_c"}" | tr '/' '\\' ;;
    /*) printf 'Z:%s' "$1" | tr '/' '\\' ;;
    *) printf '%s' "$1" ;;
  esac
}

for v in USERPROFILE APPDATA LOCALAPPDATA; do
  eval "val=\${$v:-}"
  # shellcheck disable=SC2154
  [ -n "$val" ] && export "OVK_SET_$v=$(winpath "$val")"
done
tmp=${TMPDIR:-/tmp}
export TMP="$(winpath "$tmp")" TEMP="$(winpath "$tmp")"

n=$#
while [ "$n" -gt 0 ]; do
  a=$1
  shift
  set -- "$@" "$(winpath "$a")"
  n=$((n - 1))
done
set -- "$runner" "$prefix" "$with_folders" "$(winpath "$program")" "$@"
[ "$$" -eq 1 ] || exec "$@"

child='' stopping=''
trap 'stopping=1; [ -z "$child" ] || kill -TERM "$child" 2>/dev/null || true' TERM INT
"$@" <&0 &
child=$!
[ -z "$stopping" ] || kill -TERM "$child" 2>/dev/null || true
status=0
wait "$child" || status=$?
# A signal handed on ends the first wait early; this one waits for the
# program to end.
if [ -n "$stopping" ]; then
  status=0
  wait "$child" || status=$?
fi
exit "$status"
