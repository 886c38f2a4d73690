#!/usr/bin/env bash
# End-to-end test of the key actions in the real Vantrel.exe under Wine:
#   e2e_keys.sh Vantrel.exe e2e_mouse.exe e2e_keyspy.exe
# Two screen corners (driven with SendInput by e2e_mouse.exe) run "send_keys" and "media_key"; the
# low-level keyboard hook of e2e_keyspy.exe records the keys the program injects, in order, and keeps
# them from reaching anything else. A rule whose send_keys setting the program refuses is left out
# (counted as bad) and sends nothing.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${VANTREL_WINE_SESSION:-}" ]; then
  exec "$here/../../../scripts/wine-session" bash "$0" "$@"
fi
mouse=$2 keyspy=$3
source "$here/e2e_lib.sh"
e2e_init "$1"
keys=$work/keys.txt

spy_pid=""
cleanup_spy() { [ -n "$spy_pid" ] && { touch "$keys.stop"; wait "$spy_pid" 2>/dev/null; }; }
trap 'cleanup_spy; rm -rf "$work"' EXIT
mkdir -p "$data"
cat >"$data/config.json" <<JSON
{
  "version": 5,
  "global": {"enabled": true, "notify": false, "theme": "system", "log_level": "debug",
             "osd": {"position": "bottom", "margin": 64}},
  "rules": [
    {"id": "next-desktop-keys", "name": "右上角：下一个桌面", "enabled": true, "notify": false, "priority": 100,
     "trigger": {"type": "mouse_corner", "corner": "top_right", "screen": "all", "threshold_px": 32},
     "actions": [{"type": "send_keys", "params": {"keys": "ctrl+win+right"}},
                 {"type": "media_key", "params": {"key": "next"}}],
     "cooldown_ms": 0},
    {"id": "show-desktop-keys", "name": "左上角：显示桌面", "enabled": true, "notify": false, "priority": 100,
     "trigger": {"type": "mouse_corner", "corner": "top_left", "screen": "all", "threshold_px": 32},
     "actions": [{"type": "send_keys", "params": {"keys": "Win+D"}}],
     "cooldown_ms": 0},
    {"id": "bad-keys", "name": "写错的按键", "enabled": true, "notify": false, "priority": 100,
     "trigger": {"type": "mouse_corner", "corner": "bottom_right", "screen": "all", "threshold_px": 32},
     "actions": [{"type": "send_keys", "params": {"keys": "ctrl+pause"}}],
     "cooldown_ms": 0}
  ]
}
JSON
run_vantrel >"$work/app.out" 2>&1 &
app_pid=$!
wait_for 60 'msg="rules applied"' || fail "no rules applied"
# The refused setting leaves its rule out; the two others run.
grep -q 'msg="rules applied" active=2 bad=1 ' "$log" || fail "want two active rules and one refused"
wait_for 30 'msg="trigger started".*mouse_corner' 2 || fail "the corner triggers did not start"
wine "$keyspy" "$(w "$keys")" >/dev/null 2>&1 &
spy_pid=$!
wait_until 10 test -e "$keys.ready" || fail "the key recorder did not start"


echo "== top-right corner: ctrl+win+right as one chord, then the next-track media key"
from=$(lines)
mouse move 960 540
mouse move 1917 2
wait_for 30 'msg="rule fired" rule=next-desktop-keys' || fail "the top-right rule did not fire"
expect_keys 10 "$from" "down 0x11" "down 0x5b" "down 0x27" "up 0x27" "up 0x5b" "up 0x11" "down 0xb0" "up 0xb0" ||
  fail "send_keys ctrl+win+right, media_key next"
wait_for 10 'msg="rule action ok" rule=next-desktop-keys action=media_key' || fail "no record of the media key"

echo "== top-left corner: win+d"
from=$(lines)
mouse move 960 540
mouse move 2 2
wait_for 30 'msg="rule fired" rule=show-desktop-keys' || fail "the top-left rule did not fire"
expect_keys 10 "$from" "down 0x5b" "down 0x44" "up 0x44" "up 0x5b" || fail "send_keys win+d"

echo "== bottom-right corner: the refused rule sends nothing"
from=$(lines)
mouse move 960 540
mouse move 1917 1077
mouse move 960 540
mouse move 2 2
# The next corner's keys arrive with nothing before them.
wait_for 30 'msg="rule fired" rule=show-desktop-keys' 2 || fail "the top-left rule did not fire again"
expect_keys 10 "$from" "down 0x5b" "down 0x44" "up 0x44" "up 0x5b" || fail "keys from the refused rule"
grep -q 'msg="rule fired" rule=bad-keys' "$log" && fail "the refused rule fired"

stop_vantrel
echo "--- app.log"; cat "$log"; echo "e2e keys: every check passed"
