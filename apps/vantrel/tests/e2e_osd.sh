#!/usr/bin/env bash
# End-to-end test of the capsule's pointer handling in the real Vantrel.exe under Wine:
#   e2e_osd.sh Vantrel.exe e2e_sendkeys.exe [shots folder]
# A hotkey rule mutes through Core Audio, which shows the capsule in its mute kind; then xdotool moves
# the X pointer over it (the hover glow, photographed), presses on the bar at 75 %, drags to 25 % and
# releases (unmute, then the level under the pointer), and turns the wheel over it (the user's own
# "volume_up" with its "steps" and "method"). The results are read back from the debug records of
# app.log: Wine's endpoint cannot set the level (E_NOTIMPL), so the level itself is read back only in
# the native tests over the fake endpoint.
#
# Always runs in a Wine session of its own (fresh prefix, own Xvfb display): low-level hooks see X
# pointer events only inside a Wine virtual desktop, a setting of the prefix that no other test should
# inherit. Exit 77 (skipped) when xdotool or ImageMagick is missing.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_own_desktop_session VANTREL_OSD_E2E_SESSION "$0" "$@"
exe=$1 sendkeys=$2
shots=${3:-}
e2e_init "$exe"
[ -n "$shots" ] || shots=$work/shots
mkdir -p "$shots" "$data"
# The percent of the last record matching a pattern.
last_percent() { grep -- "$1" "$log" | tail -n 1 | sed -E 's/.* percent=(-?[0-9]+).*/\1/'; }
near() { [ -n "$1" ] && [ "$1" -ge $(($2 - 3)) ] && [ "$1" -le $(($2 + 3)) ]; }

cat >"$data/config.json" <<'JSON'
{
  "version": 5,
  "global": {"enabled": true, "notify": false, "theme": "dark", "log_level": "debug",
             "osd": {"position": "bottom", "margin": 64}},
  "rules": [
    {"id": "e2e-mute", "name": "m", "enabled": true, "notify": false, "priority": 100,
     "trigger": {"type": "hotkey", "hotkey": "ctrl+alt+m"},
     "actions": [{"type": "toggle_mute", "params": {"method": "com"}}],
     "cooldown_ms": 0},
    {"id": "e2e-steps", "name": "s", "enabled": true, "notify": true, "priority": 50,
     "trigger": {"type": "hotkey", "hotkey": "ctrl+alt+u"},
     "actions": [{"type": "volume_up", "params": {"steps": 3, "method": "media"}}],
     "cooldown_ms": 0}
  ]
}
JSON

xdotool mousemove 100 100
run_vantrel >"$work/app.out" 2>&1 &
app_pid=$!
wait_for 60 'msg="rules applied"' || fail "no rules applied"
screen_settled || fail "the screen did not settle after the start"
import -window root "$shots/before.png"

echo "== the capsule shown by a rule"
for _ in 1 2 3 4 5; do
  wine "$sendkeys" ctrl alt m >/dev/null 2>&1
  wait_for 3 'msg="osd shown" kind=1' && break
done
wait_for 1 'msg="osd shown" kind=1' || fail "the mute rule showed no capsule"
sleep 0.6
import -window root "$shots/shown.png"
# Where it is: the box of pixels that changed in the lower half of the screen, above the taskbar of
# Wine's desktop.
read -r cw ch cx cy < <(convert "$shots/before.png" "$shots/shown.png" -compose difference -composite \
  -crop 1920x490+0+540 +repage -threshold 4% -trim -format '%w %h %X %Y' info: | tr -d '+')
cy=$((cy + 540))
echo "capsule at $cx,$cy size ${cw}x$ch"
[ "$cw" -ge 200 ] && [ "$cw" -le 320 ] && [ "$ch" -ge 40 ] && [ "$ch" -le 70 ] || fail "no capsule-sized change on screen"
bar() { echo $((cx + (42 + 152 * $1 / 100) * cw / 260)); }
my=$((cy + ch / 2))

