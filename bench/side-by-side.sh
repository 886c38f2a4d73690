#!/usr/bin/env bash
# What Vantrel.exe costs in the background under Wine, side by side with lean peers, as ratios.
#   bench/side-by-side.sh        (about 10 minutes; builds what it needs first)
# Four programs run at once in one Wine session (a fresh prefix, its own Xvfb, a Wine virtual desktop
# so that X input reaches the low-level hooks), with no network (unshare -n, or -rn unprivileged), so
# that the program's update check (once, a minute after its start, before the idle span) fails at once:
#   bare loop   bench/bare_loop.cpp: a hidden window and a message loop
#   one hook    bench/one_hook.cpp: the same plus one WH_MOUSE_LL hook that compares each point with a
#               corner, as small hot-corner programs do
#   Vantrel     Vantrel.exe with its default rules (a fresh LOCALAPPDATA each run: it writes them on its
#               first start), started by hand from a folder that holds watchdog.exe, as installed
#   watchdog    the supervisor that Vantrel.exe starts beside itself
# Each run measures all four over the same spans: CPU (utime + stime of each Wine process, from /proc)
# over IDLE_SECONDS (60) of idle after the automatic update check; resident and private (anonymous)
# memory at its end; CPU while bench/pointer_driver.cpp moves the pointer POINTER_RATE (100) times a
# second for POINTER_SECONDS (20) across the middle of the screen, then along the top edge with a wheel
# notch every WHEEL_EVERY (20) moves (the default rules turn the volume there), in both orders of the
# two hooks (see pointer_spans' caller); Vantrel's private memory before its settings window opens (a
# second start opens it) and 25 s after it was closed (a close request, as the title bar's button
# sends); and its start, from the "starting" record of app.log to "rules applied". It prints every
# run's table and the median of RUNS (3) runs, with the ratios: Vantrel / one hook for the pointer,
# Vantrel + watchdog for idle CPU, Vantrel - bare loop for memory, and after - before for the settings
# window.
# The figures are as steady as the machine: other load shares the cores (the load average is printed).
# VANTREL_EXE and WATCHDOG_EXE measure other builds of the two programs; both are measured without
# their debug information, as the release ships them.
# shellcheck disable=SC2119  # run_vantrel passes the program's arguments on; it is started without any
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cd "$root"
runs=${RUNS:-3}
idle_s=${IDLE_SECONDS:-60}
pointer_s=${POINTER_SECONDS:-20}
rate=${POINTER_RATE:-100}
wheel_every=${WHEEL_EVERY:-20}
closed_s=25
bin=$root/build/windows/bench
driver=$root/build/bench/bench/pointer_driver
vantrel_exe=$(realpath -m "${VANTREL_EXE:-build/windows/apps/vantrel/Vantrel.exe}")
watchdog_exe=$(realpath -m "${WATCHDOG_EXE:-build/windows/apps/watchdog/watchdog.exe}")

if [ -z "${VANTREL_BENCH_NET:-}" ]; then
  scripts/setup-deps
  targets=()
  [ -n "${VANTREL_EXE:-}" ] || targets+=(Vantrel)
  [ -n "${WATCHDOG_EXE:-}" ] || targets+=(watchdog)
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}" >/dev/null
  fi
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target pointer_driver >/dev/null
  mkdir -p "$bin"
  for peer in bare_loop one_hook; do
    x86_64-w64-mingw32-g++-posix -O2 -static -municode -mwindows "bench/$peer.cpp" -o "$bin/$peer.exe"
  done
  # Closes the settings window the way its title bar's button does.
  x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -municode -Isrc bench/soak_probe.cpp -o "$bin/soak_probe.exe" \
    -lpsapi
  # No network: a network namespace of its own, which an unprivileged user gets inside a user namespace.
  if unshare -n true 2>/dev/null; then
    net=(unshare -n)
  elif unshare -rn true 2>/dev/null; then
    net=(unshare -rn)
  else
    echo "warning: no network namespace here (unshare -n and -rn fail): the update check reaches out to" \
      "the network, and Vantrel's figures hold what it costs" >&2
    net=()
  fi
  exec "${net[@]}" env VANTREL_BENCH_NET="${net[*]:-none}" VANTREL_EXE="$vantrel_exe" WATCHDOG_EXE="$watchdog_exe" \
    bash "$0" "$@"
