#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need. Idempotent: packages
# already present are skipped, so a second run costs a second or two.
set -euo pipefail

PACKAGES=(
  # native build and tests
  g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  # header-only libraries (native and cross)
  libasio-dev nlohmann-json3-dev
  # HTTP request parsing and connections of the remote-method server (Boost.Beast, header-only)
  libboost-dev
  # REST benchmark baseline (bench/datasnap): load generator and a static web server
  wrk nginx-light
  # Windows cross build
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  # the native server's HTTP client (job events' webhook)
  libcurl4-openssl-dev
  # zlib (the picture's checksum): native, and static for the Windows programs
  zlib1g-dev libz-mingw-w64-dev
  # the Windows installer (makensis; its amd64 stubs run under 64-bit Wine) and the monitor's .deb
  # (CPack finds the library dependencies with dpkg-shlibdeps and file)
  nsis dpkg-dev file
  # Wine and a virtual display
  wine wine64 fonts-wine xvfb xauth
  libxrender1 libxi6 libxrandr2 libxinerama1 libxcursor1 libxcomposite1 libxfixes3 libxxf86vm1
  # the Qt 6 monitor
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev fonts-dejavu-core
  # the browser pendant: its page compressed at build time, its QR library, its browser tests
  gzip node-qrcode-generator chromium chromium-driver python3-selenium
  # the code formatter (.clang-format)
  clang-format
  # screenshots and test tools
  x11-apps x11-utils imagemagick procps psmisc iproute2 python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
