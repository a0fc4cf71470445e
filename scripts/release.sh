#!/usr/bin/env bash
# Packages the deliverables into release/:
#   release/windows/VantrelProServerSetup.exe        the Windows installer (NSIS)
#   release/windows/VantrelProServer.exe              the same program, loose (static, no DLLs)
#   release/windows/VantrelMonitor.exe                the Windows monitor (also inside the server)
#   release/windows/VantrelStandIn.exe                stand-in control software, for demonstrations
#   release/linux/vantrel-monitor_<version>_amd64.deb the Linux monitor package (CPack)
#   release/native/                                   the native monitor and tools, installed with CMake
#
#   scripts/release.sh [-DVANTREL_MONITOR_WINDOWS_EXE=<file> -DVANTREL_MONITOR_MAC_DMG=<file>]
#
# VantrelProServer.exe carries the Windows monitor built beside it (block XR1874W), which
# ExtractDesktopMonitor writes to the Desktop; the optional files replace the blocks (a macOS disk
# image for XR1874M, which is empty otherwise: then only the instruction note is written).
# Every file carries the one version of the top-level CMakeLists.txt (project VERSION).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset windows "$@" >/dev/null
cmake --build --preset windows -j "$(nproc)" --target VantrelProServer VantrelMonitor VantrelStandIn VantrelProServerSetup
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)"
rm -rf release
mkdir -p release/windows release/linux
cp build/windows/packaging/windows/VantrelProServerSetup.exe release/windows/
cp build/windows/src/server/VantrelProServer.exe release/windows/
cp build/windows/src/monitor/win32/VantrelMonitor.exe release/windows/
cp build/windows/src/standin/VantrelStandIn.exe release/windows/   # for demonstrations only
(cd build/native && cpack -G DEB -B "$PWD/../../release/linux/cpack" >/dev/null)
mv release/linux/cpack/*.deb release/linux/
rm -rf release/linux/cpack
cmake --install build/native --prefix "$PWD/release/native" >/dev/null
echo "release/: $(cd release && find . -type f | sort | tr '\n' ' ')"