fi
# Inside the network namespace: a Wine session of its own with a virtual desktop.
source "$root/apps/vantrel/tests/e2e_lib.sh"
e2e_own_desktop_session VANTREL_BENCH_SESSION "$here/side-by-side.sh" "$@"

session=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-side.XXXXXX")
trap 'rm -rf "$session"' EXIT
# Both programs in one folder, as installed: the program starts the supervisor it finds beside it.
mkdir -p "$session/app"
# Without their debug information, as the release ships them.
x86_64-w64-mingw32-strip --strip-debug -o "$session/app/Vantrel.exe" "$vantrel_exe"
x86_64-w64-mingw32-strip --strip-debug -o "$session/app/watchdog.exe" "$watchdog_exe"
exe=$session/app/Vantrel.exe
results=$session/results
: >"$results"
hz=$(getconf CLK_TCK)

# Whether a process belongs to this Wine session (its prefix): other sessions on the machine run
# programs of the same names.
in_session() { grep -qsz "^WINEPREFIX=$WINEPREFIX\$" "/proc/$1/environ"; }
# The session's Wine process that runs the executable (its first argument names it).
pid_of() {
  local p first
  for p in $(pgrep -f "$1"); do
    in_session "$p" || continue
    first=$(tr '\0' '\n' <"/proc/$p/cmdline" 2>/dev/null | sed -n 1p)
    case "$first" in *"$1") echo "$p"; return 0 ;; esac
  done
  return 1
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# Private memory is the process's anonymous memory, which Wine reports as its private bytes: pages of
# a mapped executable that nothing else maps count as "private" in smaps too, and a file copied a
# moment ago even shows them dirty, but on Windows they are the image's shared pages.
private_kb() { awk '/^Anonymous:/ {print $2}' "/proc/$1/smaps_rollup"; }
mb() { awk -v k="$1" 'BEGIN {printf "%.2f", k / 1024}'; }
# The time of the first app.log record that matches, in ms since the epoch (empty when there is none).
log_ms() {
  local at
  at=$(awk -v re="$1" '$0 ~ re {print substr($1, 6); exit}' "$log")
  [ -z "$at" ] || date -d "$at" +%s%3N
}

# fail, with what the two programs wrote beside app.log and what Wine said.
abort() {
  local f
  for f in "$data/logs/crash.log" "$data/logs/watchdog.log" "$session/run$run/app.out"; do
    [ ! -f "$f" ] || { echo "--- ${f##*/}"; cat "$f"; }
  done
  echo "--- the programs of the session"
  local p
  for p in $(pgrep -f '[.]exe'); do
    in_session "$p" && echo "$p $(tr '\0' ' ' <"/proc/$p/cmdline")"
  done
  fail "$@"
}

columns=(bare hook vantrel watchdog)
declare -A pid=()  # the Wine process of each column in the current run
record() { echo "$run $1 $2 $3" >>"$results"; }  # record FIGURE COLUMN VALUE

