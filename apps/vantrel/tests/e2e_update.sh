#!/usr/bin/env bash
# End-to-end test of the update under Wine, inside the suite's Wine session (or a session of its own
# when started outside one):
#   e2e_update.sh Vantrel.exe watchdog.exe signupdate signing.key feed-url e2e_sendkeys.exe
# The program and its supervisor are copied to a folder of their own; the supervisor starts the program.
# The newer release is this very Vantrel.exe with its version resource raised by one patch level, signed
# with the test build's throwaway key and served with python's http.server at the address the test
# build was configured with. First the feed offers the running release itself under the newer version
# number, its manifest changed after signing: the manifest is rejected and nothing is offered. Then the
# server hands out a tampered copy: the update is refused, the program file stays as it was, nothing of
# the download is left, the old program keeps running. Then the signed copy: it is installed, the old
# program ends without the clean-quit marker, the new one starts at once (the supervisor records an
# update restart) and reports the new version. Last, the tray's "检查更新…" answers in the window: up
# to date, a broken manifest, a feed that does not answer.
# With VANTREL_E2E_SHOTS set to a folder, screenshots of the updater's window are saved there.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${VANTREL_WINE_SESSION:-}" ]; then
  exec "$here/../../../scripts/wine-session" bash "$0" "$@"
fi
exe=$1 watchdog=$2 signupdate=$3 key=$4 feed=$5 sendkeys=$6

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-e2e-update.XXXXXX")
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
app=$work/app
local_dir=$work/local
serve=$work/serve
mkdir -p "$app" "$local_dir" "$serve"
data=$local_dir/Vantrel
log=$data/logs/app.log
wdlog=$data/logs/watchdog.log
w() { winepath -w "$1" 2>/dev/null; }

fail() {
  echo "FAIL: $*"
  [ -f "$log" ] && { echo "--- app.log"; cat "$log"; }
  [ -f "$wdlog" ] && { echo "--- watchdog.log"; cat "$wdlog"; }
  wine taskkill /F /IM Vantrel.exe >/dev/null 2>&1
  wine taskkill /F /IM watchdog.exe >/dev/null 2>&1
  exit 1
}
# wait_for <seconds> <file> <pattern> [count]: until the file holds the pattern at least count times.
wait_for() {
  local limit=$(($1 * 10)) file=$2 n=${4:-1}
  for _ in $(seq 1 "$limit"); do
    [ -f "$file" ] && [ "$(grep -c -- "$3" "$file")" -ge "$n" ] && return 0
    sleep 0.1
  done
  return 1
}
shot() {
  [ -n "${VANTREL_E2E_SHOTS:-}" ] || return 0
  mkdir -p "$VANTREL_E2E_SHOTS" && import -window root "$VANTREL_E2E_SHOTS/$1.png" 2>/dev/null
}
# The window of the offer has the update button as the first stop of the keyboard focus.
accept_offer() {
  sleep 1
  wine "$sendkeys" "$(printf '\t')" >/dev/null 2>&1 || fail "cannot send Tab"
  sleep 0.5
  wine "$sendkeys" "$(printf '\r')" >/dev/null 2>&1 || fail "cannot send Enter"
}
# The supervisor with its own LOCALAPPDATA (set by cmd for the child only); it starts the program.
start_supervised() { wine cmd /c "set LOCALAPPDATA=$(w "$local_dir")&& $(w "$app/watchdog.exe") -supervise" >/dev/null 2>&1 & }
quit_program() {
  wine taskkill /IM Vantrel.exe >/dev/null 2>&1
  wait_for 30 "$wdlog" "正常退出" "$1" || fail "the supervisor did not see an orderly quit"
}

cp "$exe" "$app/Vantrel.exe" && cp "$watchdog" "$app/watchdog.exe" || fail "cannot copy the programs"
cp "$app/Vantrel.exe" "$work/original.exe"

echo "== the newer release"
current=$(wine "$app/Vantrel.exe" -version | sed -E 's/^Vantrel ([0-9]+\.[0-9]+\.)([0-9]+) .*$/\1\2/' | tr -d '\r')
newer=$(echo "$current" | awk -F. '{printf "%d.%d.%d", $1, $2, $3 + 1}')
[ "${#newer}" -eq "${#current}" ] || fail "version $current cannot be raised in place"
python3 - "$app/Vantrel.exe" "$serve/newer.exe" "$current" "$newer" <<'PY' || fail "cannot raise the version resource"
import sys
src, dst, old, new = sys.argv[1:]
data = open(src, "rb").read()
o, n = old.encode("utf-16-le") + b"\0\0", new.encode("utf-16-le") + b"\0\0"
if data.count(o) < 1:
    sys.exit("no version string " + old)
open(dst, "wb").write(data.replace(o, n))
PY
file_url="${feed%/*}/Vantrel.exe"
"$signupdate" sign "$key" "$serve/newer.exe" "$newer" "$file_url" "端到端测试版本" >"$serve/update-windows-amd64.json" ||
  fail "signupdate failed"
