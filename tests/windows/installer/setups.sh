#!/bin/sh
# The setup tests' fixture: the base Wine prefix every test copies, and two
# setups built by packaging/windows/make-setup.sh from the build's program:
# version A (the project's) and version B, whose program differs by a few
# bytes at its end, so that a test can tell which one is installed.
#   setups.sh MAKE_SETUP RUNNER BASE_PREFIX OUT VERSION_A VERSION_B BIN_DIR APP_ID
set -eu
make_setup=$1 runner=$2 base=$3 out=$4 version_a=$5 version_b=$6 bin=$7 app_id=$8

rm -rf "$out"
mkdir -p "$out/a" "$out/b"
for build in a b; do
  cp "$bin/orvanel-launcher.exe" "$bin/WebView2Loader.dll" "$bin/WebView2-LICENSE.txt" "$out/$build/"
done
printf 'ovk setup test build B\n' >>"$out/b/orvanel-launcher.exe"
"$make_setup" "$version_a" "$out/a" "$out/setup-a.exe" "$app_id" >/dev/null
"$make_setup" "$version_b" "$out/b" "$out/setup-b.exe" "$app_id" >/dev/null

if [ ! -f "$base/.ovk-null-display" ]; then
  rm -rf "$base"
  "$runner" "$base" cmd /c exit 0
  # Wine's null display driver: windows exist (the running launcher's, which
  # the setup finds and asks to close) with no X server.
  "$runner" "$base" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
  wineserver=${OVK_WINESERVER:-/usr/lib/wine/wineserver}
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver)
  # The registry is copied by the tests once the server has saved it and gone.
  WINEPREFIX=$base "$wineserver" -w
  touch "$base/.ovk-null-display"
fi
echo "setups and base prefix ready in $out"
