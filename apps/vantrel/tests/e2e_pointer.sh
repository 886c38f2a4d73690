#!/usr/bin/env bash
# End-to-end test of the pointer gestures of the default rules in the real Vantrel.exe under Wine:
#   e2e_pointer.sh Vantrel.exe e2e_mouse.exe e2e_keyspy.exe
# The pointer and wheel are driven with SendInput; a low-level keyboard hook in e2e_keyspy.exe (which
# also stands for the shell and its Task View in front) records the keys the program injects. Under
# Wine the shell's desktop manager is missing and setting the endpoint's level is not implemented, so
# the gestures take the fallbacks: media keys for the volume, the Task View key sequence for the
# desktop switch.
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
# The default rules, with the debug records that tell how many mouse hooks the program installed.
mkdir -p "$data"
sed 's/"log_level": "info"/"log_level": "debug"/' "$here/../../../testdata/config/default.json" >"$data/config.json"
run_vantrel >"$work/app.out" 2>&1 &
app_pid=$!
wait_for 60 'msg="rules applied"' || fail "no rules applied"
wait_for 30 'msg="trigger started".*mouse_corner' || fail "the corner trigger did not start"
wait_for 30 'msg="tray created"' || fail "no tray"
# Five pointer triggers and the capsule's pointer handling share one system hook.
wait_for 30 'msg="osd pointer started"' || fail "no osd pointer handling"
grep -q 'msg="osd pointer started" mouse_hooks=1[^0-9]*$' "$log" || fail "not exactly one mouse hook"
wine "$keyspy" "$(w "$keys")" >/dev/null 2>&1 &
spy_pid=$!
for _ in $(seq 1 100); do [ -e "$keys.ready" ] && break; sleep 0.1; done
[ -e "$keys.ready" ] || fail "the key recorder did not start"



echo "== top edge, wheel up one notch: four volume steps as two media-key presses"
from=$(lines)
mouse move 960 540
mouse move 960 0
mouse wheel 1
wait_for 30 'msg="rule fired" rule=volume-top-wheel-up' || fail "the top-edge wheel rule did not fire"
expect_keys 10 "$from" "down 0xaf" "up 0xaf" "down 0xaf" "up 0xaf" || fail "volume keys"

echo "== bottom-left corner: the desktop switch falls back to Task View"
from=$(lines)
mouse move 960 540
mouse move 3 1076
wait_for 30 'msg="rule fired" rule=desktop-left-bottom' || fail "the corner rule did not fire"
wait_for 30 'msg="virtual desktop COM failed, falling back to task view"' || fail "no fallback record"
# Windows+Tab, then (the helper's Task View window being in front) the arrow of the first alternate
# switch and Enter.
expect_keys 10 "$from" "down 0x5b" "down 0x09" "up 0x09" "up 0x5b" "down 0x27" "up 0x27" "down 0x0d" "up 0x0d" ||
  { cat "$keys.fg"; fail "task view keys"; }
# Resting in the corner fires nothing more.
mouse move 2 1077
sleep 1
[ "$(grep -c 'msg="rule fired" rule=desktop-left-bottom' "$log")" -eq 1 ] || fail "the corner fired again while resting"

echo "== a \"com\" volume step meets the endpoint's refusal and falls back to media keys"
cat >"$work/rules.json" <<JSON
{
  "version": 5,
  "global": {"enabled": true, "notify": true, "theme": "system", "log_level": "info",
             "osd": {"position": "bottom", "margin": 64}},
  "rules": [
    {"id": "com-up", "name": "c", "enabled": true, "notify": true, "priority": 100,
     "trigger": {"type": "mouse_edge_wheel", "edge": "top", "direction": "up", "threshold_px": 32},
     "actions": [{"type": "volume_up", "params": {"steps": 3, "method": "com"}}],
     "cooldown_ms": 0}
  ]
}
JSON
put_config "$work/rules.json"
wait_for 30 'msg="rules applied" active=1 bad=0 triggers=1' || fail "the com rule was not applied"
from=$(lines)
mouse move 960 540
mouse move 960 1
mouse wheel 1
wait_for 30 'msg="rule fired" rule=com-up' || fail "the com rule did not fire"
wait_for 30 'level=WARN msg="volume COM failed, falling back to media key" action=volume_up' ||
  fail "no fallback record"
expect_keys 10 "$from" "down 0xaf" "up 0xaf" "down 0xaf" "up 0xaf" || fail "fallback keys (3 steps: two presses)"

# Wheel turns away from the edge reach no rule.
fired=$(grep -c 'msg="rule fired"' "$log")
mouse move 960 540
mouse wheel 1
sleep 1
[ "$(grep -c 'msg="rule fired"' "$log")" -eq "$fired" ] || fail "a wheel turn in the middle fired a rule"

stop_vantrel
echo "--- app.log"; cat "$log"; echo "e2e pointer: every check passed"