# cpu_span FIGURE COMMAND...: the CPU share of each of the four processes while the command runs.
cpu_span() {
  local figure=$1 c t0 t1
  shift
  declare -A before
  for c in "${columns[@]}"; do before[$c]=$(cpu_ticks "${pid[$c]}"); done
  t0=$(date +%s%N)
  "$@"
  t1=$(date +%s%N)
  for c in "${columns[@]}"; do
    kill -0 "${pid[$c]}" 2>/dev/null || abort "$c (pid ${pid[$c]}) ended during the $figure span"
    record "$figure" "$c" "$(awk -v d=$(($(cpu_ticks "${pid[$c]}") - ${before[$c]})) -v hz="$hz" -v ns=$((t1 - t0)) \
      'BEGIN {printf "%.4f", d * 100 / hz / (ns / 1e9)}')"
  done
}
drive() {  # drive MODE [WHEEL_EVERY]: what the driver did goes to the run's notes
  local mode=$1
  shift
  echo "pointer $mode: $("$driver" "$mode" "$rate" "$pointer_s" "$@")" >>"$notes"
}
# pointer_spans ORDER: the pointer over the middle, then along the top edge with wheel notches.
pointer_spans() {
  cpu_span "middle_cpu_$1" drive middle
  sleep 2
  local fired
  fired=$(grep -c 'msg="rule fired" rule=volume-top-wheel' "$log" || true)
  cpu_span "top_cpu_$1" drive top "$wheel_every"
  echo "top-edge wheel rules ($1): $(($(grep -c 'msg="rule fired" rule=volume-top-wheel' "$log" || true) - fired))" \
    "\"rule fired\" records (at most one a second per rule is written)" >>"$notes"
  sleep 3  # the capsule the notches showed fades out
}
# The settings window has gone when the probe finds none to close.
settings_closed() {
  local rc=0
  wine "$bin/soak_probe.exe" close Vantrel.exe >/dev/null 2>&1 || rc=$?
  [ "$rc" -eq 4 ]
}

# The report's lines, in order: a figure of each program (row) or a ratio of the run (ratio), the key it
# is filed under, its number format and its label.
layout='row idle_cpu .3f idle CPU (%)
row rss_mb .1f resident memory, idle (MB)
row private_mb .1f private memory, idle (MB)
row middle_cpu .3f pointer in the middle (%)
row top_cpu .3f pointer on the top edge, with the wheel (%)
row settings_before .1f private before the settings window (MB)
row settings_after .1f private 25 s after it was closed (MB)
row start_ms .0f start: "starting" to "rules applied" (ms)
row launch_ms .0f launch to "rules applied", Wine included (ms)
ratio middle_ratio .2f pointer in the middle, Vantrel / one hook
ratio top_ratio .2f pointer on the top edge, Vantrel / one hook
ratio idle_pair .3f idle CPU, Vantrel + watchdog (%)
ratio private_over .1f private, Vantrel - bare loop (MB)
ratio rss_over .1f resident, Vantrel - bare loop (MB)
ratio settings_growth .1f settings window, after - before (MB)'

