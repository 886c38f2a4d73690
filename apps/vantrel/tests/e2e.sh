#!/usr/bin/env bash
# End-to-end test of the real Vantrel.exe under Wine, inside the suite's Wine session (or a session of
# its own when started outside one):
#   e2e.sh Vantrel.exe e2e_sendkeys.exe e2e_touch.exe default.json
# First start (default config written byte for byte, start records in order), a second start handing
# over, two hotkey rules (a notification and a launched helper) fired by keys sent with SendInput, the
# config rewritten while running, a typo in it that changes nothing but is reported, a hotkey whose
# registration is refused counted as failed, and an orderly end on `taskkill` without /F ("bye" last,
# marker).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${VANTREL_WINE_SESSION:-}" ]; then
  exec "$here/../../../scripts/wine-session" bash "$0" "$@"
fi
sendkeys=$2 touch_exe=$3 default_json=$4

source "$here/e2e_lib.sh"
e2e_init "$1"

echo "== first start"
run_vantrel >"$work/first.out" 2>&1 &
app_pid=$!
wait_for 60 'msg="rules applied"' || fail "no rules applied"
cmp "$data/config.json" "$default_json" || fail "default config.json differs from the fixture"
# The messages in order, leaving out the per-trigger records (whose number depends on the kinds built in).
msgs() { sed -E 's/^.* msg=("[^"]*"|[^ ]*).*$/\1/' "$log" | grep -v -e '^"trigger started"$' -e '^"no triggers started'; }
expected='starting
"single instance acquired"
"config loaded"
"rules applied"'
[ "$(msgs | head -4)" = "$expected" ] || fail "start records out of order: $(msgs | head -4)"

echo "== second start hands over"
run_vantrel >"$work/second.out" 2>&1
rc=$?
[ "$rc" -eq 0 ] || fail "second instance exited with $rc"
wait_for 30 'msg="another instance is running; command line handed over"' || fail "no hand-over record"
wait_for 30 'msg="second instance requested" args=0' || fail "the first instance did not hear of the second"
[ -e "$data/logs/clean-quit.flag" ] && fail "the second instance wrote the clean-quit marker"

echo "== hotkey rules"
marker_file=$work/launched.txt
cat >"$work/rules.json" <<JSON
{
  "version": 5,
  "global": {"enabled": true, "notify": true, "theme": "system", "log_level": "info",
             "osd": {"position": "bottom", "margin": 64}},
  "rules": [
    {"id": "e2e-notify", "name": "n", "enabled": true, "notify": true, "priority": 100,
     "trigger": {"type": "hotkey", "hotkey": "ctrl+alt+n"},
     "actions": [{"type": "show_notification", "params": {"title": "Vantrel", "text": "e2e"}}],
     "cooldown_ms": 0},
    {"id": "e2e-launch", "name": "l", "enabled": true, "notify": true, "priority": 100,
     "trigger": {"type": "hotkey", "hotkey": "ctrl+alt+l"},
     "actions": [{"type": "launch_application",
                  "params": {"path": "$(wjson "$touch_exe")",
                             "args": "$(wjson "$marker_file")"}}],
     "cooldown_ms": 0}
  ]
}
JSON
applied_before=$(grep -c 'msg="rules applied"' "$log")
t0=$(date +%s%N)
put_config "$work/rules.json"
wait_for 30 'msg="rules applied" active=2 bad=0 triggers=2' || fail "the rewritten config was not applied"
echo "applied $(( ($(date +%s%N) - t0) / 1000000 )) ms after the rewrite"
[ "$(grep -c 'msg="rules applied"' "$log")" -gt "$applied_before" ] || fail "no new apply"

fire_hotkey "$sendkeys" n e2e-notify || fail "ctrl+alt+n did not fire"
fire_hotkey "$sendkeys" l e2e-launch || fail "ctrl+alt+l did not fire"
for _ in $(seq 1 100); do [ -s "$marker_file" ] && break; sleep 0.1; done
[ -s "$marker_file" ] || fail "the launched helper wrote no file"

echo "== a typo while running leaves the file and the rules, and is shown"
# A trailing comma, as a user types one: the file stays as written, the rules in use keep running.
sed 's/"cooldown_ms": 0}$/"cooldown_ms": 0,}/' "$work/rules.json" >"$work/typo.json"
cmp -s "$work/rules.json" "$work/typo.json" && fail "the typo was not made"
applied_before=$(grep -c 'msg="rules applied"' "$log")
put_config "$work/typo.json"
wait_for 30 'level=WARN msg="config not applied; the rules in use stay".* line=[1-9][0-9]* column=[1-9]' ||
  fail "the typo was not reported with its place"
cmp -s "$data/config.json" "$work/typo.json" || fail "the file with the typo was changed"
ls "$data" | grep -q '\.bak' && fail "the file with the typo was set aside"
[ "$(grep -c 'msg="rules applied"' "$log")" -eq "$applied_before" ] || fail "the typo replaced the rules"
if [ -n "${VANTREL_E2E_SHOTS:-}" ]; then
  mkdir -p "$VANTREL_E2E_SHOTS" && sleep 1 && import -window root "$VANTREL_E2E_SHOTS/typo.png"
fi
fire_hotkey "$sendkeys" n e2e-notify || fail "ctrl+alt+n did not fire after the typo"
put_config "$work/rules.json"
wait_for 30 'msg="rules applied"' $((applied_before + 1)) || fail "the mended file was not applied"
grep 'msg="rules applied"' "$log" | tail -n 1 | grep -q 'active=2 bad=0 triggers=2' ||
  fail "the mended file applied other rules"

echo "== a hotkey taken already fails to start, counted and said why"
# The launch rule's hotkey spelled as the notification's in other case: a trigger of its own, whose
# registration of the same combination the system refuses.
sed 's/"ctrl+alt+l"/"Ctrl+Alt+N"/' "$work/rules.json" >"$work/taken.json"
put_config "$work/taken.json"
wait_for 30 'level=WARN msg="rules applied" active=2 bad=0 triggers=1 failed=1' ||
  fail "the refused registration was not counted"
grep -q 'level=ERROR msg="trigger start failed" type=hotkey err="register hotkey: ' "$log" ||
  fail "no record of the refused registration"

echo "== taskkill without /F"
wine taskkill /IM Vantrel.exe >"$work/taskkill.out" 2>&1
for _ in $(seq 1 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "Vantrel.exe still runs after taskkill: $(cat "$work/taskkill.out")"
wait "$app_pid"
rc=$?
[ "$rc" -eq 0 ] || fail "exit status $rc"
tail3=$(tail -n 3 "$log" | sed -E 's/^time=[^ ]+ //')
want3='level=INFO msg="runtime stopped"
level=INFO msg="application exited"
level=INFO msg=bye'
[ "$tail3" = "$want3" ] || fail "the end is out of order: $tail3"
[ "$(grep -c 'msg="runtime stopped"' "$log")" -eq 1 ] || fail "runtime stopped more than once"
[ -s "$data/logs/clean-quit.flag" ] || fail "no clean-quit marker"
grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})$' "$data/logs/clean-quit.flag" ||
  fail "marker content: $(cat "$data/logs/clean-quit.flag")"
echo "--- app.log"; cat "$log"; echo "e2e: every check passed"
