#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-format
  qt6-base-dev qt6-svg-dev libeigen3-dev
  xvfb xauth x11-utils xdotool imagemagick poppler-utils procps openbox wmctrl
  fonts-liberation fonts-liberation2
  at-spi2-core dbus-daemon python3-pyatspi
  libreoffice-calc python3-openpyxl python3-numpy python3-matplotlib
  hyperfine linux-perf valgrind
  lintian desktop-file-utils appstream debootstrap
  g++-mingw-w64-x86-64-posix wine wine64
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
