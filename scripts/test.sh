#!/usr/bin/env bash
# Builds everything (native and Windows) and runs every test: native unit tests, fuzzers for a
# bounded time, and the Wine integration tests. The last line is ctest's summary.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1

JOBS=${VANTREL_JOBS:-$(nproc)}
set -e
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$JOBS"
cmake --preset native >/dev/null
cmake --build --preset native -j "$JOBS"
set +e

# The tests run in a network namespace of their own when the system allows it: the servers under
# test bind their real ports (330, 8888) on a private loopback, whatever else runs on this machine.
run_ctest() {
  ctest --test-dir build/native --output-on-failure -j "$JOBS" "$@"
}
if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
  export -f run_ctest
  export JOBS
  exec unshare -n bash -c 'ip link set lo up && run_ctest "$@"' bash "$@"
fi
run_ctest "$@"
