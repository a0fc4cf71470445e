#!/usr/bin/env bash
# Builds the Windows programs and starts the server under Wine: on the user's display when there is
# one, otherwise on a virtual display (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
exec scripts/wine-session.sh run build/windows/src/server/VantrelProServer.exe "$@"
