#!/usr/bin/env bash
# signupdate's round trip: a new key signs a file, the manifest verifies against the printed public
# key, the key given as a file, on standard input or as a literal signs alike, and a changed file or
# another key does not verify.
#   test.sh <signupdate>
set -uo pipefail
tool=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/signupdate-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

pub=$("$tool" keygen "$work/k") || fail "keygen"
[ "${#pub}" -eq 44 ] || fail "public key $pub"
[ "$("$tool" pubkey "$work/k")" = "$pub" ] || fail "pubkey of the file"
head -c 300000 /dev/urandom >"$work/Vantrel.exe"
"$tool" sign "$work/k" "$work/Vantrel.exe" 1.2.3 https://example.test/Vantrel.exe "notes" >"$work/m.json" || fail "sign"
grep -q '"version": "1.2.3"' "$work/m.json" || fail "manifest: $(cat "$work/m.json")"
"$tool" verify "$pub" "$work/Vantrel.exe" "$work/m.json" >/dev/null || fail "verify"
# Ed25519 signatures are deterministic: every way of giving the key gives the same manifest.
"$tool" sign - "$work/Vantrel.exe" 1.2.3 https://example.test/Vantrel.exe "notes" <"$work/k" | cmp -s - "$work/m.json" ||
  fail "key on standard input"
"$tool" sign "base64:$(cat "$work/k")" "$work/Vantrel.exe" 1.2.3 https://example.test/Vantrel.exe "notes" |
  cmp -s - "$work/m.json" || fail "key as a literal"

printf 'x' | dd of="$work/Vantrel.exe" bs=1 seek=150000 conv=notrunc 2>/dev/null
"$tool" verify "$pub" "$work/Vantrel.exe" "$work/m.json" 2>/dev/null && fail "a changed file verified"
other=$("$tool" keygen "$work/k2")
"$tool" sign "$work/k2" "$work/Vantrel.exe" 1.2.3 https://example.test/Vantrel.exe >"$work/m2.json"
"$tool" verify "$pub" "$work/Vantrel.exe" "$work/m2.json" 2>/dev/null && fail "another key verified"
"$tool" verify "$other" "$work/Vantrel.exe" "$work/m2.json" >/dev/null || fail "verify with the other key"
"$tool" sign "$work/k" "$work/Vantrel.exe" 1.2.3 ftp://example.test/x >/dev/null 2>&1 && fail "signed an ftp address"
echo "signupdate: every check passed"
