#!/bin/sh
# CTest's emulator (cmake/wine-test.sh) lets a test's output go once the test
# program has ended, even while a child the program left behind still holds
# that output, as a console host Wine started can. Here the child is
# win_child's sleeper, which inherits the output: the command substitution
# waits until every holder has let it go, so without the relay it waits
# for the sleeper, and this entry's time limit reports the hang.
#   emulator_test.sh EMULATOR PREFIX WIN_CHILD.exe
set -eu
emulator=$1 prefix=$2 child=$3
pid=$("$emulator" "$prefix" "$child" spawn-sleep 600000 | tr -d '\r')
case "$pid" in
  '' | *[!0-9]*) echo "win_child printed no process id: '$pid'" >&2; exit 1 ;;
esac
# The sleeper goes now; Wine's server would otherwise wait for it.
"$(dirname "$emulator")/wine-run.sh" "$prefix" taskkill /F /PID "$pid" >/dev/null 2>&1 || {
  echo "could not end the sleeper $pid" >&2
  exit 1
}
echo "the output was let go while the sleeper ($pid) still ran"
