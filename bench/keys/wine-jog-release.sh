#!/usr/bin/env bash
# Release times of held jog keys on the Windows server under Wine (bench_jog_release --wine): a Wine
# session of its own, in a private network namespace (as root) so ports 330 and 8888 are free.
# Not a test. Needs the Windows build (VantrelProServer, VantrelStandIn, VantrelWineDriver) and the
# native bench_jog_release.
#   bench/keys/wine-jog-release.sh [ROUNDS=3] [JOG_HOLD_SECONDS=5]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" = 0 ] && [ -z "${VANTREL_BENCH_NETNS:-}" ]; then
  exec env VANTREL_BENCH_NETNS=1 unshare -n bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
export VANTREL_WINDOWS_BUILD_DIR=${VANTREL_WINDOWS_BUILD_DIR:-$root/build/windows}
state=$root/build/bench-wine-session
mkdir -p "$state"
"$root/scripts/wine-session.sh" up "$state" >/dev/null
trap '"$root/scripts/wine-session.sh" down "$state" >/dev/null' EXIT
# shellcheck disable=SC1091
. "$state/env"
"$root/build/native/bench/keys/bench_jog_release" "${1:-3}" "${2:-5}" --wine
