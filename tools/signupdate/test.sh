#!/usr/bin/env bash
# signupdate's round trip: a new key is written owner-only and never over an existing file; it signs a
# program whose version resource names the version it is signed as, the manifest verifies against the
# printed public key, the key given as a file, on standard input or as a literal signs alike, and a
# changed file, a changed version, another key or a program of another version does not verify.
#   test.sh <signupdate> <test_program>
set -uo pipefail
tool=$1 make_program=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/signupdate-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

pub=$("$tool" keygen "$work/k") || fail "keygen"
[ "${#pub}" -eq 44 ] || fail "public key $pub"
[ "$(stat -c %a "$work/k")" = 600 ] || fail "key file mode $(stat -c %a "$work/k"), want 600"
# Even with a permissive umask.
(umask 000 && "$tool" keygen "$work/k-open" >/dev/null) || fail "keygen under umask 000"
[ "$(stat -c %a "$work/k-open")" = 600 ] || fail "key file mode under umask 000: $(stat -c %a "$work/k-open")"
cp "$work/k" "$work/k.before"
"$tool" keygen "$work/k" >/dev/null 2>"$work/err" && fail "keygen replaced an existing key file"
grep -q "never replaced" "$work/err" || fail "keygen over a key: $(cat "$work/err")"
cmp -s "$work/k" "$work/k.before" || fail "keygen changed an existing key file"
ln -s "$work/elsewhere" "$work/link"
"$tool" keygen "$work/link" >/dev/null 2>&1 && fail "keygen wrote through a symbolic link"
[ -e "$work/elsewhere" ] && fail "keygen created the target of a symbolic link"
[ "$("$tool" pubkey "$work/k")" = "$pub" ] || fail "pubkey of the file"

"$make_program" 1.2.3 300000 "$work/Vantrel.exe" || fail "test program"
"$tool" sign "$work/k" "$work/Vantrel.exe" 1.2.3 https://example.test/Vantrel.exe "notes" >"$work/m.json" || fail "sign"
grep -q '"version": "1.2.3"' "$work/m.json" || fail "manifest: $(cat "$work/m.json")"
grep -q '"sha512": "[0-9a-f]\{128\}"' "$work/m.json" || fail "manifest without digest: $(cat "$work/m.json")"
"$tool" verify "$pub" "$work/Vantrel.exe" "$work/m.json" >/dev/null || fail "verify"
# Ed25519 signatures are deterministic: every way of giving the key gives the same manifest.
"$tool" sign - "$work/Vantrel.exe" 1.2.3 https://example.test/Vantrel.exe "notes" <"$work/k" | cmp -s - "$work/m.json" ||
  fail "key on standard input"
"$tool" sign "base64:$(cat "$work/k")" "$work/Vantrel.exe" 1.2.3 https://example.test/Vantrel.exe "notes" |
  cmp -s - "$work/m.json" || fail "key as a literal"

# A program is signed only as the version it records.
"$tool" sign "$work/k" "$work/Vantrel.exe" 1.2.4 https://example.test/Vantrel.exe >/dev/null 2>"$work/err" &&
  fail "signed 1.2.3 as 1.2.4"
grep -q 'version is "1.2.3"' "$work/err" || fail "sign as another version: $(cat "$work/err")"
head -c 300000 /dev/urandom >"$work/random.bin"
"$tool" sign "$work/k" "$work/random.bin" 1.2.3 https://example.test/Vantrel.exe >/dev/null 2>&1 &&
  fail "signed a file without a version resource"
# The version cannot be raised in the manifest without the key.
sed 's/"version": "1.2.3"/"version": "1.2.4"/' "$work/m.json" >"$work/raised.json"
"$tool" verify "$pub" "$work/Vantrel.exe" "$work/raised.json" >/dev/null 2>&1 && fail "a raised version verified"
# Nor can a program of another version take the place of the signed one.
"$make_program" 1.2.0 300000 "$work/older.exe"
"$tool" verify "$pub" "$work/older.exe" "$work/m.json" >/dev/null 2>&1 && fail "an older program verified"

printf 'y' | dd of="$work/Vantrel.exe" bs=1 seek=150000 conv=notrunc 2>/dev/null
"$tool" verify "$pub" "$work/Vantrel.exe" "$work/m.json" >/dev/null 2>&1 && fail "a changed file verified"
other=$("$tool" keygen "$work/k2")
"$tool" sign "$work/k2" "$work/Vantrel.exe" 1.2.3 https://example.test/Vantrel.exe >"$work/m2.json"
"$tool" verify "$pub" "$work/Vantrel.exe" "$work/m2.json" >/dev/null 2>&1 && fail "another key verified"
"$tool" verify "$other" "$work/Vantrel.exe" "$work/m2.json" >/dev/null || fail "verify with the other key"
"$tool" sign "$work/k" "$work/Vantrel.exe" 1.2.3 ftp://example.test/x >/dev/null 2>&1 && fail "signed an ftp address"
echo "signupdate: every check passed"
