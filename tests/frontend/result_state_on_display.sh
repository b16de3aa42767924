#!/usr/bin/env bash
# The window's result state read through the accessibility interface, as
# result_state.py describes, in a fresh install folder. Run on a display of
# its own: with_xvfb.sh result_state_on_display.sh PAVRESP PAVNET DIST_DIR SHOTS
set -euo pipefail
program=$1 engine=$2 dist=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$engine" "$dist/runs.info" "$dist/TRAINING.WEIGHTS" "$work/"
: >"$work/query.info"
: >"$work/results.out"

export QT_QPA_PLATFORM=xcb
dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  status=0
  /usr/bin/python3 "$1" "$2/PAVRESP" "$2" "$3" || status=$?
  kill "$launcher" 2>/dev/null
  exit "$status"' sh "$here/result_state.py" "$work" "$shots"