# Shows the capsule once more: ctrl+alt+m until one more "osd shown" record (a key press that Wine loses
# is sent again).
show_again() {
  local before
  before=$(grep -c 'msg="osd shown" kind=1' "$log")
  for _ in 1 2 3 4 5; do
    wine "$sendkeys" ctrl alt m >/dev/null 2>&1
    wait_for 3 'msg="osd shown" kind=1' $((before + 1)) && return 0
  done
  return 1
}
# The capsule has hidden (finding it takes longer than its 2.2 s on a busy machine).
hidden_since_shown() { grep -E 'msg="osd (shown|hidden)"' "$log" | tail -n 1 | grep -q 'msg="osd hidden"'; }

echo "== hover"
# With the pointer on the capsule's place before it shows, it stays however slow the next steps are.
# Shown twice, so that it is muted again as in the picture above.
xdotool mousemove "$(bar 50)" "$my"
show_again && show_again || fail "the mute rule did not show the capsule again"
# A move over it, for the hook to see the hover.
xdotool mousemove "$(($(bar 50) + 2))" "$my"
sleep 0.5
import -window root "$shots/hover.png"
hidden_since_shown && fail "the capsule hid with the pointer over it"
changed=$(compare -metric AE -fuzz 2% -crop "${cw}x$ch+$cx+$cy" "$shots/shown.png" "$shots/hover.png" null: 2>&1 | cut -d' ' -f1)
echo "pixels changed by the hover: $changed"
[ "${changed%.*}" -gt 50 ] || fail "the hover changed nothing on the capsule"

echo "== press at 75 %, drag to 25 %, release"
xdotool mousemove "$(bar 75)" "$my"
sleep 0.2
hidden_since_shown && fail "the capsule hid with the pointer over it"
xdotool mousedown 1
wait_for 30 'msg="osd drag begin"' || fail "the press started no drag"
for p in 65 55 45 35 25; do
  xdotool mousemove "$(bar "$p")" "$my"
  sleep 0.05
done
xdotool mouseup 1
# The drag task reads the newest position when it gets to it, however late that is.
preview_near() { near "$(last_percent 'msg="osd drag preview"')" "$1"; }
wait_until 20 preview_near 25
begin=$(last_percent 'msg="osd drag begin"')
grep -q 'msg="osd drag begin" percent=[0-9]* kind=mute' "$log" || fail "the drag did not begin on the mute kind"
near "$begin" 75 || fail "the press read $begin %, not 75"
grep -q 'msg="osd drag unmute failed"' "$log" && fail "the unmute failed"
preview=$(last_percent 'msg="osd drag preview"')
near "$preview" 25 || fail "the drag ended at $preview %, not 25"
[ "$(grep -c 'msg="osd drag move"' "$log")" -le 5 ] || fail "more than five move records"
if grep -q 'msg="osd drag adjust failed"' "$log"; then
  final=$(last_percent 'msg="osd drag adjust failed"')
  near "$final" 25 || fail "the last apply was at $final %, not 25"
  echo "the endpoint refused the level (as Wine does): $(grep 'msg="osd drag adjust failed"' "$log" | tail -n 1)"
fi
wait_for 30 'msg="osd shown" kind=0' || fail "the capsule did not turn into the volume kind"

echo "== wheel over the capsule"
xdotool mousemove "$(bar 50)" "$my"
sleep 0.2
xdotool click 4
wait_for 30 'action=volume_up' || fail "the wheel ran no volume_up"
grep -q 'msg="osd scroll action' "$log" && fail "the wheel step failed: $(grep 'msg="osd scroll' "$log")"
grep -q 'msg="volume odd step uses COM for exact percent" action=volume_up steps=3' "$log" ||
  fail "the wheel step did not use the rule's own steps"

echo "== quit"
wine taskkill /IM Vantrel.exe >/dev/null 2>&1
for _ in $(seq 1 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "Vantrel.exe still runs after taskkill"
grep 'msg="osd' "$log"
echo "e2e_osd: every check passed (pictures in $shots)"
