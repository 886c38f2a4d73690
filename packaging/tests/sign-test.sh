#!/usr/bin/env bash
# sign-test.sh VANTREL_EXE WATCHDOG_EXE VERSION [ICON]
# Makes a throwaway code-signing certificate, builds the release with it and verifies the Authenticode
# signatures of both programs and of the installer against that certificate; a file changed after
# signing must fail verification, and without a certificate nothing is signed.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
vantrel=$1 watchdog=$2 version=$3 icon=${4:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
check() {
  local what=$1
  shift
  if "$@" >"$tmp/last.log" 2>&1; then echo "ok: $what"; else echo "FAIL: $what"; cat "$tmp/last.log"; failures=$((failures + 1)); fi
}
fails() { ! "$@"; }
verify() { osslsigncode verify -CAfile "$tmp/cert.pem" -in "$1"; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/key.pem" -out "$tmp/cert.pem" -days 2 \
  -subj "/CN=Vantrel throwaway test signer" -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1
openssl pkcs12 -export -out "$tmp/cert.pfx" -inkey "$tmp/key.pem" -in "$tmp/cert.pem" -passout pass:throwaway

# Without a certificate: nothing is signed.
cp "$watchdog" "$tmp/plain.exe"
check "no certificate, no signature" "$here/sign.sh" "$tmp/plain.exe"
check "file left as it was" cmp "$watchdog" "$tmp/plain.exe"

export VANTREL_SIGN_PFX=$tmp/cert.pfx VANTREL_SIGN_PASS=throwaway
name=Vantrel-$version-windows-amd64-TEST-BUILD
check "release built with signing" "$here/make-dist.sh" "$tmp/dist" "$name" "$version" "$vantrel" "$watchdog" "$icon"
stage=$tmp/dist/stage
check "Vantrel.exe signature verifies" verify "$stage/Vantrel.exe"
check "watchdog.exe signature verifies" verify "$stage/watchdog.exe"
check "installer signature verifies" verify "$tmp/dist/$name-setup.exe"
check "zip holds the signed programs" sh -c "cd '$tmp' && unzip -q -o dist/$name.zip watchdog.exe -d z && cmp z/watchdog.exe '$stage/watchdog.exe'"

# A byte changed in the signed program's code must break the signature.
cp "$stage/watchdog.exe" "$tmp/tampered.exe"
printf '\x90' | dd of="$tmp/tampered.exe" bs=1 seek=4096 conv=notrunc status=none
check "tampered file fails verification" fails verify "$tmp/tampered.exe"

echo "signing test: $((failures == 0 ? 1 : 0)) passed, $failures failed"
[ "$failures" -eq 0 ]
