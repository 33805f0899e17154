#!/usr/bin/env bash
# Installs the Debian packages the build, the launcher and the tests need, when any is missing.
# Usage: scripts/deps.sh [build|run|package|test|assets|windows]   (default: test, which is the full set;
# package: what scripts/package.sh needs; assets: the tools that regenerate renderer/assets, see tools/assets/;
# windows: the cross compiler, Wine and what scripts/windows-deps.sh builds from, see scripts/windows.sh)
set -euo pipefail
kind=${1:-test}

build_pkgs=(build-essential cmake pkg-config git ca-certificates
  nlohmann-json3-dev libre2-dev libcurl4-openssl-dev libssl-dev libzip-dev libyaml-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev)
# What the launcher window needs at run time beyond its libraries: the
# page's music goes through GStreamer (MP3 decoder, desktop sound output).
shell_pkgs=(gstreamer1.0-plugins-good gstreamer1.0-pulseaudio)
test_pkgs=(clang libclang-rt-14-dev chromium xvfb xauth unzip zip curl openssl
  iproute2 imagemagick x11-utils xdotool dbus util-linux nghttp2-server time bc
  desktop-file-utils appstream lintian ccache)
# The Debian package: dpkg-shlibdeps finds its library dependencies.
package_pkgs=(dpkg-dev)
asset_pkgs=(python3 python3-numpy python3-pil sox lame)
# Local copies of the page's rune face and emoji, for when the font service
# cannot be reached (the page's CSS names "Noto Sans Runic" first).
font_pkgs=(fonts-noto-core fonts-noto-color-emoji)
# The Windows build: MinGW-w64 (POSIX threads variant), Wine to run the
# programs, zlib for MinGW, Debian's header-only libraries, and dpkg-dev for
# `apt-get source` of the libraries built from Debian's sources; Xvfb for the
# window shell's tests, osslsigncode to sign their bootstrapper stand-in and
# a release (scripts/windows.sh package), NSIS for the setup program, openssl
# for the signing test's CA, and the -dev packages of the libraries built
# from source, whose copyright files the setup carries. (The WebView2 SDK
# comes from NuGet through the dotnet client, scripts/webview2-sdk.sh.)
windows_pkgs=(build-essential cmake pkg-config ca-certificates mingw-w64 g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev perl make
  nlohmann-json3-dev libcpp-httplib-dev unicode-data python3 python3-six ccache
  xvfb xauth osslsigncode nsis openssl libcurl4-openssl-dev libzip-dev libre2-dev)

case "$kind" in
  build) want=("${build_pkgs[@]}" "${shell_pkgs[@]}") ;;
  run) want=("${build_pkgs[@]}" "${shell_pkgs[@]}" "${font_pkgs[@]}") ;;
  package) want=("${build_pkgs[@]}" "${shell_pkgs[@]}" "${package_pkgs[@]}") ;;
  test) want=("${build_pkgs[@]}" "${shell_pkgs[@]}" "${package_pkgs[@]}" "${test_pkgs[@]}" "${font_pkgs[@]}") ;;
  assets) want=("${asset_pkgs[@]}") ;;
  windows) want=("${windows_pkgs[@]}") ;;
  *) echo "usage: $0 [build|run|package|test|assets|windows]" >&2; exit 2 ;;
esac

# Node.js comes with its own npm; Debian's npm package conflicts with some Node.js builds.
if [ "$kind" = test ] && ! command -v npm >/dev/null; then want+=(nodejs npm); fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

cmd="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && $cmd" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
# shellcheck disable=SC2086
$cmd
