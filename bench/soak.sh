#!/usr/bin/env bash
# Soak run of the real Vantrel.exe under Wine: MINUTES (20) of mixed use inside a Wine virtual desktop
# on a private Xvfb display, with the program's private memory, handle count and thread count read
# from the process at the start and every minute. The goal is a flat line: over the last three
# quarters of the run (minutes 5 to 20 of a full run; the window scales with shorter runs) private
# memory grows by less than 1 MB and the handle count by less than 10, and app.log holds no WARN or
# ERROR record that the mix did not provoke itself.
#   bench/soak.sh [MINUTES]     builds the Windows program and the probe first; VANTREL_EXE measures
#                               another build (e.g. build/windows-tests/apps/vantrel/Vantrel.exe)
# The mix, one step about every 0.8 s in turn: pointer moves in the middle of the screen, an entry
# into the corner of the desktop rule, a wheel notch at the top edge (volume) and at the bottom edge
# (brightness), the desktop hotkey; besides, config.json rewritten every 30 s the way editors do
# (written beside, then renamed), alternating two valid files that differ in the corner, the hotkey,
# the edge threshold and the capsule's margin, so that every rewrite stops and starts six triggers;
# and every 2 minutes the settings window opened by a second start and closed by its close request.
# The two files are the default rules with the desktop hotkey turned on, and a variant of them.
# To find which step makes a figure grow, run one kind alone, more often:
#   SOAK_MIX=settings SOAK_SETTINGS_EVERY=20 bench/soak.sh 6
# SOAK_MIX holds any of: pointer corner wheel hotkey config settings (all by default; "none" idles).
# SOAK_CONFIG_EVERY and SOAK_SETTINGS_EVERY are the two periods in seconds.
# The report goes to stdout and to build/windows/bench/soak-<time>.txt, with app.log and a picture of
# the first settings window beside it: the table, what was done, the handles that changed between
# start and end by type and name, every WARN and ERROR record with its count, and the verdict (also
# the exit status: 0 flat, 1 not flat or the run broke off).
# Figures are read from the process by bench/soak_probe.cpp under Wine: private bytes (Wine fills
# them from the Wine process's anonymous resident memory plus its swap), the committed private memory
# of its address space, the working set, the handle count (under Wine from the system handle table,
# since GetProcessHandleCount is a stub there) and the thread count.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cd "$root" || exit 1
minutes=${1:-20}
[[ "$minutes" =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/soak.sh [MINUTES]"; exit 2; }
exe=$(realpath -m "${VANTREL_EXE:-build/windows/apps/vantrel/Vantrel.exe}")
out_dir=$root/build/windows/bench
probe=$out_dir/soak_probe.exe

if [ -z "${VANTREL_SOAK_SESSION:-}" ]; then
  scripts/setup-deps
  if [ -z "${VANTREL_EXE:-}" ]; then
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$(nproc 2>/dev/null || echo 2)" --target Vantrel >/dev/null || exit 1
  fi
  mkdir -p "$out_dir"
  x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -municode -Isrc bench/soak_probe.cpp -o "$probe" \
    -lpsapi || exit 1
  export VANTREL_EXE=$exe
fi
# A session of its own with a virtual desktop: X input reaches the hooks and hotkeys only there.
source "$root/apps/vantrel/tests/e2e_lib.sh"
e2e_own_desktop_session VANTREL_SOAK_SESSION "$here/soak.sh" "$@"
e2e_init "$exe"
mkdir -p "$data"

mix=" ${SOAK_MIX:-pointer corner wheel hotkey config settings} "
config_every=${SOAK_CONFIG_EVERY:-30}
settings_every=${SOAK_SETTINGS_EVERY:-120}
in_mix() { [[ "$mix" == *" $1 "* ]]; }
stamp=$(date +%Y%m%d-%H%M%S)
report=$out_dir/soak-$stamp.txt
samples=$work/samples.txt
: >"$report"
say() { echo "$*" | tee -a "$report"; }

# The two files: the defaults with the desktop hotkey on (A), and a variant (B).
sed 's/"enabled": false/"enabled": true/' testdata/config/default.json >"$work/a.json"
sed -e 's/"bottom_left"/"bottom_right"/' -e 's/ctrl+alt+d/ctrl+alt+s/' -e 's/"threshold_px": 32/"threshold_px": 48/' \
  -e 's/"margin": 64/"margin": 96/' "$work/a.json" >"$work/b.json"
for check in '"enabled": false' '"bottom_left"' 'ctrl+alt+d' '"threshold_px": 32' '"margin": 64'; do
  grep -q "$check" "$work/b.json" && { echo "the default rules changed shape: $check stays in b.json"; exit 1; }
done
cp "$work/a.json" "$data/config.json"
active=a

abort() {
  echo "ABORT: $*" | tee -a "$report"
  [ -f "$log" ] && { echo "--- app.log (last 40 records)"; tail -n 40 "$log"; cp "$log" "$out_dir/soak-$stamp-app.log"; }
  wine taskkill /F /IM Vantrel.exe >/dev/null 2>&1
  exit 1
}
alive() { kill -0 "$app_pid" 2>/dev/null; }
count() { grep -c -- "$1" "$log" 2>/dev/null; }

# figures LABEL: one sample line "label seconds private committed working_set handles threads".
t0=0
figures() {
  local line
  line=$(wine "$probe" figures Vantrel.exe 2>/dev/null | tr -d '\r')
  [[ "$line" == pid=* ]] || abort "the probe read no figures: $line"
  echo "$1 $(($(date +%s) - t0)) $(echo "$line" | sed -E 's/[a-z_]+=//g' | cut -d' ' -f2-)" >>"$samples"
}

# The mix. Every step ends with the pointer away from the edges.
declare -A done_n=()
step_pointer() {
  for _ in 1 2 3; do
    xdotool mousemove $((200 + RANDOM % 1520)) $((150 + RANDOM % 780))
    sleep 0.05
  done
}
step_corner() {
  xdotool mousemove 960 540
  if [ "$active" = a ]; then xdotool mousemove 2 1077; else xdotool mousemove 1917 1077; fi
  sleep 0.3
  xdotool mousemove 960 540
}
wheel_notch() {  # wheel_notch EDGE Y: one notch, up and down in turn at each edge
  xdotool mousemove $((200 + RANDOM % 1520)) "$2"
  if [ $((${done_n[$1]:-0} % 2)) -eq 0 ]; then xdotool click 4; else xdotool click 5; fi
  sleep 0.1
  xdotool mousemove 960 540
}
step_top() { wheel_notch top 2; }
step_bottom() { wheel_notch bottom 1077; }
step_hotkey() { if [ "$active" = a ]; then xdotool key ctrl+alt+d; else xdotool key ctrl+alt+s; fi; }
rewrite_config() {
  if [ "$active" = a ]; then active=b; else active=a; fi
  put_config "$work/$active.json"
  done_n[config]=$((${done_n[config]:-0} + 1))
}
settings_round() {
  local opened
  opened=$(count 'msg="settings window opened"')
  run_vantrel >"$work/second.out" 2>&1 || echo "second start: exit status $?" >>"$work/anomalies"
  wait_for 15 'msg="settings window opened"' $((opened + 1)) ||
    { echo "$(date +%T) the second start opened no settings window" >>"$work/anomalies"; return; }
  done_n[settings]=$((${done_n[settings]:-0} + 1))
  sleep 5
  [ "${done_n[settings]}" -eq 1 ] && import -window root "$out_dir/soak-$stamp-settings.png"
  wine "$probe" close Vantrel.exe >/dev/null 2>&1
  local rc=$?
  [ "$rc" -eq 0 ] || { echo "$(date +%T) close found no settings window (status $rc)" >>"$work/anomalies"; return; }
  sleep 1
  wine "$probe" close Vantrel.exe >/dev/null 2>&1
  rc=$?
  [ "$rc" -eq 4 ] && done_n[closed]=$((${done_n[closed]:-0} + 1)) ||
    echo "$(date +%T) the settings window stays after its close request (status $rc)" >>"$work/anomalies"
}
cycle=()
for s in pointer corner pointer top pointer bottom pointer hotkey; do
  case $s in top | bottom) in_mix wheel && cycle+=("$s") ;; *) in_mix "$s" && cycle+=("$s") ;; esac
