#!/usr/bin/env bash
# The connection-engine benchmarks against the Windows server program under Wine, in a network
# namespace of their own (the cut-connection part needs root): load and REST throughput.
#
#   bench/datasnap/wine-bench.sh [NATIVE_BUILD=build/native] [WINDOWS_BUILD=build/windows] [SECONDS=20]
# Needs the native benchmarks and, in the Windows build, bench_datasnap_server.exe and bench_beast304.exe.
# Prints the machine's load average before and after each part: under Wine every socket operation
# goes through wineserver, so other work on the machine moves the figures (ours and the baseline's
# alike). VANTREL_BENCH_NICE=-10 (root) runs everything of the benchmark, servers, wineserver and
# client alike, ahead of the rest of the machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
native=$(realpath "${1:-$root/build/native}")
windows=$(realpath "${2:-$root/build/windows}")
seconds=${3:-20}
exec nice -n "${VANTREL_BENCH_NICE:-0}" unshare -n bash -c "
  set -e
  ip link set lo up
  state='$native/wine-session'
  '$root/scripts/wine-session.sh' up \"\$state\" >/dev/null
  . \"\$state/env\"
  echo \"load: \$(cat /proc/loadavg)\"
  '$native/bench/datasnap/bench_datasnap_load' --wine '$windows/bench/datasnap' --seconds $seconds || true
  echo \"load: \$(cat /proc/loadavg)\"
  '$native/bench/datasnap/bench_datasnap_rest' --wine '$windows/bench/datasnap' || true
  echo \"load: \$(cat /proc/loadavg)\"
  '$root/scripts/wine-session.sh' down \"\$state\" >/dev/null
"
