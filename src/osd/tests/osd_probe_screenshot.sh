#!/usr/bin/env bash
# osd_probe_screenshot.sh <osd_probe.exe> <output folder>
# Inside a Wine session (scripts/wine-session): runs the probe, photographs the X screen one second
# after the capsule was shown and again half a second after it hid, and checks: the capsule at the
# bottom centre the first time (a blue level bar over the frosted wallpaper), the bare wallpaper there
# the second time, and the hide no sooner than 2.2 s after the show.
# Exit 77 (skipped) outside a Wine session.
set -uo pipefail
exe=$1
out=${2:-osd-probe-shots}
[ -n "${VANTREL_WINE_SESSION:-}" ] && [ -n "${DISPLAY:-}" ] || { echo "not in a Wine session"; exit 77; }
mkdir -p "$out"
log=$out/probe.log
wine "$exe" --quit-after-ms 8000 >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do grep -q '^shown' "$log" && break; sleep 0.05; done
if ! grep -q '^shown' "$log"; then
  echo "the probe never showed the capsule"; cat "$log"; kill "$pid" 2>/dev/null; exit 1
fi
sleep 1
import -window root "$out/shown.png"
for _ in $(seq 1 200); do grep -q 'msg="osd hidden"' "$log" && break; sleep 0.05; done
sleep 0.5
import -window root "$out/hidden.png"
wait "$pid"
cat "$log"
read -r _ x y w h < <(grep '^capsule ' "$log" | tr -d '\r')

# Mean colour of a rectangle as "r g b" (0-255).
mean() { convert "$1" -crop "$2x$3+$4+$5" +repage -scale 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
fail=0
# The filled part of the bar (37 %: from 42 to 98 units) is blue; the rest of the bar is not.
read -r r g b < <(mean "$out/shown.png" $((w * 30 / 260)) 2 $((x + w * 50 / 260)) $((y + h / 2 - 1)))
echo "bar fill: $r $g $b"
[ "$b" -gt $((r + 60)) ] || { echo "FAIL: no blue bar fill at the bottom centre"; fail=1; }
# The capsule region differs between the two pictures; a region above it does not.
diff_at() { compare -metric AE -fuzz 6% -crop "$1x$2+$3+$4" "$out/shown.png" "$out/hidden.png" null: 2>&1 | cut -d' ' -f1; }
inside=$(diff_at "$w" "$h" "$x" "$y")
above=$(diff_at "$w" "$h" "$x" $((y - 3 * h)))
echo "changed pixels: capsule $inside, above it $above"
[ "${inside%.*}" -gt $((w * h / 2)) ] || { echo "FAIL: the capsule did not come and go"; fail=1; }
[ "${above%.*}" -lt $((w * h / 50)) ] || { echo "FAIL: the screen changed away from the capsule"; fail=1; }
# The delay between the two records, from their time stamps.
delay=$(python3 - "$log" <<'PY'
import re, sys, datetime
t = {}
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    m = re.match(r'time=(\S+) level=DEBUG msg="osd (shown|hidden)"', line)
    if m:
        t.setdefault(m.group(2), datetime.datetime.fromisoformat(m.group(1).replace("Z", "+00:00")))
print(int((t["hidden"] - t["shown"]).total_seconds() * 1000) if len(t) == 2 else -1)
PY
)
echo "hidden ${delay} ms after the show"
# Never before its time; how late a busy machine lets it hide is not this test's business (the picture
# without it shows that it did).
[ "$delay" -ge 2200 ] || { echo "FAIL: hidden before its time"; fail=1; }
exit $fail
