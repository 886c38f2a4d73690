#!/usr/bin/env bash
# sign.sh FILE...
# Signs Windows executables in place with Authenticode (osslsigncode) when a certificate is given:
#   VANTREL_SIGN_PFX       a PKCS#12 file with the certificate and its key
#   VANTREL_SIGN_PASS      its password (may be empty)
#   VANTREL_SIGN_TIMESTAMP a timestamp server address (optional)
# Without VANTREL_SIGN_PFX it does nothing.
set -euo pipefail
[ -n "${VANTREL_SIGN_PFX:-}" ] || exit 0
for f in "$@"; do
  args=(sign -pkcs12 "$VANTREL_SIGN_PFX" -pass "${VANTREL_SIGN_PASS:-}" -h sha256 -n Vantrel)
  [ -n "${VANTREL_SIGN_TIMESTAMP:-}" ] && args+=(-ts "$VANTREL_SIGN_TIMESTAMP")
  osslsigncode "${args[@]}" -in "$f" -out "$f.signed" >/dev/null
  mv -f "$f.signed" "$f"
done
