#!/usr/bin/env bash
# Builds the Windows program and runs it under Wine: on your X display when DISPLAY is set, otherwise on
# a private Xvfb. Only Vantrel.exe and its supervisor watchdog.exe are built. The program's data folder
# stays in build/run-data/Vantrel (set VANTREL_DATA to use another parent folder); its "app.log" is
# followed on the terminal. Ctrl+C quits the program in order (a close request, as `taskkill` without /F
# sends) and waits for it.
set -euo pipefail
cd "$(dirname "$0")/.."
data_root=${VANTREL_DATA:-$PWD/build/run-data}
if [ -z "${VANTREL_WINE_SESSION:-}" ]; then
  echo "run.sh: building Vantrel.exe and watchdog.exe for Windows (MinGW-w64), then starting Vantrel under Wine."
  echo "run.sh: the first build takes about 10 to 20 minutes on a 2-core machine; later ones take seconds."
  echo "run.sh: data folder $data_root/Vantrel (config.json, logs/app.log)"
  scripts/setup-deps
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(nproc 2>/dev/null || echo 2)" --target Vantrel watchdog
  # The Wine session (with its private Xvfb) runs in a process group of its own, so that Ctrl+C does
  # not reach it: Ctrl+C only leaves a quit request, which the session below turns into a close
  # request to the program.
  export VANTREL_RUN_QUIT
  VANTREL_RUN_QUIT=$(mktemp -u "${TMPDIR:-/tmp}/vantrel-run-quit.XXXXXX")
  setsid scripts/wine-session "$0" "$@" &
  session=$!
  trap 'touch "$VANTREL_RUN_QUIT"' INT TERM
  status=0
  while kill -0 "$session" 2>/dev/null; do
    wait "$session" && status=0 || status=$?
  done
  rm -f "$VANTREL_RUN_QUIT"
  exit "$status"
fi

# Inside the Wine session. The program runs from a folder of its own, with the supervisor beside it
# once that is built.
stage=build/windows/run
mkdir -p "$stage"
cp build/windows/apps/vantrel/Vantrel.exe "$stage/"
cp build/windows/apps/watchdog/watchdog.exe "$stage/"

# One virtual desktop the size of the screen (hotkeys and pointer hooks then see X input) and fonts
# that hold Chinese for the texts Wine draws itself.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1920x1080 /f >/dev/null 2>&1
for font in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI" "Microsoft YaHei"; do
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /t REG_SZ /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
done
wineserver -w

mkdir -p "$data_root/Vantrel/logs"
touch "$data_root/Vantrel/logs/app.log"
echo "run.sh: starting Vantrel; its data folder is $data_root/Vantrel (config.json, logs/app.log)"
echo "run.sh: Vantrel has no main window: its gear icon sits in the notification area at the bottom right"
echo "run.sh: of the Wine desktop. Right-click it and choose \"设置…\" for the settings window (or start with"
echo "run.sh: scripts/run.sh -activity, which opens the window at once). Ctrl+C here quits."

# Wine fills LOCALAPPDATA from the prefix's profile, so cmd sets it for the program alone. setsid keeps
# Ctrl+C away from the Wine processes: the program is asked to close instead.
setsid wine cmd /c "set LOCALAPPDATA=$(winepath -w "$data_root")&& $(winepath -w "$stage/Vantrel.exe") $*" &
app=$!
tail -n 0 -F "$data_root/Vantrel/logs/app.log" &
follow=$!

quit() {
  echo "run.sh: quitting Vantrel"
  wine taskkill /IM Vantrel.exe >/dev/null 2>&1 || true
}
status=0
asked=0
while kill -0 "$app" 2>/dev/null; do
  if [ "$asked" -eq 0 ] && [ -e "${VANTREL_RUN_QUIT:-/nonexistent}" ]; then
    asked=1
    quit
  fi
  sleep 0.3
done
wait "$app" && status=0 || status=$?
sleep 0.5
kill "$follow" 2>/dev/null || true
echo "run.sh: Vantrel ended with status $status"
exit "$status"
