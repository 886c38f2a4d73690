#!/usr/bin/env bash
# make-dist.sh OUT_DIR VERSION VANTREL_EXE WATCHDOG_EXE [ICON]
# Makes the release in OUT_DIR: Vantrel-<version>-windows-amd64.zip (both programs, the README and
# the licence) and Vantrel-<version>-windows-amd64-setup.exe (the NSIS installer). The programs, the
# installer and its uninstaller are signed when sign.sh is given a certificate.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
out=$1 version=$2 vantrel=$3 watchdog=$4 icon=${5:-}
name=Vantrel-$version-windows-amd64
stage=$out/stage

rm -rf "$stage"
mkdir -p "$stage"
cp "$vantrel" "$stage/Vantrel.exe"
cp "$watchdog" "$stage/watchdog.exe"
cp "$src/README.md" "$stage/README.md"
cp "$here/LICENSE.txt" "$stage/LICENSE.txt"
"$here/sign.sh" "$stage/Vantrel.exe" "$stage/watchdog.exe"

rm -f "$out/$name.zip"
(cd "$stage" && zip -q -X "$out/$name.zip" Vantrel.exe watchdog.exe README.md LICENSE.txt)

nsis=(-V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out/$name-setup.exe")
[ -n "$icon" ] && nsis+=(-DICON="$icon")
[ -n "${VANTREL_SIGN_PFX:-}" ] && nsis+=(-DSIGN="$here/sign.sh")
makensis "${nsis[@]}" "$here/vantrel.nsi"
echo "$out/$name.zip"
echo "$out/$name-setup.exe"
