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
exec "$runner" "$prefix" "$with_folders" "$(winpath "$program")" "$@"
