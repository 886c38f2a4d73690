#!/usr/bin/env bash
# End-to-end test of the tray menu of the real Vantrel.exe under Wine:
#   e2e_tray.sh Vantrel.exe [shots folder]
# The menu is opened with a right click on the icon in the taskbar of Wine's virtual desktop
# (photographed) and driven with the keyboard as a user may: the engine switch writes "enabled" to the
# file and applies it, start at login writes the Run value, and "退出" ends the program in order.
# Runs in a Wine session of its own (the virtual desktop is a setting of the prefix). Exit 77
# (skipped) when xdotool or ImageMagick is missing.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_own_desktop_session VANTREL_TRAY_E2E_SESSION "$0" "$@"
e2e_init "$1"
shots=${2:-$work/shots}
mkdir -p "$shots"

run_vantrel >"$work/app.out" 2>&1 &
app_pid=$!
wait_for 60 'msg="tray created"' || fail "no tray"

# The icon is the last one of the notification area, at the right end of the taskbar.
menu() {  # menu <keys...>: opens the menu and presses the keys
  screen_settled
  import -window root "$work/no-menu.png"
  xdotool mousemove 1909 1069 click 3
  screen_changed "$work/no-menu.png" || fail "the tray menu did not open"
  [ -n "${1:-}" ] && xdotool key --delay 150 "$@"
}
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

echo "== the menu"
menu
import -window root "$shots/menu.png"
xdotool key Escape

echo "== the engine switch"
menu Down Return
wait_for 30 'msg="global enabled updated" enabled=false' || fail "the engine switch did not apply"
grep -q '"enabled": false' "$data/config.json" || fail "config.json does not say enabled false"
menu Down Return
wait_for 30 'msg="global enabled updated" enabled=true' || fail "the engine switch did not turn back on"
grep -q '"enabled": true' "$data/config.json" || fail "config.json does not say enabled true"

echo "== start at login"
menu Down Down Return
for _ in $(seq 1 50); do
  wine reg query "$run_key" 2>/dev/null | grep -qi 'Vantrel' && break
  sleep 0.2
done
value=$(wine reg query "$run_key" 2>/dev/null | grep -i 'Vantrel' | tr -d '\r')
[ -n "$value" ] || fail "no Run value after start at login was checked"
echo "Run value: $value"
echo "$value" | grep -qi 'Vantrel.exe' || fail "the Run value does not start the program: $value"
menu Down Down Return
for _ in $(seq 1 50); do
  wine reg query "$run_key" 2>/dev/null | grep -qi 'Vantrel' || break
  sleep 0.2
done
wine reg query "$run_key" 2>/dev/null | grep -qi 'Vantrel' && fail "the Run value stays after start at login was cleared"

echo "== 退出"
menu Up Return
for _ in $(seq 1 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "Vantrel.exe still runs after 退出"
wait "$app_pid"
app_pid=""
tail3=$(tail -n 3 "$log" | sed -E 's/^time=[^ ]+ //')
want3='level=INFO msg="runtime stopped"
level=INFO msg="application exited"
level=INFO msg=bye'
[ "$tail3" = "$want3" ] || fail "the end is out of order: $tail3"
[ -s "$data/logs/clean-quit.flag" ] || fail "no clean-quit marker"
echo "--- app.log"; cat "$log"; echo "e2e tray: every check passed"
