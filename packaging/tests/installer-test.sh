#!/usr/bin/env bash
# installer-test.sh SETUP_EXE VERSION STANDIN_EXE
# Installs the release silently into the Wine session's prefix and checks the files, the Start-menu
# entry, the uninstall entry and that the program starts; then, with a stand-in for the main program
# and its supervisor running, uninstalls and checks that both were ended (the program in order), that
# everything of the installation is gone and that the user's config.json stayed. A second round
# uninstalls with /PURGE and checks that the settings went too.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ -z "${VANTREL_WINE_SESSION:-}" ]; then
  exec "$root/scripts/wine-session" "$0" "$@"
fi
setup=$1 version=$2 standin=$3

failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
absent() { [ ! -e "$1" ]; }
winvar() { wine cmd /c "echo %$1%" 2>/dev/null | tr -d '\r'; }
unixpath() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }
wait_until() {  # wait_until SECONDS COMMAND...
  local limit=$1
  shift
  for _ in $(seq 1 $((limit * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# The processes of this Wine session (its prefix) whose command line matches: other sessions on the
# machine may run programs of the same names.
session_pgrep() {
  local pid
  for pid in $(pgrep -f "$1"); do
    grep -qsz "^WINEPREFIX=$WINEPREFIX\$" "/proc/$pid/environ" && echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline")"
  done
}
# The uninstaller copies itself to a temporary folder, starts the copy and ends at once.
uninstaller_done() { [ ! -e "$inst/uninstall.exe" ] && [ -z "$(session_pgrep 'Un_[A-Z]\.exe|Au_\.exe')" ]; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

[ -f "$setup" ] || { echo "FAIL: no installer at $setup"; exit 1; }
local_dir=$(unixpath "$(winvar LOCALAPPDATA)")
roaming_dir=$(unixpath "$(winvar APPDATA)")
inst="$local_dir/Programs/Vantrel"
data="$local_dir/Vantrel"
link="$roaming_dir/Microsoft/Windows/Start Menu/Programs/Vantrel.lnk"

# --- install
wine "$setup" /S
check "installer exits 0" [ $? -eq 0 ]
for f in Vantrel.exe watchdog.exe README.md LICENSE.txt uninstall.exe; do
  check "installed $f" [ -f "$inst/$f" ]
done
check "Start-menu entry" [ -f "$link" ]
check "uninstall entry names the version" \
  sh -c "wine reg query '$uninstall_key' /v DisplayVersion 2>/dev/null | grep -q '$version'"
version_line=$(wine "$inst/Vantrel.exe" -version 2>/dev/null | tr -d '\r')
check "installed program starts ($version_line)" sh -c "echo '$version_line' | grep -q '^Vantrel $version '"

# --- a running program and its supervisor, the user's settings and a start-at-login value
mkdir -p "$data/logs"
echo '{}' >"$data/config.json"
echo 'old' >"$data/logs/app.log"
wine reg add "$run_key" /v Vantrel /t REG_SZ /d "\"C:\\x\\Vantrel.exe\"" /f >/dev/null 2>&1
control=$(mktemp -d)
cp "$standin" "$inst/Vantrel.exe"  # stands in for the main program, which cannot run yet
touch "$control/spawn-supervisor"
STANDIN_CONTROL_DIR=$(wine winepath -w "$control" 2>/dev/null | tr -d '\r') wine "$inst/Vantrel.exe" &
check "supervisor watches the program" \
  wait_until 20 grep -qs '已在运行，转为被动监视' "$data/logs/watchdog.log"

# --- uninstall, keeping the settings
wine "$inst/uninstall.exe" /S
check "uninstaller finishes" wait_until 60 uninstaller_done
# Under load the force-ended supervisor's Wine loader can take a while to go; what is left is shown.
programs_ended() {
  wait_until 30 eval '[ -z "$(session_pgrep "Vantrel\\.exe|watchdog\\.exe")" ]' && return 0
  session_pgrep "Vantrel\\.exe|watchdog\\.exe"
  return 1
}
check "program and supervisor ended" programs_ended
check "program quit in order" grep -q 'orderly quit' "$control/standin.log"
check "program not restarted" [ "$(grep -c '^start ' "$control/standin.log")" -eq 1 ]
check "installation folder removed" absent "$inst"
check "Start-menu entry removed" absent "$link"
check "uninstall entry removed" sh -c "! wine reg query '$uninstall_key' >/dev/null 2>&1"
check "start-at-login value removed" sh -c "! wine reg query '$run_key' /v Vantrel >/dev/null 2>&1"
check "logs removed" absent "$data/logs"
check "config.json kept" [ -f "$data/config.json" ]

# --- install again, uninstall with /PURGE
wine "$setup" /S
check "reinstalled" [ -f "$inst/Vantrel.exe" ]
wine "$inst/uninstall.exe" /S /PURGE
check "purging uninstaller finishes" wait_until 60 uninstaller_done
check "settings removed with /PURGE" wait_until 10 absent "$data"

wait
rm -rf "$control"
echo "installer test: $((failures == 0 ? 1 : 0)) passed, $failures failed"
[ "$failures" -eq 0 ]
