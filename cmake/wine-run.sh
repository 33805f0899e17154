#!/bin/sh
# Runs a Windows program under Wine in the test prefix (CTest's cross-compiling
# emulator):   wine-run.sh PREFIX PROGRAM.exe ARGS...
# The prefix is made on first use, headless (no display, no Mono or Gecko
# installers), and shared by every test of the build; a lock keeps parallel
# tests from making it twice.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# Wine's own tasklist.exe and powershell.exe print nothing: the test tree's
# stand-ins, copied into the prefix's System32, are preferred to them.
# Wine's winebrowser.exe would hand a web address to the desktop's browser:
# the stand-in there records it instead.
export WINEDLLOVERRIDES="mscoree,mshtml=;tasklist.exe,powershell.exe,winebrowser.exe=n,b${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY WAYLAND_DISPLAY
# The window tests give their programs a display of their own (Xvfb).
if [ -n "${OVK_WINE_DISPLAY:-}" ]; then export DISPLAY="$OVK_WINE_DISPLAY"; fi
wine=${OVK_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=${OVK_WINESERVER:-/usr/lib/wine/wineserver}
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

if [ ! -f "$prefix/.ovk-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.ovk-ready" ]; then
      mkdir -p "$prefix"
      "$wine" wineboot -i >/dev/null 2>&1
      "$wineserver" -w
      touch "$prefix/.ovk-ready"
    fi
  ) 9>"$prefix.lock"
fi
exec "$wine" "$@"
