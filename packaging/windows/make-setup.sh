#!/bin/sh
# Builds the player's setup program from the Windows build's programs:
#   make-setup.sh VERSION BIN_DIR OUTFILE APP_ID
# BIN_DIR holds orvanel-launcher.exe, WebView2Loader.dll and the licence of
# the WebView2 SDK the loader comes from (WebView2-LICENSE.txt), as the
# Windows build leaves them in build/windows/bin; APP_ID is the
# build's single-instance id, whose object ("Local\" and the id) tells the
# setup that a launcher still runs. The running launcher's window, which the
# setup asks to close, has the class the window shell names (kWindowClass). The setup carries our licence, the SDK's and those
# of the libraries linked into the program (their Debian copyright files).
#
# With OVK_SIGN_CERT (PEM, the certificate and its chain) and OVK_SIGN_KEY
# (PEM private key; OVK_SIGN_PASS_FILE holds its passphrase if it has one)
# the program, the loader, the uninstaller and the setup are Authenticode
# signed (sign.sh; OVK_SIGN_TIMESTAMP names a time-stamp server).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
version=$1 bin=$2 out=$3 app_id=$4
webview2_license=$bin/WebView2-LICENSE.txt

fail() { echo "make-setup: $*" >&2; exit 1; }
for f in "$bin/orvanel-launcher.exe" "$bin/WebView2Loader.dll" "$webview2_license"; do
  [ -f "$f" ] || fail "missing $f (scripts/windows.sh build makes the program and fetches the WebView2 SDK)"
done
window_class=${OVK_WINDOW_CLASS:-$(sed -n 's/.*kWindowClass = L"\([^"]*\)";.*/\1/p' "$root/src/shell/windows/single_instance.h" 2>/dev/null)}
[ -n "$window_class" ] || fail "no kWindowClass in src/shell/windows/single_instance.h"
command -v makensis >/dev/null || fail "makensis not found (scripts/deps.sh windows installs nsis)"
signing=
if [ -n "${OVK_SIGN_CERT:-}${OVK_SIGN_KEY:-}" ]; then
  [ -f "${OVK_SIGN_CERT:-}" ] && [ -f "${OVK_SIGN_KEY:-}" ] ||
    fail "OVK_SIGN_CERT and OVK_SIGN_KEY must both name files"
  signing=1
fi

out_dir=$(dirname "$out")
mkdir -p "$out_dir"
out=$(cd "$out_dir" && pwd)/$(basename "$out")
stage=$(mktemp -d "$out_dir/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT

cp "$bin/orvanel-launcher.exe" "$bin/WebView2Loader.dll" "$stage/"
mkdir "$stage/licenses"
cp "$root/resources/linux/copyright" "$stage/licenses/orvanel-launcher.txt"
cp "$webview2_license" "$stage/licenses/webview2-sdk.txt"
# The libraries inside orvanel-launcher.exe: Debian's copyright file of the
# package each was built from (scripts/windows-deps.sh) or comes with.
for lib in curl:libcurl4-openssl-dev libzip:libzip-dev re2:libre2-dev zlib:libz-mingw-w64-dev \
  nlohmann-json:nlohmann-json3-dev mingw-w64-runtime:mingw-w64-common gcc-runtime:gcc-mingw-w64-base; do
  name=${lib%%:*} pkg=${lib#*:}
  src=/usr/share/doc/$pkg/copyright
  [ -f "$src" ] || fail "missing $src (scripts/deps.sh windows installs $pkg)"
  cp -L "$src" "$stage/licenses/$name.txt"
done

if [ -n "$signing" ]; then
  "$here/sign.sh" "$stage/orvanel-launcher.exe"
  "$here/sign.sh" "$stage/WebView2Loader.dll"
fi

tmp_out=$stage/$(basename "$out")
set -- -WX -V2 -NOCD \
  "-DOVK_VERSION=$version" \
  "-DOVK_STAGE=$stage" \
  "-DOVK_OUTFILE=$tmp_out" \
  "-DOVK_ICON=$root/resources/windows/orvanel-launcher.ico" \
  "-DOVK_WINDOW_CLASS=$window_class" \
  "-DOVK_INSTANCE=Local\\$app_id"
[ -z "$signing" ] || set -- "$@" "-DOVK_SIGN=$here/sign.sh"
makensis "$@" "$here/orvanel-launcher.nsi" >&2
[ -z "$signing" ] || "$here/sign.sh" "$tmp_out"
mv -f "$tmp_out" "$out"
echo "$out"
