#!/usr/bin/env bash
# The installed program as a user meets it: copied with the engine and the
# network into a fresh install folder, started from another folder, and
# driven by real mouse clicks on "Choose Typical Values" and "Run ANN".
# Run on a display of its own: with_xvfb.sh program_on_display.sh PAVRESP PAVNET DIST_DIR
set -euo pipefail
. "$(dirname "$0")/main_window.sh"
program=$1 engine=$2 dist=$3

work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/install" "$work/elsewhere"
cp "$program" "$engine" "$dist/runs.info" "$dist/TRAINING.WEIGHTS" "$work/install/"
: >"$work/install/query.info"
: >"$work/install/results.out"
printf '4\r\n' >"$work/elsewhere/runs.info"

cd "$work/elsewhere"
"$work/install/PAVRESP" &
pid=$!
wait_for_main_window

# Button centres in window pixels (twips / 15); without a window manager
# the client area starts at the window's corner.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
click 456 256   # Choose Typical Values
for _ in $(seq 100); do [ -s "$work/install/query.info" ] && break; sleep 0.05; done
[ "$(od -An -c "$work/install/query.info" | tr -s ' ')" = "$(printf '40\r\n50\r\n300\r\n15\r\n50\r\n50\r\n' | od -An -c | tr -s ' ')" ] \
  || { echo "query.info does not hold the typical values"; od -c "$work/install/query.info"; exit 1; }
click 456 160   # Run ANN
for _ in $(seq 100); do [ -s "$work/install/results.out" ] && break; sleep 0.05; done
records=$(grep -c $'\r$' "$work/install/results.out" || true)
[ "$records" -eq 6 ] || { echo "results.out holds $records records"; cat -A "$work/install/results.out"; exit 1; }
kill -0 "$pid" || { echo "the program ended"; exit 1; }
echo "typical values written and run in the install folder"
