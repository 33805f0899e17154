#!/bin/sh
# Runs the window shell's tests (shell_windows_tests.exe) under Wine on a
# display of their own, inside a network namespace with only loopback up:
# the launcher they start loads the community's configuration and status as
# it would for a player, and those requests reach the test's own server
# (below) or fail here instead of leaving the machine. Wine's server makes
# its programs' sockets in its own namespace, so the tests run in a prefix
# of their own (PREFIX-shell, hard links to PREFIX's files with a copy of
# its registry, as make_prefixes.sh makes the other one) whose server starts
# inside the namespace.
#
# The bootstrapper cases need signed programs and a CA the system trusts.
# Wine takes its trusted roots from the host's bundle
# (/etc/ssl/certs/ca-certificates.crt), so inside a mount namespace of the
# test's own that file is the host's bundle plus a throw-away CA made here;
# nothing outside the namespace trusts it, and its key goes with the run.
# win_child.exe is signed with osslsigncode: by a code-signing certificate
# "Microsoft Corporation" of that CA, by one of another publisher of the same
# CA, and by a self-signed "Microsoft Corporation"; the tests read them from
# OVK_TEST_SIGNED (a Unix folder).
#
# The community's own server is one of the namespace's: with OVK_NODE
# (node) and OVK_CONFIG_URL (the build's configuration address) set and ip
# at hand, the HTTPS server of the browser tests
# (tests/browser/lib/netns-server.mjs) listens on a documentation address on
# the namespace's loopback, a hosts file of the mount namespace maps the
# configuration's host and the cache host to it, and its certificate comes
# from the same throw-away CA. It serves the configuration, naming a cache
# manifest, and that manifest; the tests read what it serves (site.json) and
# the requests it saw (served.txt, one line each) in OVK_TEST_SITE (a Unix
# folder). The address is TEST-NET-3, which the launcher's download policy
# takes for a public one: the policy tested is the player's.
#   shell_test.sh EMULATOR PREFIX WIN_CHILD.exe TESTS.exe ARGS...
set -eu
emulator=$1 prefix=$2 child=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
server=$here/../browser/lib/netns-server.mjs
address=203.0.113.10
cache_host=unduh.orvanel-senmire.id
for tool in unshare xvfb-run openssl osslsigncode; do
  if ! command -v $tool >/dev/null; then
    echo "skipped: needs $tool"
    exit 77
  fi
done
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: needs root (namespaces)"
  exit 77
fi
signed=$(mktemp -d "${TMPDIR:-/tmp}/ovk-signed.XXXXXX")
trap 'rm -rf "$signed"' EXIT
(
  cd "$signed"
  quiet() { "$@" >/dev/null 2>&1 || { echo "shell_test.sh: $* failed" >&2; exit 1; }; }
  quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Orvanel Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash"
  printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\nauthorityKeyIdentifier=keyid:always\n' >leaf.cnf
  for who in "microsoft:Microsoft Corporation" "other:Someone Else"; do
    name=${who%%:*}
    quiet openssl req -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" -subj "/CN=${who#*:}"
    quiet openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$name.pem" -days 2 \
      -extfile leaf.cnf
  done
  quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.pem -days 2 \
    -subj "/CN=Microsoft Corporation" -addext "basicConstraints=critical,CA:FALSE" \
    -addext "extendedKeyUsage=codeSigning"
  cp "$child" unsigned.exe
  for name in microsoft other self; do
    quiet osslsigncode sign -certs "$name.pem" -key "$name.key" -h sha256 -n "Orvanel test" \
      -in "$child" -out "$name.exe"
  done
  cat /etc/ssl/certs/ca-certificates.crt ca.pem >bundle.pem
  if [ -n "${OVK_NODE:-}" ] && [ -n "${OVK_CONFIG_URL:-}" ] && command -v ip >/dev/null; then
    mkdir site
    rest=${OVK_CONFIG_URL#https://}
    config_host=${rest%%/*} config_path=/${rest#*/}
    printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:%s,DNS:%s\n' \
      "$config_host" "$cache_host" >server.cnf
    quiet openssl req -newkey rsa:2048 -nodes -keyout site/server.key -out server.csr -subj "/CN=$config_host"
    quiet openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out site/server.pem -days 2 \
      -extfile server.cnf
    printf '127.0.0.1 localhost\n%s %s %s\n' "$address" "$config_host" "$cache_host" >site/hosts
    version=2026.12.18
    cat >site/site.json <<JSON
{ "docs": {
    "$config_path": { "serverName": "Orvanel Senmire",
                      "cachePackage": { "manifestUrl": "https://$cache_host/ovk/manifest.json" } },
    "/ovk/manifest.json": { "version": "$version", "updated": "2026-12-18T08:00:00Z", "size": 3221225472,
                            "url": "https://$cache_host/ovk/paket-$version.zip",
                            "sha256": "$(printf 'paket %s' "$version" | sha256sum | cut -d' ' -f1)" } } }
JSON
  fi
  rm -f ./*.key
) || exit 1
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
export OVK_TEST_SIGNED="$signed"
if [ -d "$signed/site" ]; then export OVK_TEST_SITE="$signed/site"; fi
unshare --net --mount sh -c '
  ip link set lo up 2>/dev/null || true
  mount --bind "$OVK_TEST_SIGNED/bundle.pem" /etc/ssl/certs/ca-certificates.crt || exit 1
  server=
  if [ -n "${OVK_TEST_SITE:-}" ]; then
    ip addr add "$1/32" dev lo || exit 1
    mount --bind "$OVK_TEST_SITE/hosts" /etc/hosts || exit 1
    "$OVK_NODE" "$2" "$1" "$OVK_TEST_SITE/server.key" "$OVK_TEST_SITE/server.pem" "$OVK_TEST_SITE/site.json" \
      >"$OVK_TEST_SITE/served.txt" &
    server=$!
    until grep -qx ready "$OVK_TEST_SITE/served.txt"; do
      kill -0 $server 2>/dev/null || { echo "shell_test.sh: the HTTPS server did not start" >&2; exit 1; }
      sleep 0.1
    done
  fi
  shift 2
  status=0
  xvfb-run -a -s "-screen 0 1600x900x24 -nolisten tcp" sh -c "OVK_WINE_DISPLAY=\"\$DISPLAY\" exec \"\$@\"" sh "$@" ||
    status=$?
  if [ -n "$server" ]; then
    kill $server
    wait $server || true
  fi
  exit $status
' sh "$address" "$server" "$emulator" "$own" "$@" || status=$?
WINEPREFIX=$own timeout 60 "$wineserver" -w 2>/dev/null || WINEPREFIX=$own "$wineserver" -k 2>/dev/null || true
exit "$status"
