#!/usr/bin/env bash
# Cross-builds the Windows engine with mingw-w64: PAVNET.exe (static: it
# needs nothing beside it), the engine's tests and PAVNET-windows.zip.
# Installs what is missing from Debian's packages first. The last line
# printed is the path of PAVNET.exe.
# Usage: scripts/build-windows.sh [BUILD_DIR]   (default build/windows)
# PAVRESP_JOBS limits the parallel compile jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
dir=${1:-build/windows}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$dir" -j "${PAVRESP_JOBS:-$(nproc)}" >&2
realpath "$dir/PAVRESP/PAVNET.exe"
