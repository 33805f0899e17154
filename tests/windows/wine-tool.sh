#!/bin/sh
# Runs one of the Windows programs of this build under Wine as if it were the
# Linux program of the same name, for tests written for the Linux build:
#   wine-tool.sh RUNNER PREFIX PROGRAM.exe ARGS...
# RUNNER is cmake/wine-run.sh. Absolute Unix paths among the arguments and in
# the folder variables the programs read (USERPROFILE, APPDATA, LOCALAPPDATA)
# become the Windows paths Wine shows them under (drive Z:), and TMP/TEMP
# point into the caller's temp folder the same way.
set -eu
runner=$1 prefix=$2 program=$3
shift 3

winpath() {
  case "$1" in
    /*) printf 'Z:%s' "$1" | tr '/' '\\' ;;
    *) printf '%s' "$1" ;;
  esac
}

for v in USERPROFILE APPDATA LOCALAPPDATA; do
  eval "val=\${$v:-}"
  # shellcheck disable=SC2154
  [ -n "$val" ] && export "$v=$(winpath "$val")"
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
exec "$runner" "$prefix" "$program" "$@"