done

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
xdotool mousemove 960 540
run_vantrel >"$work/app.out" 2>&1 &
app_pid=$!
wait_for 60 'msg="rules applied"' || abort "no rules applied"
wait_for 20 'msg="tray created"' || abort "no tray"
sleep 5  # the start settles (fonts, first capsule, theme)
t0=$(date +%s)
figures 0
wine "$probe" handles Vantrel.exe 2>/dev/null | tr -d '\r' >"$work/kinds0.txt"
end=$((t0 + minutes * 60))
next_sample=$((t0 + 60))
next_config=$((t0 + config_every / 2))
next_settings=$((t0 + settings_every / 3))
i=0
while :; do
  now=$(date +%s)
  alive || abort "Vantrel.exe ended during the run"
  if [ "$now" -ge "$next_sample" ]; then
    figures $(((next_sample - t0) / 60))
    [ "$next_sample" -ge "$end" ] && break
    next_sample=$((next_sample + 60))
  elif in_mix config && [ "$now" -ge "$next_config" ]; then
    rewrite_config
    next_config=$((next_config + config_every))
  elif in_mix settings && [ "$now" -ge "$next_settings" ]; then
    settings_round
    next_settings=$((next_settings + settings_every))
  elif [ ${#cycle[@]} -gt 0 ]; then
    s=${cycle[$((i % ${#cycle[@]}))]}
    i=$((i + 1))
    "step_$s"
    done_n[$s]=$((${done_n[$s]:-0} + 1))
    sleep 0.4
  else
    sleep 0.5
  fi
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg)
wine "$probe" handles Vantrel.exe 2>/dev/null | tr -d '\r' >"$work/kinds1.txt"

wine taskkill /IM Vantrel.exe >/dev/null 2>&1
for _ in $(seq 1 300); do alive || break; sleep 0.1; done
alive && abort "Vantrel.exe still runs 30 s after its close request"
wait "$app_pid"
quit_status=$?
cp "$log" "$out_dir/soak-$stamp-app.log"

# The report.
window=$((minutes * 3 / 4))
[ "$window" -ge 1 ] || window=1
say "Vantrel soak: $minutes min of mixed use under Wine $(wine --version 2>/dev/null), virtual desktop 1920x1080"
say "program: $exe"
read -ra kinds <<<"$mix"
say "mix: ${kinds[*]}; config every ${config_every} s, settings every ${settings_every} s"
say "load average (1/5/15 min) at start: $load_start, at end: $load_end ($(nproc) cores)"
say ""
awk '{printf "%-6s %11.2f %13.2f %11.2f %8d %8d\n", $1, $3 / 1048576, $4 / 1048576, $5 / 1048576, $6, $7}' "$samples" |
  { echo "minute  private MB  committed MB  working MB  handles  threads"; cat; } | tee -a "$report"
say ""
say "done: pointer ${done_n[pointer]:-0} (3 moves each), corner ${done_n[corner]:-0}, top-edge notch ${done_n[top]:-0}," \
  "bottom-edge notch ${done_n[bottom]:-0}, hotkey ${done_n[hotkey]:-0}, config rewrites ${done_n[config]:-0}," \
  "settings opened ${done_n[settings]:-0} / closed ${done_n[closed]:-0}"
say "app.log: $(count 'msg="rules applied"') applies, $(count 'msg="trigger started"') triggers started," \
  "$(count 'msg="settings window opened"') settings openings, $(count 'msg="second instance requested"') hand-overs"
say "\"rule fired\" records (at info once a second per rule at most, the rest at debug): $(grep -o 'msg="rule fired" rule=[^ ]*' "$log" | sed 's/.*rule=//' | sort | uniq -c |
  awk '{printf "%s%s %d", (NR > 1 ? ", " : ""), $2, $1} END {if (NR == 0) printf "none"}')"
[ -s "$work/anomalies" ] && { say "anomalies of the driver:"; sed 's/^/  /' "$work/anomalies" | tee -a "$report"; }
[ -f "$data/logs/crash.log" ] && { say "crash.log:"; sed 's/^/  /' "$data/logs/crash.log" | head -40 | tee -a "$report"; }
say "handles that changed, by type and name, start -> end:"
awk '{n = $1; sub(/^[0-9]+ /, ""); if (NR == FNR) a[$0] = n; else b[$0] = n}
  END {for (k in b) if (a[k] != b[k]) printf "  %+d  %s (%d -> %d)\n", b[k] - a[k], k, a[k], b[k]
       for (k in a) if (!(k in b)) printf "  %+d  %s (%d -> 0)\n", -a[k], k, a[k]}' "$work/kinds0.txt" "$work/kinds1.txt" |
  sort -k1,1gr >"$work/kinds.txt"
[ -s "$work/kinds.txt" ] || echo "  none" >"$work/kinds.txt"
tee -a "$report" <"$work/kinds.txt"
say "quit: exit status $quit_status, last record: $(tail -n 1 "$log" | sed -E 's/^time=[^ ]+ //')"
say ""

# WARN and ERROR records, each known kind with the step of the mix that provokes it under Wine.
provoked() {
  case $1 in
  *'"virtual desktop COM failed, falling back to task view"'*) echo "corner, hotkey: Wine has no desktop manager" ;;
  *'"brightness adjust failed"'*'no DDC/CI monitor'*'gamma fallback'*)
    echo "bottom-edge notch: no DDC/CI under Wine, no gamma ramp under Xvfb" ;;
  *'"update check failed"'*'host name not resolved'* | *'"update check failed"'*'cannot connect'*)
    echo "start: this machine cannot reach the update feed" ;;
  *'"rule run failed"'*'rule=desktop-left-bottom'* | *'"rule run failed"'*'rule=hotkey-switch-desktop'* | \
    *'"rule action failed"'*'task view not in front'* | \
    *'"rule completed with errors"'*'rule=desktop-left-bottom'* | \
    *'"rule completed with errors"'*'rule=hotkey-switch-desktop'*)
    echo "corner, hotkey: Wine has no Task View, so the keys stop after Windows+Tab" ;;
  *) return 1 ;;
  esac
}
flagged=0
say "WARN and ERROR records:"
grep -E ' level=(WARN|ERROR) ' "$log" | sed -E 's/^time=[^ ]+ //' | sort | uniq -c |
  sort -rn >"$work/warn.txt"
