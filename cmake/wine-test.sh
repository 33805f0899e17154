#!/bin/sh
# CTest's emulator for the Windows test programs: runs one through
# wine-run.sh (same arguments: PREFIX PROGRAM.exe ARGS...), its output handed
# on to CTest through pipes of this script's own that are let go once the
# program has ended. A program Wine starts beside a test program (the console
# host of a child started without a window) inherits the test program's
# output and can outlive it; CTest waits until its output pipes close, so it
# would wait out the test's whole time limit for a test that has passed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
fifos=$(mktemp -d "${TMPDIR:-/tmp}/ovk-wine-test.XXXXXX")
trap 'rm -rf "$fifos"' EXIT
mkfifo "$fifos/out" "$fifos/err"
cat "$fifos/out" &
out=$!
cat "$fifos/err" >&2 &
err=$!
status=0
"$here/wine-run.sh" "$@" >"$fifos/out" 2>"$fifos/err" || status=$?
# All the program wrote is in the pipes; the relays get a moment to pass it
# on, then go even if a helper still holds the pipes.
i=0
while [ $i -lt 5 ] && { kill -0 $out 2>/dev/null || kill -0 $err 2>/dev/null; }; do
  sleep 0.2
  i=$((i + 1))
done
kill $out $err 2>/dev/null || true
exit $status
