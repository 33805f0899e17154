#!/bin/sh
# Runs the window shell's tests (shell_windows_tests.exe) under Wine on a
# display of their own, inside a network namespace with only loopback up:
# the launcher they start loads the community's configuration and status as
# it would for a player, and those requests must fail here instead of
# leaving the machine. Wine's server makes its programs' sockets in its own
# namespace, so the tests run in a prefix of their own (PREFIX-shell, hard
# links to PREFIX's files with a copy of its registry, as make_prefixes.sh
# makes the other one) whose server starts inside the namespace.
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
#   shell_test.sh EMULATOR PREFIX WIN_CHILD.exe TESTS.exe ARGS...
set -eu
emulator=$1 prefix=$2 child=$3
shift 3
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
  quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Orvanel Test Code CA" \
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
unshare --net --mount sh -c '
  ip link set lo up 2>/dev/null || true
  mount --bind "$OVK_TEST_SIGNED/bundle.pem" /etc/ssl/certs/ca-certificates.crt || exit 1
  exec xvfb-run -a -s "-screen 0 1600x900x24 -nolisten tcp" sh -c "OVK_WINE_DISPLAY=\"\$DISPLAY\" exec \"\$@\"" sh "$@"
' sh "$emulator" "$own" "$@" || status=$?
WINEPREFIX=$own timeout 60 "$wineserver" -w 2>/dev/null || WINEPREFIX=$own "$wineserver" -k 2>/dev/null || true
exit "$status"
