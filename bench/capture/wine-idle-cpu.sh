#!/usr/bin/env bash
# Processor time of the capture loop under Wine while the stand-in runs a job: the probe with capture
# on against the same probe with capture off, one after the other in this run, printed as a ratio.
# Not a test. Needs the Windows build (cmake --preset windows && cmake --build --preset windows).
#   bench/capture/wine-idle-cpu.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win=${VANTREL_WINDOWS_BUILD_DIR:-$root/build/windows}
seconds=${1:-20}
state=$root/build/bench-wine-session
out=$state/capture-cpu
mkdir -p "$state"
"$root/scripts/wine-session.sh" up "$state" >/dev/null
standin=
cleanup() {
  [ -n "$standin" ] && kill "$standin" 2>/dev/null || true
  "$root/scripts/wine-session.sh" down "$state" >/dev/null
}
trap cleanup EXIT
# shellcheck disable=SC1091
. "$state/env"
rm -rf "$out"
mkdir -p "$out/on" "$out/off"
wine "$win/src/standin/VantrelStandIn.exe" >/dev/null 2>&1 &
standin=$!
wine "$win/tests/wine/driver/VantrelWineDriver.exe" wait ThunderRT6FormDC "Vantrel Control Software" 15000 >/dev/null
wine "$win/tests/wine/driver/VantrelWineDriver.exe" post ThunderRT6FormDC "Vantrel Control Software" 256 13 0 >/dev/null
wine "$win/tests/wine/capture/VantrelCaptureProbe.exe" "Z:$out/on" "$seconds"
wine "$win/tests/wine/capture/VantrelCaptureProbe.exe" "Z:$out/off" "$seconds" off
on=$(awk '/^cpu/ {print $2}' "$out/on/captures.txt")
off=$(awk '/^cpu/ {print $2}' "$out/off/captures.txt")
pictures=$(grep -c '^picture' "$out/on/captures.txt" || true)
echo "capture loop under Wine, ${seconds} s each, stand-in job running"
echo "  capture off (baseline): ${off} ms processor time"
echo "  capture on:             ${on} ms processor time, ${pictures} new pictures"
awk -v on="$on" -v off="$off" -v s="$seconds" 'BEGIN {
  printf "  ratio on/off: %.2f   extra processor time: %.2f%% of one core\n", (off > 0 ? on / off : 0), (on - off) / (s * 10) }'