# report RUN|median: one run's table and ratios, or the medians of every run's.
report() {
  awk -v want="$1" -v runs="$runs" -v layout="$layout" '
    { v[$1, $2, $3] = $4 }
    function median(k, c,   n, i, j, a, t) {
      n = 0
      for (i = 1; i <= runs; i++) if ((i, k, c) in v) a[++n] = v[i, k, c]
      if (n == 0) return ""
      for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    # Whether run i has both figures (a figure that is only looked at is not created).
    function both(i, k1, c1, k2, c2) { return ((i, k1, c1) in v) && ((i, k2, c2) in v) }
    function cell(k, c, f,   x) {
      x = want == "median" ? median(k, c) : ((want, k, c) in v ? v[want, k, c] : "")
      return x == "" ? sprintf("%12s", "-") : sprintf("%12" f, x)
    }
    END {
      ncol = split("bare hook vantrel watchdog", col, " ")
      for (i = 1; i <= runs; i++) {
        if (both(i, "middle_cpu", "vantrel", "middle_cpu", "hook") && v[i, "middle_cpu", "hook"] > 0)
          v[i, "middle_ratio", "r"] = v[i, "middle_cpu", "vantrel"] / v[i, "middle_cpu", "hook"]
        if (both(i, "top_cpu", "vantrel", "top_cpu", "hook") && v[i, "top_cpu", "hook"] > 0)
          v[i, "top_ratio", "r"] = v[i, "top_cpu", "vantrel"] / v[i, "top_cpu", "hook"]
        if (both(i, "idle_cpu", "vantrel", "idle_cpu", "watchdog"))
          v[i, "idle_pair", "r"] = v[i, "idle_cpu", "vantrel"] + v[i, "idle_cpu", "watchdog"]
        if (both(i, "private_mb", "vantrel", "private_mb", "bare"))
          v[i, "private_over", "r"] = v[i, "private_mb", "vantrel"] - v[i, "private_mb", "bare"]
        if (both(i, "rss_mb", "vantrel", "rss_mb", "bare"))
          v[i, "rss_over", "r"] = v[i, "rss_mb", "vantrel"] - v[i, "rss_mb", "bare"]
        if (both(i, "settings_after", "vantrel", "settings_before", "vantrel"))
          v[i, "settings_growth", "r"] = v[i, "settings_after", "vantrel"] - v[i, "settings_before", "vantrel"]
      }
      printf "%-48s%12s%12s%12s%12s\n", "", "bare loop", "one hook", "Vantrel", "watchdog"
      n = split(layout, lines, "\n")
      for (l = 1; l <= n; l++) {
        split(lines[l], w, " ")
        label = lines[l]
        sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", label)
        if (w[1] == "row") {
          out = sprintf("%-48s", label)
          for (c = 1; c <= ncol; c++) out = out cell(w[2], col[c], w[3])
        } else {
          if (!shown++) print "ratios"
          out = sprintf("  %-46s", label) cell(w[2], "r", w[3])
        }
        print out
      }
    }' "$results"
}

one_run() {
  local dir=$session/run$run
  local_dir=$dir/local
  data=$local_dir/Vantrel
  log=$data/logs/app.log
  notes=$dir/notes
  mkdir -p "$local_dir"
  : >"$notes"
  xdotool mousemove 960 540
  wine "$bin/bare_loop.exe" >/dev/null 2>&1 &
  local bare_job=$!
  wine "$bin/one_hook.exe" >/dev/null 2>&1 &
  local hook_job=$!
  local launched
  launched=$(date +%s%3N)
  run_vantrel >"$dir/app.out" 2>&1 &
  app_pid=$!
  wait_for 60 'msg="rules applied"' || abort "Vantrel did not apply its rules"
  record launch_ms vantrel $(($(date +%s%3N) - launched))
  # The default rules must hold the corner and the top edge's wheel, or the pointer spans measure nothing.
  local kind
  for kind in '"type": "mouse_corner"' '"type": "mouse_edge_wheel"' '"edge": "top"'; do
    grep -q "$kind" "$data/config.json" || abort "the default rules hold no $kind: $(cat "$data/config.json")"
  done
  pid=()
  wait_until 30 pid_of watchdog.exe >/dev/null || abort "Vantrel.exe started no watchdog.exe"
  for c in bare:bare_loop.exe hook:one_hook.exe vantrel:Vantrel.exe watchdog:watchdog.exe; do
    pid[${c%%:*}]=$(pid_of "${c#*:}") || abort "no process runs ${c#*:}"
  done
  sleep 5  # the start settles: the tray, the fonts, the theme
  # The automatic update check comes once, a minute after the start (then once a day): the idle span
  # begins after it, and the notes say when it ran.
  wait_for 120 'msg="\(update check failed\|no update available\|update available\|update manifest rejected\)"' ||
    echo "update check: none ended within 120 s of the start" >>"$notes"

  local idle_from idle_to
  idle_from=$(date +%s%3N)
  cpu_span idle_cpu sleep "$idle_s"
  idle_to=$(date +%s%3N)
  for c in "${columns[@]}"; do
    record rss_mb "$c" "$(mb "$(rss_kb "${pid[$c]}")")"
    record private_mb "$c" "$(mb "$(private_kb "${pid[$c]}")")"
  done

  # The system calls the low-level hooks as one chain, the last installed first, and a hook's call of
  # the next one waits for it under Wine: the program whose hook comes first also pays for the other's.
  # So the pointer spans run twice, the second time after the one-hook program has started again (its
  # hook then comes first), and each program's figure is the mean of the two orders.
  pointer_spans 1
  wine taskkill /IM one_hook.exe >/dev/null 2>&1 || true
  wait_until 30 bash -c "! kill -0 ${pid[hook]} 2>/dev/null" || abort "the one-hook program still runs"
  wait "$hook_job" || true
  wine "$bin/one_hook.exe" >/dev/null 2>&1 &
  hook_job=$!
  wait_until 30 pid_of one_hook.exe >/dev/null || abort "the one-hook program did not start again"
  pid[hook]=$(pid_of one_hook.exe)
  sleep 2  # its hook is installed
  pointer_spans 2
  local figure c
  for figure in middle_cpu top_cpu; do
    for c in "${columns[@]}"; do
      record "$figure" "$c" "$(awk -v r="$run" -v f="$figure" -v c="$c" \
        '$1 == r && ($2 == f "_1" || $2 == f "_2") && $3 == c {s += $4; n++} END {printf "%.4f", s / n}' "$results")"
    done
  done

  record settings_before vantrel "$(mb "$(private_kb "${pid[vantrel]}")")"
  local opened
  opened=$(grep -c 'msg="settings window opened"' "$log" || true)
  run_vantrel >"$dir/second.out" 2>&1 || true
  wait_for 30 'msg="settings window opened"' $((opened + 1)) || abort "the second start opened no settings window"
  screen_settled 20 || echo "settings: the screen did not settle in 20 s" >>"$notes"
  wine "$bin/soak_probe.exe" close Vantrel.exe >/dev/null 2>&1 || abort "no settings window to close"
  wait_until 20 settings_closed || abort "the settings window stays open after its close request"
  sleep "$closed_s"
  record settings_after vantrel "$(mb "$(private_kb "${pid[vantrel]}")")"

  local starting checked
  starting=$(log_ms 'msg=starting')
  record start_ms vantrel $(($(log_ms 'msg="rules applied"') - starting))
  # Without a network the automatic update check fails at once.
  checked=$(log_ms 'msg="update check failed"')
  if [ -n "$checked" ]; then
    echo "update check: failed $(((checked - starting) / 1000)) s after the start (idle span:" \
      "$(((idle_from - starting) / 1000)) to $(((idle_to - starting) / 1000)) s)," \
      "$((checked - $(log_ms 'msg="update check started"'))) ms after it began" >>"$notes"
  else
    echo "update check: none failed during the run" >>"$notes"
  fi

  # An orderly end: close requests; the supervisor ends with the program it watches.
  wine taskkill /IM Vantrel.exe >/dev/null 2>&1 || true
  wine taskkill /IM bare_loop.exe >/dev/null 2>&1 || true
  wine taskkill /IM one_hook.exe >/dev/null 2>&1 || true
  for c in "${columns[@]}"; do
    wait_until 30 bash -c "! kill -0 ${pid[$c]} 2>/dev/null" || abort "$c (pid ${pid[$c]}) still runs after its close request"
  done
  wait "$app_pid" "$bare_job" "$hook_job" || true
  app_pid=""
}

echo "Vantrel side by side under $(wine --version 2>/dev/null), virtual desktop 1920x1080," \
  "network: ${VANTREL_BENCH_NET/none/NOT cut off}; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "idle ${idle_s} s; pointer ${rate}/s for ${pointer_s} s, top edge with a wheel notch every ${wheel_every} moves;" \
  "CPU in % of one core (clock ticks of ${hz} Hz), memory in MB"
for run in $(seq 1 "$runs"); do
  one_run
  echo
  echo "run $run of $runs (load $(cut -d' ' -f1-3 /proc/loadavg))"
  sed 's/^/  /' "$session/run$run/notes"
  report "$run"
done
echo
echo "median of $runs runs (each ratio is the median of the runs' ratios)"
report median
