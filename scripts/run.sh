#!/usr/bin/env bash
# Runs the whole system on this machine: the Windows server under Wine, the stand-in for the
# control software running a job, and the native desktop monitor pointed at the server.
#
#   scripts/run.sh            run until Ctrl+C
#   scripts/run.sh --once     headless check: approve the monitor, take screenshots, stop
#
# With a display ($DISPLAY) everything appears there; without one a virtual display (Xvfb) is used,
# the monitor is approved automatically and screenshots are written to build/run-session/screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
ONCE=0
[ "${1:-}" = "--once" ] && ONCE=1

scripts/install-deps.sh
JOBS=$(nproc)
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$JOBS"
cmake --preset native >/dev/null
cmake --build --preset native -j "$JOBS" --target VantrelMonitor VantrelClientCli

ROOT=$PWD
STATE=$ROOT/build/run-session
WIN=$ROOT/build/windows
SHOTS=$STATE/screenshots
mkdir -p "$STATE" "$SHOTS"

HEADLESS=1
if [ "$ONCE" = 0 ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  export VANTREL_USE_DISPLAY=1
  HEADLESS=0
fi
scripts/wine-session.sh up "$STATE"
# shellcheck disable=SC1091
. "$STATE/env"
DRIVER="wine $WIN/tests/wine/driver/VantrelWineDriver.exe"
# The tray menu's Exit command, as the server declares it.
EXIT_ID=$(sed -n 's/^constexpr int mnuExitId = \([0-9]*\);.*/\1/p' src/server/ServerIds.h)
[ -n "$EXIT_ID" ] || { echo "run: mnuExitId not found in src/server/ServerIds.h" >&2; exit 1; }

PIDS=()
cleanup() {
  trap - INT TERM EXIT
  echo "run: stopping"
  $DRIVER post TfrmServerMain '*' 273 "$EXIT_ID" 0 >/dev/null 2>&1 || true   # WM_COMMAND, tray menu "Exit"
  sleep 2
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  "$ROOT/scripts/wine-session.sh" down "$STATE" >/dev/null 2>&1 || true
  echo "run: stopped"
}
trap cleanup INT TERM EXIT

echo "run: starting the stand-in control software"
wine "$WIN/src/standin/VantrelStandIn.exe" --log "Z:$STATE/standin-keys.log" >/dev/null 2>&1 &
PIDS+=($!)
$DRIVER wait ThunderRT6FormDC '*' 20000 >/dev/null

echo "run: starting VantrelProServer (Diagnostics window shown)"
wine "$WIN/src/server/VantrelProServer.exe" -diag >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do
  (exec 3<>/dev/tcp/127.0.0.1/330) 2>/dev/null && break
  sleep 0.2
done

echo "run: starting VantrelMonitor"
MON=$STATE/monitor
mkdir -p "$MON"
cp "$ROOT/build/native/src/monitor/qt/VantrelMonitor" "$MON/"
if [ ! -f "$MON/MonitorSettings.ini" ]; then
  printf '[Settings]\nIPAddress=127.0.0.1\nPort=330\n[Monitor]\nTop=40\nLeft=640\n' >"$MON/MonitorSettings.ini"
fi
"$MON/VantrelMonitor" >"$STATE/monitor.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 1 50); do
  grep -q '^DeviceID=.' "$MON/MonitorSettings.ini" && break
  sleep 0.2
done
DEVICE=$(sed -n 's/^DeviceID=//p' "$MON/MonitorSettings.ini" | tr -d '\r' | head -n 1)

if [ "$HEADLESS" = 1 ]; then
  echo "run: approving the monitor ($DEVICE)"
  "$ROOT/build/native/src/tools/VantrelClientCli" --host 127.0.0.1 RegisterDevice "$DEVICE" &
  REG=$!
  $DRIVER click "has requested approval" 6 20000 >/dev/null || true
  wait "$REG" || true
  # Start the stand-in's job: Enter typed by the server into the control software.
  $DRIVER foreground ThunderRT6FormDC '*' >/dev/null || true
  "$ROOT/build/native/src/tools/VantrelClientCli" --host 127.0.0.1 PressEnter "$DEVICE" || true
  sleep 6
  import -display "$DISPLAY" -window root "$SHOTS/system.png" 2>/dev/null || true
  echo "run: screenshot of the whole screen: $SHOTS/system.png"
else
  cat <<TXT
run: everything is up.
  - Approve the monitor: click the gear on the small red "Vantrel Monitor" window, press
    "Register with Server", check that the server's approval box shows the code the monitor
    shows, and click Yes there.
  - Start the stand-in's job: click its window and press Enter (Space pauses it). The monitor shows
    its progress picture within a few seconds and updates it only when it changes.
  - The server lives in the notification area (Wine's tray window): right-click it for Properties,
    Custom commands, Diagnostics and Exit.
  - Ctrl+C here stops everything cleanly.
TXT
fi

if [ "$ONCE" = 1 ]; then
  exit 0
fi
while true; do sleep 3600; done
