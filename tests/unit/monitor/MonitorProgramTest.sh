#!/usr/bin/env bash
# Runs the installed-style program (a copy in a folder of its own, with its settings file beside it)
# against a server and saves the window once the first picture is shown.
# Usage: MonitorProgramTest.sh <VantrelMonitor> <server program> <out.png>
#   The server is monitor_picture_server, or VantrelServerSim (the server core on the simulated
#   platform, whose simulated job changes the picture every second).
set -euo pipefail
bin=$1 server=$2 out=$3
dir=$(mktemp -d)
server_pid=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && wait "$server_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
id=0F8FAD5B-D9CB-469F-A165-70867728950E
cp "$bin" "$dir/VantrelMonitor"
if [ "$(basename "$server")" = VantrelServerSim ]; then
  # Free ports chosen by the server itself; its first line names them.
  "$server" --port 0 --http-port 0 --root "$dir/server" --approve "$id" --quiet > "$dir/server.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do grep -q LISTENING "$dir/server.out" 2>/dev/null && break; sleep 0.1; done
  port=$(sed -n 's/^LISTENING tcp \([0-9]*\) .*/\1/p' "$dir/server.out")
  [ -n "$port" ] || { echo "server did not start: $(cat "$dir/server.out")" >&2; exit 1; }
else
  mkfifo "$dir/in"
  "$server" --port-file "$dir/port" --approve "$id" < "$dir/in" > /dev/null &
  server_pid=$!
  exec 3> "$dir/in"
  for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.1; done
  port=$(cat "$dir/port")
fi
printf '[Settings]\r\nIPAddress=127.0.0.1\r\nPort=%s\r\nDeviceID=%s\r\n' "$port" "$id" > "$dir/MonitorSettings.ini"
mkdir -p "$(dirname "$out")"
rm -f "$out"
run=(env VANTREL_MONITOR_SNAPSHOT="$out" VANTREL_MONITOR_SNAPSHOT_QUIT=1 timeout 60 "$dir/VantrelMonitor")
if command -v xvfb-run > /dev/null; then
  xvfb-run -a "${run[@]}"
else
  QT_QPA_PLATFORM=offscreen "${run[@]}"
fi
test -s "$out"
grep -q "DeviceID=$id" "$dir/MonitorSettings.ini"
echo "snapshot: $out"
