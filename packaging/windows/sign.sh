#!/bin/sh
# Authenticode-signs one Windows program in place with osslsigncode:
#   sign.sh FILE
# OVK_SIGN_CERT: PEM certificate (with its chain); OVK_SIGN_KEY: PEM private
# key; OVK_SIGN_PASS_FILE: the key's passphrase, if any (read from the file,
# never from the command line); OVK_SIGN_TIMESTAMP: an RFC 3161 time-stamp
# server, if wanted. A file that is signed already (Microsoft's loader)
# keeps that signature and gets ours beside it, nested.
set -eu
file=$1
: "${OVK_SIGN_CERT:?}" "${OVK_SIGN_KEY:?}"
set -- sign -certs "$OVK_SIGN_CERT" -key "$OVK_SIGN_KEY" -h sha256 \
  -n "Orvanel Launcher" -i "https://orvanel-senmire.id"
[ -z "${OVK_SIGN_PASS_FILE:-}" ] || set -- "$@" -readpass "$OVK_SIGN_PASS_FILE"
[ -z "${OVK_SIGN_TIMESTAMP:-}" ] || set -- "$@" -ts "$OVK_SIGN_TIMESTAMP"
tmp=$(mktemp "$file.sign.XXXXXX")
trap 'rm -f "$tmp" "$tmp.sig"' EXIT
if osslsigncode extract-signature -in "$file" -out "$tmp.sig" >/dev/null 2>&1; then
  set -- "$@" -nest
fi
rm -f "$tmp"
osslsigncode "$@" -in "$file" -out "$tmp" >/dev/null
mv -f "$tmp" "$file"
