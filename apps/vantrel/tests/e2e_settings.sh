#!/usr/bin/env bash
# End-to-end test of the settings window of the real Vantrel.exe under Wine:
#   e2e_settings.sh Vantrel.exe e2e_sendkeys.exe [shots folder]
# A second start shows the window (photographed); xdotool maximises it, records a new hotkey for the
# only rule by clicking its field and pressing the combination, and saves; the running program applies the file and the
# new combination fires the rule while the old one no longer does. Then a corner rule whose program has
# gone fails twice: the user is told once (a balloon, which needs the virtual desktop's notification
# area); a bottom-edge wheel rule dims the screen, which Wine can neither through DDC/CI nor the gamma
# ramp, and is told too; a second start with -activity turns the open window to its activity page
# (photographed).
# Runs in a Wine session of its own with a virtual desktop, so that X input reaches the window and the
# mouse hook. Exit 77 (skipped) without xdotool or ImageMagick.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_own_desktop_session VANTREL_SETTINGS_E2E_SESSION "$0" "$@"
e2e_init "$1"
sendkeys=$2
shots=${3:-$work/shots}
mkdir -p "$shots" "$data"

cat >"$data/config.json" <<'JSON'
{
  "version": 5,
  "global": {"enabled": true, "notify": true, "theme": "light", "log_level": "info",
             "osd": {"position": "bottom", "margin": 64}},
  "rules": [
    {"id": "e2e-notify", "name": "通知", "enabled": true, "notify": true, "priority": 100,
     "trigger": {"type": "hotkey", "hotkey": "ctrl+alt+n"},
     "actions": [{"type": "show_notification", "params": {"title": "Vantrel", "text": "e2e"}}],
     "cooldown_ms": 0}
  ]
}
JSON

run_vantrel >"$work/first.out" 2>&1 &
app_pid=$!
wait_for 60 'msg="tray created"' || fail "no start"

echo "== a second start shows the window"
run_vantrel >"$work/second.out" 2>&1
wait_for 30 'msg="settings window opened"' || fail "the settings window did not open"
sleep 2
import -window root "$shots/opened.png"

echo "== the hotkey is recorded and saved"
# Maximised, the window shows the rule's hotkey field without scrolling (1920x1080 desktop). A click
# starts recording; Esc leaves the value as it was; the combination pressed then is the new value.
xdotool mousemove 700 165 click --repeat 2 --delay 80 1
sleep 2
xdotool mousemove 500 765 click 1
sleep 0.5
xdotool keydown ctrl keydown alt
sleep 0.5
import -window root "$shots/recording.png"
xdotool keyup alt keyup ctrl
xdotool key Escape
sleep 0.3
xdotool mousemove 500 765 click 1
sleep 0.3
xdotool key --delay 80 ctrl+alt+m
sleep 0.5
import -window root "$shots/edited.png"
applied=$(grep -c 'msg="rules applied"' "$log")
xdotool mousemove 1847 67 click 1
wait_for 30 'msg="config saved" rules=1' || fail "the window did not save"
grep -q '"hotkey": "ctrl+alt+m"' "$data/config.json" || fail "config.json lacks the new hotkey: $(cat "$data/config.json")"
wait_for 30 'msg="rules applied"' $((applied + 1)) || fail "the saved file was not applied"
import -window root "$shots/saved.png"

echo "== the new hotkey fires, the old one does not"
fire_hotkey "$sendkeys" m e2e-notify || fail "ctrl+alt+m did not fire"
fired=$(grep -c 'msg="rule fired"' "$log")
wine "$sendkeys" ctrl alt n >/dev/null 2>&1
sleep 1
[ "$(grep -c 'msg="rule fired"' "$log")" -eq "$fired" ] || fail "the old hotkey still fires"

echo "== a corner rule whose program has gone: told once, and shown on the activity page"
tool=$work/tool.exe
cp "$sendkeys" "$tool"
cat >"$work/rules.json" <<JSON
{
  "version": 5,
  "global": {"enabled": true, "notify": true, "theme": "light", "log_level": "info",
             "osd": {"position": "bottom", "margin": 64}},
  "rules": [
    {"id": "gone-tool", "name": "右上角打开工具", "enabled": true, "notify": true, "priority": 100,
     "trigger": {"type": "mouse_corner", "corner": "top_right", "threshold_px": 32},
     "actions": [{"type": "launch_application", "params": {"path": "$(wjson "$tool")"}}],
     "cooldown_ms": 0},
    {"id": "dim", "name": "底部滚轮调暗", "enabled": true, "notify": true, "priority": 100,
     "trigger": {"type": "mouse_edge_wheel", "edge": "bottom", "direction": "down", "threshold_px": 32},
     "actions": [{"type": "brightness_down", "params": {"steps": 5}}],
     "cooldown_ms": 0}
  ]
}
JSON
put_config "$work/rules.json"
wait_for 30 'msg="trigger started" type=mouse_corner rule=gone-tool' || fail "the corner rule was not applied"
wait_for 30 'msg="trigger started" type=mouse_edge_wheel rule=dim' || fail "the wheel rule was not applied"
rm "$tool"  # the program goes after the rule was made
for n in 1 2; do
  xdotool mousemove 960 540
  xdotool mousemove 1917 2
  wait_for 30 'level=WARN msg="rule completed with errors" rule=gone-tool failed=1' "$n" ||
    fail "the corner rule did not fail ($n)"
done
grep -q 'msg="rule action invalid" rule=gone-tool action=launch_application' "$log" || fail "no record of the missing program"
wait_for 30 'msg="rule failure shown" rule=gone-tool' || fail "the failure was not told"
[ "$(grep -c 'msg="rule failure.* rule=gone-tool' "$log")" -eq 1 ] || fail "the failure was told more than once"
xdotool mousemove 960 540
screen_settled
import -window root "$shots/told.png"

xdotool mousemove 960 1078 click 5
wait_for 30 'msg="rule fired" rule=dim' || fail "the wheel rule did not fire"
wait_for 30 'msg="brightness adjust failed"' || fail "brightness did not fail under Wine"
wait_for 30 'msg="rule failure shown" rule=dim' || fail "the brightness failure was not told"
xdotool mousemove 960 540

run_vantrel -activity >"$work/third.out" 2>&1 || fail "a second start with -activity failed: $(cat "$work/third.out")"
wait_for 30 'msg="activity page shown" entries=' || fail "the activity page was not shown"
# Newest first: the two failures folded into one line, the corner rule applied, and what came before.
grep 'msg="activity page shown"' "$log" | grep -Eq 'entries=([3-9]|[1-9][0-9]+)$' || fail "the page shows too little"
screen_settled
import -window root "$shots/activity.png"

stop_vantrel
echo "--- app.log"; grep -v 'msg="trigger started"' "$log"; echo "e2e settings: every check passed"
