#!/usr/bin/env bash
# Idle footprint of VantrelMonitor while it polls a server whose picture does not change (every poll
# an empty answer), next to a minimal Qt window of the same size started at the same moment: resident
# memory (now and peak) and processor time over the run, printed with their ratios. Not a test.
# Needs the native build (cmake --build --preset native).
#   bench/monitor/idle-footprint.sh [SECONDS] [PICTURE_CHANGE_MS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANTREL_NATIVE_BUILD_DIR:-$root/build/native}
seconds=${1:-60}
change_ms=${2:-0}

if [ "${VANTREL_BENCH_INNER:-}" != 1 ]; then
  export VANTREL_BENCH_INNER=1
  if command -v xvfb-run > /dev/null; then
    exec xvfb-run -a "$0" "$@"
  fi
  export QT_QPA_PLATFORM=offscreen
fi

dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  exec 3>&- 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

id=0F8FAD5B-D9CB-469F-A165-70867728950E
mkfifo "$dir/in"
"$build/tests/unit/monitor/monitor_picture_server" --port-file "$dir/port" --approve "$id" \
  --change-ms "$change_ms" < "$dir/in" > /dev/null &
exec 3> "$dir/in"
for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.1; done
cp "$build/src/monitor/qt/VantrelMonitor" "$dir/VantrelMonitor"
printf '[Settings]\r\nIPAddress=127.0.0.1\r\nPort=%s\r\nDeviceID=%s\r\n' "$(cat "$dir/port")" "$id" \
  > "$dir/MonitorSettings.ini"

"$dir/VantrelMonitor" > /dev/null 2>&1 &
monitor=$!
pids+=("$monitor")
"$build/bench/monitor/bench_minimal_qt_window" > /dev/null 2>&1 &
minimal=$!
pids+=("$minimal")

ticks=$(getconf CLK_TCK)
cpu_ms() { awk -v t="$ticks" '{ print int(($14 + $15) * 1000 / t) }' "/proc/$1/stat"; }
kb() { awk -v k="$2" '$1 == k":" { print $2 }' "/proc/$1/status"; }

sleep 3  # start-up done, first picture shown
m0=$(cpu_ms "$monitor")
b0=$(cpu_ms "$minimal")
sleep "$seconds"
m1=$(cpu_ms "$monitor")
b1=$(cpu_ms "$minimal")

m_cpu=$((m1 - m0)); b_cpu=$((b1 - b0))
m_rss=$(kb "$monitor" VmRSS); b_rss=$(kb "$minimal" VmRSS)
m_hwm=$(kb "$monitor" VmHWM); b_hwm=$(kb "$minimal" VmHWM)
echo "VantrelMonitor idle footprint over ${seconds} s of polling every 2 s (picture change every ${change_ms} ms; 0 = never)"
printf '  %-22s %10s %10s %12s\n' "" "RSS kB" "peak kB" "CPU ms"
printf '  %-22s %10s %10s %12s\n' "minimal Qt window" "$b_rss" "$b_hwm" "$b_cpu"
printf '  %-22s %10s %10s %12s\n' "VantrelMonitor" "$m_rss" "$m_hwm" "$m_cpu"
awk -v mr="$m_rss" -v br="$b_rss" -v mc="$m_cpu" -v bc="$b_cpu" -v s="$seconds" 'BEGIN {
  printf "  ratio RSS monitor/minimal: %.2f   extra CPU: %.3f%% of one core\n", mr / br, (mc - bc) / (s * 10) }'
