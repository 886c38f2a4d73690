#!/usr/bin/env bash
# End-to-end test of the pointer gestures' optional gates in the real Vantrel.exe under Wine, driven by
# X input (xdotool):
#   e2e_gestures.sh Vantrel.exe
# - a corner with "delay_ms" 600: brushed for 150 ms it does not fire, resting in it fires;
# - a corner with "ignore_when_button_down": a drag into it (button held) does not fire, a plain move
#   in does;
# - a corner with "modifiers" "ctrl": entered without ctrl it does not fire, with ctrl held it does;
# - an edge wheel with "modifiers" "shift" running "brightness_down" for the monitor under the pointer:
#   it fires only with shift held, and (Wine has no DDC/CI) the change is refused for that monitor
#   without falling back to the desktop's gamma ramp.
# Each "does not fire" is shown by a later gesture of the same rule that does fire: the rule's count is
# then exactly one. The corner rules run the "delay" action, which touches nothing of the system.
#
# Runs in a Wine session of its own with a virtual desktop (X input reaches low-level hooks only there).
# Exit 77 (skipped) when xdotool or ImageMagick is missing.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_own_desktop_session VANTREL_GESTURES_E2E_SESSION "$0" "$@"
e2e_init "$1"
mkdir -p "$data"

rule() {
  local id=$1 trigger=$2
  printf '    {"id": "%s", "name": "%s", "enabled": true, "notify": false, "priority": 100,\n' "$id" "$id"
  printf '     "trigger": {"type": "mouse_corner", %s},\n' "$trigger"
  printf '     "actions": [{"type": "delay", "params": {"ms": 1}}], "cooldown_ms": 0}'
}
{
  cat <<'JSON'
{
  "version": 5,
  "global": {"enabled": true, "notify": false, "theme": "system", "log_level": "debug",
             "osd": {"position": "bottom", "margin": 64}},
  "rules": [
JSON
  rule slow '"corner": "top_right", "delay_ms": 600'
  echo ","
  rule nodrag '"corner": "top_left", "ignore_when_button_down": true'
  echo ","
  rule ctrl '"corner": "bottom_right", "modifiers": "ctrl"'
  cat <<'JSON'
,
    {"id": "dim-here", "name": "dim-here", "enabled": true, "notify": false, "priority": 100,
     "trigger": {"type": "mouse_edge_wheel", "edge": "bottom", "modifiers": "shift"},
     "actions": [{"type": "brightness_down", "params": {"steps": 5, "monitors": "under_pointer"}}],
     "cooldown_ms": 0}
  ]
}
JSON
} >"$data/config.json"

fired() { grep -c -- "msg=\"rule fired\" rule=$1 " "$log"; }

xdotool mousemove 960 540
run_vantrel >"$work/app.out" 2>&1 &
app_pid=$!
wait_for 60 'msg="rules applied" active=4 bad=0 triggers=4' || fail "the four rules were not applied"
wait_for 30 'msg="osd pointer started"' || fail "no pointer handling"

echo "== delay_ms 600: a corner brushed for 150 ms does not fire"
# One xdotool run, so that the brush lasts 150 ms however busy the machine is; then a second's pause in
# the middle, so that a firing of the brush (600 ms after it began) would come before the next gesture.
xdotool mousemove 1915 5 sleep 0.15 mousemove 960 540 sleep 1

echo "== modifiers ctrl: entered without ctrl it does not fire, with ctrl held it does"
xdotool mousemove 1915 1075 sleep 0.1 mousemove 960 540
xdotool keydown ctrl
xdotool mousemove 1915 1075
wait_for 30 'msg="rule fired" rule=ctrl ' || { xdotool keyup ctrl; fail "the ctrl corner did not fire with ctrl held"; }
xdotool keyup ctrl mousemove 960 540
# One reading task handles a rule's gestures in order: a firing without ctrl would be logged first.
[ "$(fired ctrl)" -eq 1 ] || fail "the ctrl corner fired $(fired ctrl) times, want 1"
[ "$(fired slow)" -eq 0 ] || fail "the 150 ms brush fired the slow corner"

echo "== delay_ms 600: resting in the corner fires it"
xdotool mousemove 1915 5
wait_for 30 'msg="rule fired" rule=slow ' || fail "resting in the slow corner did not fire"
xdotool mousemove 960 540

echo "== ignore_when_button_down: a drag into the corner does not fire, a plain move does"
xdotool mousedown 1 sleep 0.1 mousemove 5 5 sleep 0.3 mouseup 1 sleep 0.1 mousemove 960 540
xdotool mousemove 5 5
wait_for 30 'msg="rule fired" rule=nodrag ' || fail "a plain move into the corner did not fire"
xdotool mousemove 960 540
[ "$(fired nodrag)" -eq 1 ] || fail "the drag fired the corner ($(fired nodrag) firings, want 1)"
[ "$(fired slow)" -eq 1 ] || fail "the slow corner fired $(fired slow) times, want 1"

echo "== edge wheel with shift, brightness of the monitor under the pointer"
# Without shift the notch is nothing; with shift the rule fires. Wine has no DDC/CI, so the change is
# refused for that monitor, and the desktop-wide gamma ramp is not touched instead.
xdotool mousemove 960 1075 click 5
xdotool keydown shift
xdotool click 5
wait_for 30 'msg="rule fired" rule=dim-here ' || { xdotool keyup shift; fail "the shift wheel did not fire"; }
xdotool keyup shift
wait_for 30 'msg="brightness adjust failed".*under the pointer' || fail "no refusal for the monitor under the pointer"
[ "$(fired dim-here)" -eq 1 ] || fail "the edge wheel fired $(fired dim-here) times, want 1"
grep -q 'msg="brightness adjusted' "$log" && fail "the brightness was changed some other way"

stop_vantrel
echo "--- app.log"; cat "$log"; echo "e2e gestures: every check passed"
