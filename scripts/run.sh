#!/usr/bin/env bash
# Installs what is missing, builds everything, lays out the install folder
# in build/release/PAVRESP and opens the front end from it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
folder=$(pwd)/build/release/PAVRESP

if [ -x "$folder/PAVRESP" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$folder/PAVRESP"
fi

if [ -x "$folder/PAVRESP" ]; then
  echo "No display is available (DISPLAY is not set), so the window cannot open."
else
  echo "The front end was not built."
fi
echo "Running the engine alone on the typical values in $folder:"
printf '40\r\n50\r\n300\r\n15\r\n50\r\n50\r\n' > "$folder/query.info"
status=0
(cd "$folder" && ./PAVNET) || status=$?
echo "PAVNET ended with status $status (1 with the end-of-file report on query.info is its normal end)."
echo "results.out (default pass, then the query: x-stress psi, y-stress psi, deflection in.):"
cat "$folder/results.out"