# The tampered copy: one byte flipped in the middle, served under the signed manifest.
python3 - "$serve/newer.exe" "$serve/tampered.exe" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0xFF
open(sys.argv[2], "wb").write(bytes(data))
PY
# The running release, correctly signed as what it is, then offered as the newer version.
"$signupdate" sign "$key" "$work/original.exe" "$current" "$file_url" >"$serve/original.json" ||
  fail "signupdate failed for the running release"
sed "s/\"version\": \"$current\"/\"version\": \"$newer\"/" "$serve/original.json" >"$serve/raised.json"
grep -q "\"version\": \"$newer\"" "$serve/raised.json" || fail "cannot raise the manifest's version"
cp "$serve/update-windows-amd64.json" "$serve/signed.json"
cp "$serve/raised.json" "$serve/update-windows-amd64.json"
cp "$work/original.exe" "$serve/Vantrel.exe"

hostport=${feed#http://}
hostport=${hostport%%/*}
python3 -m http.server "${hostport##*:}" --bind "${hostport%%:*}" --directory "$serve" >"$work/http.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 50); do
  python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1])" "$feed" 2>/dev/null && break
  sleep 0.1
done
python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1])" "$feed" 2>/dev/null ||
  fail "the local feed does not answer at $feed"

echo "== an older release under a raised version is not offered"
start_supervised
wait_for 60 "$log" 'msg="update manifest rejected".*signature does not match' ||
  fail "a manifest with a raised version was not rejected"
grep -q 'msg="update available"' "$log" && fail "an older release was offered as $newer"
quit_program 1

echo "== a tampered release is refused"
cp "$serve/signed.json" "$serve/update-windows-amd64.json"
cp "$serve/tampered.exe" "$serve/Vantrel.exe"
start_supervised
wait_for 60 "$log" "msg=\"update available\" version=$current latest=$newer" || fail "no update offered"
shot offer
accept_offer
wait_for 60 "$log" 'msg="update refused"' || fail "the tampered release was not refused"
sleep 1
shot refused
cmp -s "$app/Vantrel.exe" "$work/original.exe" || fail "the program file changed"
leftover=$(ls "$app" | grep -v -x -e Vantrel.exe -e watchdog.exe)
[ -z "$leftover" ] && echo "nothing left of the download" || fail "left in the program folder: $leftover"
grep -q 'msg="update installed"' "$log" && fail "the tampered release was installed"
# The old program still runs: it answers a second start by handing over.
wine cmd /c "set LOCALAPPDATA=$(w "$local_dir")&& $(w "$app/Vantrel.exe")" >/dev/null 2>&1
wait_for 10 "$log" 'msg="second instance requested"' || fail "the old program does not run any more"
quit_program 2

echo "== a signed release is installed and started"
cp "$serve/newer.exe" "$serve/Vantrel.exe"
start_supervised
wait_for 60 "$log" "msg=\"update available\" version=$current latest=$newer" 2 || fail "no second offer"
accept_offer
wait_for 60 "$log" 'msg="update installed"' || fail "the signed release was not installed"
wait_for 30 "$log" 'msg="update restart"' || fail "no update restart"
wait_for 60 "$log" "msg=starting version=\"Vantrel $newer " || fail "the new version did not start"
wait_for 30 "$wdlog" "检测到 Vantrel.exe 新实例（更新重启）" || fail "the supervisor did not see an update restart"
cmp -s "$app/Vantrel.exe" "$serve/newer.exe" || fail "the program file is not the new release"
# The new program compares itself with the feed at its first check and clears away the old file.
wait_for 60 "$log" "msg=\"no update available\" version=$newer latest=$newer" || fail "the new program offers itself again"
[ -e "$app/Vantrel.exe.old" ] && fail "the old program file was left behind"
grep -q '秒后重启' "$wdlog" && fail "the supervisor restarted the program as after a crash"
[ "$(wine "$app/Vantrel.exe" -version | tr -d '\r' | awk '{print $2}')" = "$newer" ] || fail "-version does not report $newer"

echo "== the tray's update check answers in the window"
# The tray icon sits at the top left of the screen; its menu is walked with the keyboard to "检查更新…".
tray_check() {
  local before
  before=$(grep -c 'msg="update check started" interactive=true' "$log")
  xdotool mousemove 12 30 click 3
  sleep 1
  xdotool key Down Down Down Down Return
  wait_for 20 "$log" 'msg="update check started" interactive=true' $((before + 1)) || fail "the tray's item did not check"
}
tray_check
wait_for 20 "$log" "msg=\"no update available\" version=$newer latest=$newer" 2 || fail "no answer to the tray's check"
sleep 1
shot up-to-date
echo '{"version": ' >"$serve/update-windows-amd64.json"
tray_check
wait_for 20 "$log" 'msg="update manifest rejected"' 2 || fail "a broken manifest was not rejected"
sleep 1
shot broken-manifest
kill "$server_pid" && wait "$server_pid" 2>/dev/null
server_pid=""
tray_check
wait_for 30 "$log" 'msg="update check failed"' || fail "a feed that does not answer was not reported"
sleep 1
shot feed-down
quit_program 3

echo "--- app.log"; cat "$log"
echo "--- watchdog.log"; cat "$wdlog"
echo "e2e update: every check passed"
