#!/bin/sh
# Runs the window shell's tests (shell_windows_tests.exe) under Wine on a
# display of their own, inside a network namespace with only loopback up:
# the launcher they start loads the community's configuration and status as
# it would for a player, and those requests must fail here instead of
# leaving the machine. Wine's server makes its programs' sockets in its own
# namespace, so the tests run in a prefix of their own (PREFIX-shell, hard
# links to PREFIX's files with a copy of its registry, as make_prefixes.sh
# makes the other one) whose server starts inside the namespace.
#   shell_test.sh EMULATOR PREFIX TESTS.exe ARGS...
set -eu
emulator=$1 prefix=$2
shift 2
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! command -v xvfb-run >/dev/null; then
  echo "skipped: needs root, unshare and xvfb-run"
  exit 77
fi
own=$prefix-shell
wineserver=${OVK_WINESERVER:-/usr/lib/wine/wineserver}
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
WINEPREFIX=$own "$wineserver" -k 2>/dev/null || true
rm -rf "$own"
cp -al "$prefix" "$own"
rm -f "$own/wineserver"
for reg in "$prefix"/*.reg; do
  cp --remove-destination "$reg" "$own/${reg##*/}"
done
status=0
unshare --net sh -c '
  ip link set lo up 2>/dev/null || true
  exec xvfb-run -a -s "-screen 0 1600x900x24 -nolisten tcp" sh -c "OVK_WINE_DISPLAY=\"\$DISPLAY\" exec \"\$@\"" sh "$@"
' sh "$emulator" "$own" "$@" || status=$?
WINEPREFIX=$own timeout 60 "$wineserver" -w 2>/dev/null || WINEPREFIX=$own "$wineserver" -k 2>/dev/null || true
exit "$status"
