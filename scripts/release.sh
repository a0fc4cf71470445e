#!/usr/bin/env bash
# Packages the deliverables into release/: the Windows programs (static, no DLLs needed) and the
# native desktop monitor installed with CMake.
#
#   scripts/release.sh [-DVANTREL_MONITOR_WINDOWS_EXE=<file> -DVANTREL_MONITOR_MAC_DMG=<file>]
#
# The optional files are embedded in VantrelProServer.exe as the blocks that ExtractDesktopMonitor
# writes to the Desktop; without them the blocks are empty and only the instruction note is written.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset windows "$@" >/dev/null
cmake --build --preset windows -j "$(nproc)" --target VantrelProServer VantrelStandIn
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)"
rm -rf release
mkdir -p release/windows
cp build/windows/src/server/VantrelProServer.exe release/windows/
cp build/windows/src/standin/VantrelStandIn.exe release/windows/   # for demonstrations only
cmake --install build/native --prefix "$PWD/release/native" >/dev/null
echo "release/: $(cd release && find . -type f | sort | tr '\n' ' ')"
