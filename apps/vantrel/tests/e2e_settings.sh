#!/usr/bin/env bash
# End-to-end test of the settings window of the real Vantrel.exe under Wine:
#   e2e_settings.sh Vantrel.exe e2e_sendkeys.exe [shots folder]
# A second start shows the window (photographed); xdotool maximises it, changes the hotkey of the only
# rule by clicking into its field and typing, and saves; the running program applies the file and the
# new combination fires the rule while the old one no longer does. Runs in a Wine session of its own
# with a virtual desktop, so that X input reaches the window. Exit 77 (skipped) without xdotool or
# ImageMagick.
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

echo "== the hotkey is changed and saved"
# Maximised, the window shows the rule's hotkey field without scrolling (1920x1080 desktop).
xdotool mousemove 700 165 click --repeat 2 --delay 80 1
sleep 2
xdotool mousemove 500 765 click 1
sleep 0.3
xdotool key --delay 80 End BackSpace m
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

stop_vantrel
echo "--- app.log"; grep -v 'msg="trigger started"' "$log"; echo "e2e settings: every check passed"