if [ ! -s "$work/warn.txt" ]; then
  say "  none"
fi
while read -r n rec; do
  if why=$(provoked "$rec"); then
    say "  $n x $rec   (provoked: $why)"
  else
    say "  $n x $rec   (NOT PROVOKED)"
    flagged=$((flagged + n))
  fi
done <"$work/warn.txt"
say ""

first=$((minutes - window))
read -r mem_growth commit_growth handle_growth thread_growth < <(awk -v a="$first" -v b="$minutes" \
  '$1 == a {m0 = $3; c0 = $4; h0 = $6; t0 = $7} $1 == b {m1 = $3; c1 = $4; h1 = $6; t1 = $7}
   END {printf "%.3f %.3f %d %d\n", (m1 - m0) / 1048576, (c1 - c0) / 1048576, h1 - h0, t1 - t0}' "$samples")
scaled=""
[ "$minutes" -ne 20 ] && scaled=" (the last 15 of 20 minutes, scaled to this run's length)"
[ "$first" -eq 0 ] && scaled="$scaled; it holds the first minute, whose growth is the warm-up"
say "window: minute $first to $minutes$scaled"
mem_ok=$(awk -v g="$mem_growth" 'BEGIN {print (g < 1) ? 1 : 0}')
say "private memory: $(printf '%+.3f' "$mem_growth") MB (goal under 1 MB) $([ "$mem_ok" = 1 ] && echo flat || echo GROWS)"
say "handles: $(printf '%+d' "$handle_growth") (goal under 10) $([ "$handle_growth" -lt 10 ] && echo flat || echo GROW)"
say "committed private memory: $(printf '%+.3f' "$commit_growth") MB, threads: $(printf '%+d' "$thread_growth") (no goal; for the record)"
say "unprovoked WARN/ERROR records: $flagged"
if [ "$mem_ok" = 1 ] && [ "$handle_growth" -lt 10 ] && [ "$flagged" -eq 0 ]; then
  say "verdict: FLAT"
  verdict=0
else
  say "verdict: NOT FLAT"
  verdict=1
fi
say "report: $report (app.log beside it)"
exit $verdict
