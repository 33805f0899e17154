#!/usr/bin/env bash
# The Windows build: the launcher (WebView2 window shell) and the other
# programs, cross-compiled with
# MinGW-w64 into build/windows (programs in build/windows/bin/), and its tests
# run under Wine.
#
#   scripts/windows.sh build   installs what it needs, builds the libraries once
#                              (scripts/windows-deps.sh), then the programs
#   scripts/windows.sh test    the same, then every Windows test under Wine
#                              (CTest, Wine as the emulator); ends with CTest's
#                              summary, each stage's time and what was skipped
#                              (scripts/stages.sh): what scripts/test.sh runs
#   scripts/windows.sh package the release programs (build), then the player's
#                              setup build/windows/package/orvanel-launcher-setup-<version>.exe
#                              (packaging/windows; signed when OVK_SIGN_CERT and
#                              OVK_SIGN_KEY name a certificate and its key); prints its path
#
# OVK_LINUX_BUILD (default build/ci) is the Linux build the cross-checks
# compare with (the package ovk-admin.exe packs, the page's browser tests).
set -euo pipefail
cd "$(dirname "$0")/.."
verb=${1:-build}
case "$verb" in
  build | test | package) ;;
  *) echo "usage: $0 build|test|package" >&2; exit 2 ;;
esac

# package: everything but the setup's path goes to standard error.
[ "$verb" != package ] || exec 3>&1 1>&2

. scripts/stages.sh
ovk_stage "windows: set-up (packages, the libraries)"
scripts/deps.sh windows
OVK_WINDOWS_DEPS=$(scripts/windows-deps.sh)
# Microsoft's WebView2 SDK from NuGet, for the window shell (keyed apart
# from the libraries, so a new SDK never rebuilds them).
OVK_WEBVIEW2_SDK=$(scripts/webview2-sdk.sh)
export OVK_WINDOWS_DEPS OVK_WEBVIEW2_SDK
. scripts/ccache-env.sh
jobs=$(nproc)
linux_build=$(realpath -m "${OVK_LINUX_BUILD:-build/ci}")

ovk_stage "windows: build (libraries in $OVK_WINDOWS_DEPS)"
cmake --preset windows -DOVK_LINUX_BUILD="$linux_build" >/dev/null
cmake --build --preset windows -j "$jobs"
if [ "$verb" = build ]; then
  ovk_stage
  exit 0
fi

if [ "$verb" = package ]; then
  ovk_stage
  echo "== windows: the setup program ==" >&2
  bin=build/windows/bin
  if [ ! -f "$bin/orvanel-launcher.exe" ]; then
    echo "windows.sh package: $bin/orvanel-launcher.exe was not built (the Windows window shell is missing from this tree)" >&2
    exit 1
  fi
  cache() { sed -n "s/^$1:[A-Z]*=//p" build/windows/CMakeCache.txt; }
  version=$(cache CMAKE_PROJECT_VERSION)
  [ -z "${ovk_logs_owner:-}" ] || rm -f "$OVK_STAGE_LOG" "$OVK_SKIP_LOG"
  exec packaging/windows/make-setup.sh "$version" "$bin" \
    "build/windows/package/orvanel-launcher-setup-$version.exe" "$(cache OVK_APP_ID)" >&3
fi

ovk_stage "windows: tests under Wine"
status=0
ovk_ctest build/windows --output-on-failure -j "$jobs" || status=$?
# Wine's server leaves a few seconds after its last program; wait for it so
# that nothing of the run outlives it. A console host Wine started for a
# child can outlive every program of the run: after a minute the server ends
# what is left.
export WINEPREFIX="$PWD/build/windows/wineprefix"
timeout 60 /usr/lib/wine/wineserver -w 2>/dev/null || /usr/lib/wine/wineserver -k 2>/dev/null || true
# Called by scripts/test.sh, whose summary comes at its end.
if [ -n "${ovk_logs_owner:-}" ]; then
  ovk_summary || status=1
else
  ovk_stage
fi
exit "$status"
