#!/usr/bin/env bash
# update-trust-test.sh SOURCE_DIR
# Configures Windows builds in temporary folders the ways a person might, and checks which update key
# each program would trust and what its "dist" target makes: a build without a preset (tests on) trusts
# the throwaway key and names its zip and installer as a test build; a build without tests trusts the
# release key at the https feed and makes release names; a build without tests is refused when given
# the local plain-http feed, and when it is reconfigured from a test build's folder.
set -uo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/update-trust-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); return 1; fi
}
configure() {  # configure FOLDER [cmake options...]
  local dir=$work/$1
  shift
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" "$@" >"$dir.log" 2>&1
}
# The name the dist target gives the zip and the installer (make-dist.sh's second argument).
dist_name() { ninja -C "$work/$1" -t commands dist | sed -n 's/.*make-dist\.sh [^ ]* \([^ ]*\) .*/\1/p'; }
trusted_key() { sed -n 's/.*kPublicKey = "\(.*\)";/\1/p' "$work/$1/src/update/generated/update/feed_settings.h"; }
feed() { sed -n 's/.*kFeedURL = "\(.*\)";/\1/p' "$work/$1/src/update/generated/update/feed_settings.h"; }
throwaway=$(sed -n 's/^set(VANTREL_UPDATE_THROWAWAY_KEY "\(.*\)")$/\1/p' "$src/cmake/UpdateFeed.cmake")
[ "${#throwaway}" -eq 44 ] || { echo "FAIL: cannot read the throwaway key"; exit 1; }
version=$(sed -n 's/^project(Vantrel VERSION \([0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")

check "a build without a preset configures" configure plain
check "  and trusts the throwaway key" [ "$(trusted_key plain)" = "$throwaway" ]
check "  and names its release files as a test build ($(dist_name plain))" \
  [ "$(dist_name plain)" = "Vantrel-$version-windows-amd64-TEST-BUILD" ]

check "a build without tests configures" configure release -DVANTREL_TESTS=OFF
check "  and trusts the release key" sh -c "[ -n '$(trusted_key release)' ] && [ '$(trusted_key release)' != '$throwaway' ]"
check "  at an https feed ($(feed release))" sh -c "case '$(feed release)' in https://*) true ;; *) false ;; esac"
check "  and makes release names ($(dist_name release))" [ "$(dist_name release)" = "Vantrel-$version-windows-amd64" ]

check "a build without tests is refused with the local feed" \
  sh -c "! { cmake -S '$src' -B '$work/http' -G Ninja -DCMAKE_TOOLCHAIN_FILE='$src/cmake/mingw-w64.cmake' \
    -DVANTREL_TESTS=OFF -DVANTREL_UPDATE_FEED=http://127.0.0.1:47631/update-windows-amd64.json >'$work/http.log' 2>&1; }"
check "  saying why" grep -q "throwaway update key or a feed that is not https" "$work/http.log" ||
  tail -20 "$work/http.log"
check "the test build's folder reconfigured without tests is refused" sh -c "! cmake -S '$src' -B '$work/plain' -DVANTREL_TESTS=OFF >'$work/re.log' 2>&1"
check "  saying why" grep -q "throwaway update key or a feed that is not https" "$work/re.log" ||
  tail -20 "$work/re.log"

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "update trust: every check passed"
