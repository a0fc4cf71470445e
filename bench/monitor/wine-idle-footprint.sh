#!/usr/bin/env bash
# Idle footprint of the Windows monitor (VantrelMonitor.exe) under Wine while it polls a server whose
# picture does not change (every poll an empty answer), next to a minimal Win32 window started at
# the same moment: working set (resident memory of the Wine process) now and at its peak, and
# processor time over the run (the program's own, and wineserver's, through which Wine routes every
# socket wait). Not a test. Needs both builds (windows and native).
#   bench/monitor/wine-idle-footprint.sh [SECONDS] [PICTURE_CHANGE_MS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
native=${VANTREL_NATIVE_BUILD_DIR:-$root/build/native}
windows=${VANTREL_WINDOWS_BUILD_DIR:-$root/build/windows}
seconds=${1:-60}
change_ms=${2:-0}
state=${VANTREL_WINE_STATE:-$native/wine-bench}

dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  exec 3>&- 2>/dev/null || true
  "$root/scripts/wine-session.sh" down "$state" > /dev/null 2>&1 || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

"$root/scripts/wine-session.sh" up "$state" > /dev/null
# shellcheck disable=SC1091
. "$state/env"

id=0F8FAD5B-D9CB-469F-A165-70867728950E
mkfifo "$dir/in"
"$native/tests/unit/monitor/monitor_picture_server" --port-file "$dir/port" --approve "$id" \
  --change-ms "$change_ms" < "$dir/in" > /dev/null &
pids+=("$!")
exec 3> "$dir/in"
for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.1; done
mkdir -p "$dir/monitor" "$dir/minimal"
cp "$windows/src/monitor/win32/VantrelMonitor.exe" "$dir/monitor/"
cp "$windows/bench/monitor/win32/bench_minimal_win32_window.exe" "$dir/minimal/"
printf '[Settings]\r\nIPAddress=127.0.0.1\r\nPort=%s\r\nDeviceID=%s\r\n' "$(cat "$dir/port")" "$id" \
  > "$dir/monitor/MonitorSettings.ini"

wine "$dir/monitor/VantrelMonitor.exe" > /dev/null 2>&1 &
pids+=("$!")
wine "$dir/minimal/bench_minimal_win32_window.exe" > /dev/null 2>&1 &
pids+=("$!")

# The Linux process that runs a Windows program: the one whose command line names it.
find_pid() { pgrep -f "$1" | while read -r p; do [ -r "/proc/$p/status" ] && echo "$p"; done | tail -n 1; }
sleep 3  # start-up done, first picture shown
monitor=$(find_pid 'monitor/VantrelMonitor.exe')
minimal=$(find_pid 'minimal/bench_minimal_win32_window.exe')
server=$(pgrep -f "wineserver" | head -n 1)
[ -n "$monitor" ] && [ -n "$minimal" ] && [ -n "$server" ] || { echo "programs did not start" >&2; exit 1; }

ticks=$(getconf CLK_TCK)
cpu_ms() { awk -v t="$ticks" '{ print int(($14 + $15) * 1000 / t) }' "/proc/$1/stat"; }
kb() { awk -v k="$2" '$1 == k":" { print $2 }' "/proc/$1/status"; }

m0=$(cpu_ms "$monitor"); b0=$(cpu_ms "$minimal"); s0=$(cpu_ms "$server")
sleep "$seconds"
m1=$(cpu_ms "$monitor"); b1=$(cpu_ms "$minimal"); s1=$(cpu_ms "$server")

m_cpu=$((m1 - m0)); b_cpu=$((b1 - b0)); s_cpu=$((s1 - s0))
m_rss=$(kb "$monitor" VmRSS); b_rss=$(kb "$minimal" VmRSS)
m_hwm=$(kb "$monitor" VmHWM); b_hwm=$(kb "$minimal" VmHWM)
echo "VantrelMonitor.exe under Wine, idle over ${seconds} s of polling every 2 s (picture change every ${change_ms} ms; 0 = never)"
echo "  exe size: $(stat -c %s "$windows/src/monitor/win32/VantrelMonitor.exe") bytes"
printf '  %-24s %10s %10s %12s\n' "" "RSS kB" "peak kB" "CPU ms"
printf '  %-24s %10s %10s %12s\n' "minimal Win32 window" "$b_rss" "$b_hwm" "$b_cpu"
printf '  %-24s %10s %10s %12s\n' "VantrelMonitor.exe" "$m_rss" "$m_hwm" "$m_cpu"
printf '  %-24s %10s %10s %12s\n' "wineserver (both)" "" "" "$s_cpu"
awk -v mr="$m_rss" -v br="$b_rss" -v mc="$m_cpu" -v bc="$b_cpu" -v s="$seconds" 'BEGIN {
  printf "  ratio RSS monitor/minimal: %.2f   extra CPU of the monitor: %.3f%% of one core\n", mr / br, (mc - bc) / (s * 10) }'
