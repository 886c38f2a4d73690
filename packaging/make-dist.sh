#!/usr/bin/env bash
# make-dist.sh OUT_DIR NAME VERSION VANTREL_EXE WATCHDOG_EXE [ICON [SCHEMA_PROGRAM]]
# Makes the release in OUT_DIR: NAME.zip (both programs, the README, the licence and config.schema.json,
# the JSON Schema of "config.json" as SCHEMA_PROGRAM -schema prints it: the program built for this
# machine from the same sources, so that no Wine is needed) and NAME-setup.exe
# (the NSIS installer), NAME being Vantrel-<version>-windows-amd64 for a release and that name with
# "-TEST-BUILD" for a build whose programs trust the test update key. The programs ship without their
# debug information; the programs as built go to NAME-symbols.zip, which turns the module offsets of a
# crash record into source lines (addr2line -e Vantrel.exe). The programs, the installer and its
# uninstaller are signed when sign.sh is given a certificate.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
out=$1 name=$2 version=$3 vantrel=$4 watchdog=$5 icon=${6:-} schema_program=${7:-}
stage=$out/stage

rm -rf "$stage"
mkdir -p "$stage"
strip=x86_64-w64-mingw32-strip
command -v "$strip" >/dev/null || strip=cp
for p in "$vantrel:Vantrel.exe" "$watchdog:watchdog.exe"; do
  if [ "$strip" = cp ]; then cp "${p%%:*}" "$stage/${p##*:}"; else "$strip" --strip-debug -o "$stage/${p##*:}" "${p%%:*}"; fi
done
rm -f "$out/$name-symbols.zip"
zip -q -j -X "$out/$name-symbols.zip" "$vantrel" "$watchdog"
cp "$src/README.md" "$stage/README.md"
cp "$here/LICENSE.txt" "$stage/LICENSE.txt"
files=(Vantrel.exe watchdog.exe README.md LICENSE.txt)
if [ -n "$schema_program" ]; then
  "$schema_program" -schema >"$stage/config.schema.json"
  files+=(config.schema.json)
else
  echo "make-dist: no schema program given: the zip has no config.schema.json" >&2
fi
"$here/sign.sh" "$stage/Vantrel.exe" "$stage/watchdog.exe"

rm -f "$out/$name.zip"
(cd "$stage" && zip -q -X "$out/$name.zip" "${files[@]}")

nsis=(-V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out/$name-setup.exe")
[ -n "$icon" ] && nsis+=(-DICON="$icon")
[ -n "${VANTREL_SIGN_PFX:-}" ] && nsis+=(-DSIGN="$here/sign.sh")
makensis "${nsis[@]}" "$here/vantrel.nsi"
echo "$out/$name.zip"
echo "$out/$name-setup.exe"
echo "$out/$name-symbols.zip"
