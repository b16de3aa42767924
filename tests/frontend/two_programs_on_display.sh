#!/usr/bin/env bash
# Two installed PAVRESP programs on one install folder, pressed at the same
# moment through the accessibility interface, on an engine that starts
# 0.3 s late. Run on a display of its own:
#   with_xvfb.sh two_programs_on_display.sh PAVRESP PAVNET DIST_DIR
set -euo pipefail
program=$1 engine=$2 dist=$3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$dist/runs.info" "$dist/TRAINING.WEIGHTS" "$work/"
cp "$engine" "$work/PAVNET.real"
: >"$work/query.info"
: >"$work/results.out"
printf '#!/bin/sh\nsleep 0.3\nexec "%s/PAVNET.real"\n' "$work" >"$work/PAVNET"
chmod 755 "$work/PAVNET"

export QT_QPA_PLATFORM=xcb
dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  status=0
  /usr/bin/python3 "$1" "$2/PAVRESP" "$2" 4 || status=$?
  kill "$launcher" 2>/dev/null
  exit "$status"' sh "$here/two_programs.py" "$work"
