#!/bin/sh
# The Wine prefixes of the Windows tests, made once before any test (the
# fixture ovk_wine_prefix), so that no test's time limit includes Wine's
# first start:
#   make_prefixes.sh RUNNER PREFIX OWN_PREFIX TASKLIST.exe POWERSHELL.exe EXPLORER.exe
# RUNNER (cmake/wine-run.sh) makes PREFIX on its first use, which this is.
# The stand-ins then take the place of Wine's stubs in the prefix's own
# Windows folder (wine-run.sh prefers them there): Wine sets SystemRoot
# itself for every program it starts, so a program the test starts (the dev
# host) finds them only there. Explorer's stand-in (win_child.exe, recording
# its arguments) replaces only C:\windows\explorer.exe, the one the launcher
# starts; Wine's desktop is System32's and stays Wine's. It also stands for
# System32's winebrowser.exe, which would open a web address in the desktop's
# browser. `install` replaces a file by a new one, so a program running the
# old one keeps it whole.
#
# OWN_PREFIX is the same prefix for the one program that runs in network and
# PID namespaces of its own (tests/windows/wine-tool.sh): Wine's server makes
# its programs' sockets in its own network namespace and takes their pids as
# they are, and a prefix has one server, found through the prefix (Debian's
# Wine writes where its socket lies into PREFIX/wineserver). Its files are
# hard links to PREFIX's, which nothing rewrites in place; the registry,
# which Wine's server saves, is a copy, and the socket's whereabouts are
# left behind.
set -eu
runner=$1 prefix=$2 own=$3 tasklist=$4 powershell=$5 explorer=$6
"$runner" "$prefix" cmd /c exit 0
windows=$prefix/drive_c/windows
mkdir -p "$prefix/drive_c/ovk-tmp"
install -m 0755 "$tasklist" "$windows/system32/tasklist.exe"
install -D -m 0755 "$powershell" "$windows/system32/WindowsPowerShell/v1.0/powershell.exe"
install -m 0755 "$explorer" "$windows/explorer.exe"
# The launcher hands web addresses to the default browser, which Wine opens
# through winebrowser.exe: win_child.exe there records the address.
install -m 0755 "$explorer" "$windows/system32/winebrowser.exe"

# The registry is copied once the server that started above has saved it and gone.
wineserver=${OVK_WINESERVER:-/usr/lib/wine/wineserver}
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
WINEPREFIX=$prefix "$wineserver" -w
rm -rf "$own"
cp -al "$prefix" "$own"
rm -f "$own/wineserver"
for reg in "$prefix"/*.reg; do
  cp --remove-destination "$reg" "$own/${reg##*/}"
done
