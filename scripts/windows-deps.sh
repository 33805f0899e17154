#!/usr/bin/env bash
# The libraries the Windows build links, cross-compiled once from Debian's own
# source packages into a prefix outside the clone and keyed by their versions
# (and by this script), so that a second build finds them ready.
#
#   scripts/windows-deps.sh            prints the prefix, building it first when missing
#
# The prefix: $OVK_WINDOWS_DEPS if set, else /var/cache/ovk-windows-deps/<key>
# for root, else ~/.cache/ovk-windows-deps/<key>.
#
# libcurl (Schannel TLS, so certificates are checked against the Windows
# store), libzip, RE2 and GoogleTest are the libraries the Linux build uses;
# zlib comes from Debian's MinGW package; nlohmann-json and cpp-httplib are
# Debian's header packages, copied in so that the cross compiler never sees
# /usr/include. OpenSSL is built for the tests alone: their local HTTPS servers
# and throw-away CA are the same code as on Linux. The programs themselves use
# Schannel and CNG.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
triple=x86_64-w64-mingw32
export CC=$triple-gcc-posix CXX=$triple-g++-posix

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "windows-deps: $1 needs root (run scripts/windows.sh as root once)" >&2
    exit 1
  fi
}

# The source entry: the Debian archive this machine already installs from,
# as deb-src, so that apt checks what it fetches against the same signed
# release files.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/ovk-windows-src.sources
  [ -f "$list" ] && return 0
  need_root "adding a deb-src entry"
  local from=/etc/apt/sources.list.d/debian.sources
  if [ -f "$from" ]; then
    sed -e 's/^Types:.*/Types: deb-src/' "$from" >"$list"
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' >/etc/apt/sources.list.d/ovk-windows-src.list
    : >"$list"
  else
    echo "windows-deps: no Debian archive configured" >&2
    exit 1
  fi
  apt-get update -q >/dev/null
}

candidate() { apt-cache policy "$1" | awk '/Candidate:/ {print $2}'; }

# What the prefix is made of: each library's Debian version, the compiler's,
# and this script.
key_material() {
  local p
  for p in libcurl4-openssl-dev libzip-dev libre2-dev libgtest-dev libssl-dev libz-mingw-w64-dev \
           nlohmann-json3-dev libcpp-httplib-dev g++-mingw-w64-x86-64-posix; do
    echo "$p $(candidate "$p")"
  done
  sha256sum "$here/windows-deps.sh" | cut -d' ' -f1
}

key=$(key_material | sha256sum | cut -c1-16)
if [ -n "${OVK_WINDOWS_DEPS:-}" ]; then
  prefix=$OVK_WINDOWS_DEPS
elif [ "$(id -u)" -eq 0 ]; then
  prefix=/var/cache/ovk-windows-deps/$key
else
  prefix=${XDG_CACHE_HOME:-$HOME/.cache}/ovk-windows-deps/$key
fi
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

