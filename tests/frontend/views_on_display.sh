#!/usr/bin/env bash
# The gear, assembly and plot windows of an installed program, driven
# through the accessibility interface. Run on a display of its own:
#   with_xvfb.sh views_on_display.sh INSTALL_DIR [--screenshots DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
install=$1
shift

# A copy, so the user's exchange files in the build's folder stay as they are.
work=$(mktemp -d)
# The last plot opens the copy's workbook in a spreadsheet application. It
# is ended while the session's bus still runs: when the bus goes, Calc may
# quit on its own and leave its profile where nothing names it. The exit
# trap ends what a failure left, and keeps the test's own status whatever
# the cleanup meets.
source "$here/end_spreadsheet.sh"
cleanup() {
  local status=$?
  end_spreadsheet_on "$work/Sample.xls"
  rm -rf "$work" || true
  exit "$status"
}
trap cleanup EXIT
cp "$install"/PAVRESP "$install"/PAVNET "$install"/slabfe "$install"/runs.info \
  "$install"/TRAINING.WEIGHTS "$install"/Sample.xls "$work/"
: >"$work/query.info"
: >"$work/results.out"

export QT_QPA_PLATFORM=xcb
dbus-run-session -- bash -c '
  source "$1/end_spreadsheet.sh"
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  status=0
  /usr/bin/python3 "$1/views_on_display.py" "${@:2}" || status=$?
  end_spreadsheet_on "$2/Sample.xls"
  kill "$launcher" 2>/dev/null
  exit "$status"' bash "$here" "$work" "$@"
