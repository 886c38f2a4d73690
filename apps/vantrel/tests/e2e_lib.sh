# Shared by the end-to-end scripts (sourced, after they re-enter a Wine session): a private data folder,
# app.log polling, failure with the log shown, and starting the program with its own LOCALAPPDATA.
#   e2e_init EXE        sets work, local_dir, data, log; removes work at exit
work=""
e2e_init() {
  exe=$1
  work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-e2e.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  local_dir=$work/local
  mkdir -p "$local_dir"
  data=$local_dir/Vantrel
  log=$data/logs/app.log
}
w() { winepath -w "$1" 2>/dev/null; }
# A path as a JSON string body (backslashes doubled).
wjson() { w "$1" | sed 's/\\/\\\\/g'; }

fail() {
  echo "FAIL: $*"
  [ -f "$log" ] && { echo "--- app.log"; cat "$log"; }
  # The program must not outlive a failed script: the next test of the session starts its own.
  if [ -n "${app_pid:-}" ]; then
    wine taskkill /F /IM Vantrel.exe >/dev/null 2>&1
    kill "$app_pid" 2>/dev/null
  fi
  exit 1
}
# wait_for <seconds> <pattern> [count]: until app.log holds the pattern at least count times.
wait_for() {
  local limit=$(($1 * 10)) n=${3:-1}
  for _ in $(seq 1 "$limit"); do
    [ -f "$log" ] && [ "$(grep -c -- "$2" "$log")" -ge "$n" ] && return 0
    sleep 0.1
  done
  return 1
}
# wait_until <seconds> <command...>: until the command succeeds (polled every 0.1 s).
wait_until() {
  local limit=$(($1 * 10))
  shift
  for _ in $(seq 1 "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# The screen as the user sees it, for tests that drive windows with X input (the scripts below that call
# e2e_own_desktop_session). A window that was asked to open, move or redraw has done so when the screen
# stops changing; how long that takes depends on the machine's load, so it is waited for, never assumed.
#   screen_settled [seconds]           until two pictures 0.3 s apart differ in fewer than 60 pixels (a
#                                      blinking caret is allowed); default 20 s
#   screen_changed <picture> [seconds] until the screen differs from the picture, then until it settles
pixels_differ() { compare -metric AE -fuzz 2% "$1" "$2" null: 2>&1 | cut -d' ' -f1 | cut -d. -f1; }
screen_settled() {
  local until=$((SECONDS + ${1:-20})) a=$work/settle-a.png b=$work/settle-b.png
  import -window root "$a"
  while [ "$SECONDS" -lt "$until" ]; do
    sleep 0.3
    import -window root "$b"
    [ "$(pixels_differ "$a" "$b")" -lt 60 ] && return 0
    mv "$b" "$a"
  done
  return 1
}
screen_changed() {
  local before=$1 until=$((SECONDS + ${2:-20})) now=$work/changed.png
  while [ "$SECONDS" -lt "$until" ]; do
    import -window root "$now"
    [ "$(pixels_differ "$before" "$now")" -ge 60 ] && { screen_settled; return 0; }
    sleep 0.2
  done
  return 1
}

# The program with its own LOCALAPPDATA: Wine sets that variable from the prefix's profile, so it is
# set by cmd for the child only. Arguments are passed on (run_vantrel -activity).
run_vantrel() { wine cmd /c "set LOCALAPPDATA=$(w "$local_dir")&& $(w "$exe") $*"; }
# Puts a configuration in place the way editors do (write beside, then move over).
put_config() { cp "$1" "$data/config.json.new" && mv "$data/config.json.new" "$data/config.json"; }
# Ends the program through a close request and waits for it to go.
stop_vantrel() {
  wine taskkill /IM Vantrel.exe >/dev/null 2>&1
  for _ in $(seq 1 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "Vantrel.exe still runs after taskkill"
  wait "$app_pid"
}

# For the tests that drive windows with X input (xdotool): low-level hooks and windows see X input only
# inside a Wine virtual desktop, a setting of the prefix that no other test should inherit. So such a
# script runs in a Wine session of its own, entered here (with MARK set so it is entered once), and
# gets a virtual desktop of the screen's size. Exit 77 (skipped) when a tool is missing.
#   e2e_own_desktop_session MARK SCRIPT ARGS...    (call first, before e2e_init)
e2e_own_desktop_session() {
  local mark=$1 script=$2
  shift 2
  if [ -z "${!mark:-}" ]; then
    exec env -u DISPLAY -u VANTREL_WINE_SESSION "$mark=1" \
      "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/wine-session" bash "$script" "$@"
  fi
  for tool in xdotool import convert compare; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
  done
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1920x1080 /f >/dev/null 2>&1
  wineserver -w
}
# Presses ctrl+alt+KEY with e2e_sendkeys.exe until the rule fires (a few tries: a key sent while the
# hotkey is still being registered is lost). fire_hotkey SENDKEYS KEY RULE: the rule fires once more
# than it had.
fire_hotkey() {
  local fired
  fired=$(grep -c -- "msg=\"rule fired\" rule=$3" "$log" 2>/dev/null)
  for _ in 1 2 3 4 5; do
    wine "$1" ctrl alt "$2" >/dev/null 2>&1
    wait_for 3 "msg=\"rule fired\" rule=$3" $((${fired:-0} + 1)) && return 0
  done
  return 1
}

# For the scripts that record keys with e2e_keyspy.exe into the file $keys and move the pointer with
# e2e_mouse.exe ($mouse):
# expect_keys <seconds> <from line> <expected lines...>: the recorder's lines after <from> become
# exactly the expected ones within the time.
expect_keys() {
  local limit=$(($1 * 10)) from=$2
  shift 2
  local want got
  want=$(printf '%s\n' "$@")
  for _ in $(seq 1 "$limit"); do
    got=$(tail -n +"$((from + 1))" "$keys")
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  echo "keys seen: $(echo "$got" | paste -sd' ')"
  echo "keys want: $(echo "$want" | paste -sd' ')"
  return 1
}
lines() { wc -l <"$keys"; }
mouse() { wine "$mouse" "$@" >/dev/null 2>&1 || fail "e2e_mouse $* failed"; }
