#!/usr/bin/env bash
# End-to-end test of the real Vantrel.exe with the real watchdog.exe beside it, under Wine:
#   e2e_supervised.sh Vantrel.exe watchdog.exe
# Started by hand, the program starts its supervisor, which watches it passively; a forced kill is
# followed by a new instance; an orderly quit ends both and consumes the clean-quit marker.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${VANTREL_WINE_SESSION:-}" ]; then
  exec "$here/../../../scripts/wine-session" bash "$0" "$@"
fi
source "$here/e2e_lib.sh"
e2e_init "$1"
# Both programs in one folder, as installed.
mkdir -p "$work/app"
cp "$1" "$work/app/Vantrel.exe" && cp "$2" "$work/app/watchdog.exe" || fail "cannot copy the programs"
exe=$work/app/Vantrel.exe
wlog=$data/logs/watchdog.log
trap 'wine taskkill /F /IM watchdog.exe >/dev/null 2>&1; wine taskkill /F /IM Vantrel.exe >/dev/null 2>&1; rm -rf "$work"' EXIT
wlog_has() {  # wlog_has <seconds> <text> [count]
  local n=${3:-1}
  for _ in $(seq 1 $(($1 * 10))); do
    [ -f "$wlog" ] && [ "$(grep -c -- "$2" "$wlog")" -ge "$n" ] && return 0
    sleep 0.1
  done
  echo "--- watchdog.log"; cat "$wlog" 2>/dev/null
  return 1
}

echo "== started by hand, the program starts its supervisor"
run_vantrel >"$work/app.out" 2>&1 &
app_pid=$!
wait_for 60 'msg="single instance acquired"' || fail "no start"
wlog_has 30 "supervisor: Vantrel.exe 已在运行，转为被动监视" || fail "the supervisor does not watch the program"

echo "== a forced kill is followed by a new instance"
sleep 1
t0=$(date +%s%N)
wine taskkill /F /IM Vantrel.exe >/dev/null 2>&1
wait "$app_pid" 2>/dev/null
app_pid=""
wait_for 30 'msg="single instance acquired"' 2 || fail "no new instance after the kill"
echo "new instance $(( ($(date +%s%N) - t0) / 1000000 )) ms after the kill"
wlog_has 30 "supervisor: Vantrel.exe 消失，检查退出性质" || fail "no record of the end"
wlog_has 30 "supervisor: 已拉起 Vantrel.exe pid=" || fail "no record of the launch"
wlog_has 30 "=== 快照结束 ===" || fail "no snapshot"
wait_for 30 'msg="rules applied"' 2 || fail "the new instance did not apply its rules"

echo "== an orderly quit ends both"
wine taskkill /IM Vantrel.exe >/dev/null 2>&1
wlog_has 30 "supervisor: 正常退出（用户从托盘退出），监督进程退出" || fail "the supervisor did not end on the orderly quit"
for _ in $(seq 1 100); do
  wine tasklist 2>/dev/null | grep -qi 'watchdog.exe' || break
  sleep 0.2
done
wine tasklist 2>/dev/null | grep -qi 'watchdog.exe' && fail "watchdog.exe still runs"
[ -e "$data/logs/clean-quit.flag" ] && fail "the clean-quit marker was left behind"
echo "--- watchdog.log"; cat "$wlog"; echo "e2e supervised: every check passed"
