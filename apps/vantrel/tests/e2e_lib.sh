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
# The program with its own LOCALAPPDATA: Wine sets that variable from the prefix's profile, so it is
# set by cmd for the child only.
run_vantrel() { wine cmd /c "set LOCALAPPDATA=$(w "$local_dir")&& $(w "$exe")"; }
# Puts a configuration in place the way editors do (write beside, then move over).
put_config() { cp "$1" "$data/config.json.new" && mv "$data/config.json.new" "$data/config.json"; }
# Ends the program through a close request and waits for it to go.
stop_vantrel() {
  wine taskkill /IM Vantrel.exe >/dev/null 2>&1
  for _ in $(seq 1 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "Vantrel.exe still runs after taskkill"
  wait "$app_pid"
}
