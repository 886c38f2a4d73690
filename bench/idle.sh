#!/usr/bin/env bash
# Idle cost of Vantrel.exe under Wine, next to a bare Win32 message-loop program: both start side by
# side in one Wine session, idle for IDLE_SECONDS (60), and for each the CPU time used over that span
# (utime + stime of the Wine process from /proc), the resident and the private memory at its end are
# printed, with the differences. Also the time from starting Vantrel.exe to its "rules applied".
#   bench/idle.sh            (builds the Windows program first; VANTREL_EXE measures another build)
set -euo pipefail
cd "$(dirname "$0")/.."
idle=${IDLE_SECONDS:-60}
exe=${VANTREL_EXE:-build/windows/apps/vantrel/Vantrel.exe}
export VANTREL_EXE=$exe
if [ -z "${VANTREL_WINE_SESSION:-}" ]; then
  scripts/setup-deps
  if [ "$exe" = build/windows/apps/vantrel/Vantrel.exe ]; then
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$(nproc 2>/dev/null || echo 2)" --target Vantrel >/dev/null
  fi
  mkdir -p build/windows/bench
  x86_64-w64-mingw32-g++-posix -O2 -static -municode -mwindows bench/bare_loop.cpp -o build/windows/bench/bare_loop.exe
  exec scripts/wine-session "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-idle.XXXXXX")
log=$work/local/Vantrel/logs/app.log
mkdir -p "$work/local"
w() { winepath -w "$1"; }

# The Wine process that runs the executable (its first argument names it).
pid_of() {
  local p first
  for p in $(pgrep -f "$1"); do
    first=$(tr '\0' '\n' <"/proc/$p/cmdline" 2>/dev/null | sed -n 1p)
    case "$first" in *"$1") echo "$p"; return 0 ;; esac
  done
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
private_kb() { awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s}' "/proc/$1/smaps_rollup"; }

start_ns=$(date +%s%N)
wine cmd /c "set LOCALAPPDATA=$(w "$work/local")&& $(w "$exe")" >/dev/null 2>&1 &
wine build/windows/bench/bare_loop.exe >/dev/null 2>&1 &
for _ in $(seq 1 600); do grep -q 'msg="rules applied"' "$log" 2>/dev/null && break; sleep 0.05; done
applied_ns=$(date +%s%N)
grep -q 'msg="rules applied"' "$log" || { echo "Vantrel did not apply its rules"; cat "$log"; exit 1; }
sleep 3  # let both settle before measuring
vp=$(pid_of Vantrel.exe)
bp=$(pid_of bare_loop.exe)
[ -n "$vp" ] && [ -n "$bp" ] || { echo "processes not found: vantrel=$vp bare=$bp"; exit 1; }
v0=$(cpu_ticks "$vp") b0=$(cpu_ticks "$bp")
sleep "$idle"
v1=$(cpu_ticks "$vp") b1=$(cpu_ticks "$bp")
hz=$(getconf CLK_TCK)
vr=$(rss_kb "$vp") br=$(rss_kb "$bp") vpv=$(private_kb "$vp") bpv=$(private_kb "$bp")

in_process=$(awk '/msg=starting/ {s=$1} /msg="rules applied"/ && !a {a=$1} END {print s, a}' "$log")
awk -v v=$((v1 - v0)) -v b=$((b1 - b0)) -v hz="$hz" -v t="$idle" -v vr="$vr" -v br="$br" -v vp="$vpv" -v bp="$bpv" \
    -v start="$(( (applied_ns - start_ns) / 1000000 ))" -v inproc="$in_process" 'BEGIN {
  printf "idle %d s under Wine              %12s %12s %12s\n", t, "Vantrel.exe", "bare loop", "difference"
  printf "CPU time (ms)                     %12.0f %12.0f %12.0f\n", v * 1000 / hz, b * 1000 / hz, (v - b) * 1000 / hz
  printf "CPU (%% of one core)               %12.3f %12.3f %12.3f\n", v * 100 / (hz * t), b * 100 / (hz * t), (v - b) * 100 / (hz * t)
  printf "resident memory (MB)              %12.1f %12.1f %12.1f\n", vr / 1024, br / 1024, (vr - br) / 1024
  printf "private memory (MB)               %12.1f %12.1f %12.1f\n", vp / 1024, bp / 1024, (vp - bp) / 1024
  printf "resident ratio                    %12.2f\n", vr / br
  printf "start to \"rules applied\" (ms)     %12d   (wine start included; in the log: %s)\n", start, inproc
}'
wine taskkill /IM Vantrel.exe >/dev/null 2>&1 || true
wine taskkill /IM bare_loop.exe >/dev/null 2>&1 || true
sleep 2
rm -rf "$work"