ensure_deb_src
work=$(mktemp -d "${TMPDIR:-/tmp}/ovk-windows-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
: >"$work/fetched.txt"
# A run that stopped half-way goes on from the last library it finished.
mkdir -p "$prefix.part"/{include,lib/pkgconfig,lib/cmake}
out=$prefix.part
built() { [ -f "$out/.built-$1" ]; }
mark() { touch "$out/.built-$1"; }
jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Fetches and unpacks (Debian patches applied, signatures and checksums
# checked by apt) a source package, newest version first; a mirror that lacks
# the newest one's files falls back to the one before. Prints its folder.
fetch() {
  local pkg=$1 dir v
  mkdir -p "$work/src/$pkg"
  for v in $(apt-cache showsrc --only-source "$pkg" | awk '/^Version:/ {print $2}' | sort -rV); do
    if (cd "$work/src/$pkg" && apt-get source -q --only-source "$pkg=$v" >"$work/src/$pkg.log" 2>&1); then
      dir=$(find "$work/src/$pkg" -mindepth 1 -maxdepth 1 -type d | head -1)
      if [ -n "$dir" ]; then
        echo "$pkg $v" >>"$work/fetched.txt"
        echo "$dir"
        return 0
      fi
    fi
    rm -rf "${work:?}/src/$pkg"/*
  done
  cat "$work/src/$pkg.log" >&2
  echo "windows-deps: apt-get source $pkg fetched nothing" >&2
  exit 1
}

cmake_lib() {
  local src=$1; shift
  cmake -S "$src" -B "$src/_build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/mingw-w64-x86_64.cmake" \
    -DOVK_WINDOWS_DEPS="$out" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
    "${launcher[@]}" "$@" >"$src/_build.log" 2>&1 || { tail -40 "$src/_build.log" >&2; exit 1; }
  cmake --build "$src/_build" -j "$jobs" >>"$src/_build.log" 2>&1 || { tail -40 "$src/_build.log" >&2; exit 1; }
  cmake --install "$src/_build" >>"$src/_build.log" 2>&1
}

echo "windows-deps: building into $prefix (once)" >&2

# Header-only libraries: Debian's headers, and a CMake package / pkg-config
# file pointing at the copy.
cp -r /usr/include/nlohmann "$out/include/"
mkdir -p "$out/lib/cmake/nlohmann_json"
nl_ver=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev | sed 's/-.*//')
cat >"$out/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" <<EOF
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "\${CMAKE_CURRENT_LIST_DIR}/../../../include")
endif()
EOF
cat >"$out/lib/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake" <<EOF
set(PACKAGE_VERSION "$nl_ver")
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
EOF
# Debian's libcpp-httplib-dev holds the declarations of a shared library;
# its source package holds the whole library as the one header upstream
# ships, which is what a static Windows build takes. With OpenSSL, as on
# Linux: the tests' HTTPS servers are httplib's.
if ! built httplib; then
httplib=$(fetch cpp-httplib)
cp "$httplib/httplib.h" "$out/include/httplib.h"
hl_ver=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev | sed 's/[+-].*//')
cat >"$out/lib/pkgconfig/cpp-httplib.pc" <<EOF
prefix=$out
includedir=\${prefix}/include
Name: cpp-httplib
Description: C++ HTTP/HTTPS server and client library (Debian's source, header-only)
Version: $hl_ver
Requires: openssl
Cflags: -I\${includedir} -DCPPHTTPLIB_OPENSSL_SUPPORT
Libs: -lws2_32 -lcrypt32
EOF
mark httplib
fi

# OpenSSL, for the tests' HTTPS servers and CA only.
if ! built openssl; then
ssl=$(fetch openssl)
(cd "$ssl" && ./Configure mingw64 --prefix="$out" --libdir=lib --openssldir="$out/ssl" \
    no-shared no-tests no-module no-legacy no-engine no-dso no-comp no-capieng \
    no-ui-console no-idea no-mdc2 no-rc5 no-camellia no-seed no-aria no-sm2 no-sm3 no-sm4 \
    no-whirlpool no-srp no-asm >"$ssl/_build.log" 2>&1 &&
  make -j "$jobs" build_libs >>"$ssl/_build.log" 2>&1 &&
  make install_dev >>"$ssl/_build.log" 2>&1) || { tail -40 "$ssl/_build.log" >&2; exit 1; }
mark openssl
fi

if ! built curl; then
curl=$(fetch curl)
# libcurl 7.88 still calls connect() on a socket that its socket-option
# callback reported as connected already (CURL_SOCKOPT_ALREADY_CONNECTED, how
# the guarded client hands over the socket it dialled). Linux answers 0 there,
# Winsock WSAEISCONN, which fails the transfer. curl 8 returns before that
# call; the same return is added here, and the build stops if the code it
# belongs to is not found.
before=$(grep -c 'if(cf->connected) {' "$curl/lib/cf-socket.c")
perl -0pi -e 's{(    result = cf_socket_open\(cf, data\);\n    if\(result\)\n      goto out;\n)(\n    /\* Connect TCP socket \*/)}{$1    if(cf->connected) {\n      *done = TRUE;\n      return CURLE_OK;\n    }\n$2}' \
  "$curl/lib/cf-socket.c"
[ "$(grep -c 'if(cf->connected) {' "$curl/lib/cf-socket.c")" -gt "$before" ] ||
  { echo "windows-deps: the already-connected fix does not apply to $curl/lib/cf-socket.c" >&2; exit 1; }
cmake_lib "$curl" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON \
  -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF \
  -DUSE_NGHTTP2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
  -DCURL_USE_GSSAPI=OFF -DENABLE_UNIX_SOCKETS=OFF -DCURL_ZLIB=ON \
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
mark curl
fi

if ! built libzip; then
zip=$(fetch libzip)
cmake_lib "$zip" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF \
  -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
mark libzip
fi

if ! built re2; then
re2=$(fetch re2)
# Debian's source leaves out the generated tables; its build makes them from
# the system's Unicode data (package unicode-data), and so does this one.
make -C "$re2" REBUILD_TABLES=1 re2/perl_groups.cc re2/unicode_casefold.cc re2/unicode_groups.cc \
  >"$re2/_tables.log" 2>&1 || { tail -20 "$re2/_tables.log" >&2; exit 1; }
cmake_lib "$re2" -DRE2_BUILD_TESTING=OFF
if [ ! -f "$out/lib/pkgconfig/re2.pc" ]; then
  cat >"$out/lib/pkgconfig/re2.pc" <<EOF
prefix=$out
Name: re2
Description: RE2 is a fast, safe, thread-friendly regular expression engine.
Version: $(candidate libre2-dev | sed 's/+.*//')
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lre2
EOF
fi
mark re2
fi

if ! built googletest; then
gtest=$(fetch googletest)
cmake_lib "$gtest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
mark googletest
fi

# Everything is linked statically: what a library needs privately is needed
# outright.
for pc in "$out"/lib/pkgconfig/*.pc; do
  priv=$(sed -n 's/^Libs.private: *//p' "$pc" | tr '\n' ' ')
  if [ -n "$priv" ]; then
    sed -i -e "s|^Libs: \(.*\)|Libs: \1 $priv|" -e '/^Libs.private:/d' "$pc"
  fi
  sed -i -e "s|$out|$prefix|g" "$pc"
done
{ grep -rl --null "$out" "$out/lib/cmake" || true; } | xargs -0 -r sed -i -e "s|$out|$prefix|g"

{ key_material; echo "built from (this run):"; cat "$work/fetched.txt"; } >>"$out/versions.txt"
touch "$out/.complete"
rm -rf "$prefix"
mv "$out" "$prefix"
echo "$prefix"
