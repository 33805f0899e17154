#!/bin/sh
# Signing a release: a throw-away CA and a code-signing certificate it
# issued sign the program, the loader, the uninstaller and the setup
# (make-setup.sh with OVK_SIGN_CERT / OVK_SIGN_KEY); osslsigncode verifies
# each against that CA, and the unsigned setup of the fixture does not pass.
#   sign_test.sh MAKE_SETUP VERSION BIN_DIR APP_ID   (environment: lib.sh)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
make_setup=$1 version=$2 bin=$3 app_id=$4
rm -rf "$OVK_WORK"
mkdir -p "$OVK_WORK"
pki=$OVK_WORK/pki
mkdir "$pki"

step "a CA and a code-signing certificate"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orvanel Test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
  -keyout "$pki/ca.key" -out "$pki/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=Orvanel Senmire" \
  -keyout "$pki/sign.key" -out "$pki/sign.csr" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$pki/ext"
openssl x509 -req -in "$pki/sign.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial -days 2 \
  -extfile "$pki/ext" -out "$pki/sign.pem" 2>/dev/null

verify() {
  osslsigncode verify -CAfile "$pki/ca.pem" -in "$1" >"$OVK_WORK/verify.log" 2>&1
}

step "the unsigned setup does not verify"
! verify "$OVK_SETUPS/setup-a.exe" || fail "the unsigned setup verified"

step "a signed setup"
setup=$OVK_WORK/orvanel-launcher-setup-$version.exe
OVK_SIGN_CERT=$pki/sign.pem OVK_SIGN_KEY=$pki/sign.key "$make_setup" "$version" "$bin" "$setup" "$app_id" >/dev/null
verify "$setup" || { cat "$OVK_WORK/verify.log"; fail "the setup's signature does not verify"; }

step "what it installs is signed too"
fresh_prefix
install "$setup" || fail "the signed setup exited with $?"
for f in orvanel-launcher.exe uninstall.exe; do
  verify "$default_dir/$f" || { cat "$OVK_WORK/verify.log"; fail "$f does not verify"; }
done
# Microsoft's loader keeps Microsoft's signature, first; ours is nested
# beside it and verifies on its own.
loader=$default_dir/WebView2Loader.dll
if osslsigncode extract-signature -in "$bin/WebView2Loader.dll" -out "$OVK_WORK/ms.sig" >/dev/null 2>&1; then
  osslsigncode verify -index 0 -in "$loader" >"$OVK_WORK/verify.log" 2>&1 || true
  grep -q "CN=Microsoft Corporation" "$OVK_WORK/verify.log" || fail "the loader lost Microsoft's signature"
  osslsigncode verify -CAfile "$pki/ca.pem" -index 1 -in "$loader" >"$OVK_WORK/verify.log" 2>&1 ||
    { cat "$OVK_WORK/verify.log"; fail "the loader's nested signature does not verify"; }
else
  verify "$loader" || { cat "$OVK_WORK/verify.log"; fail "WebView2Loader.dll does not verify"; }
fi
echo "PASS: sign"
