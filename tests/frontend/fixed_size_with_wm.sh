#!/usr/bin/env bash
# The window under a window manager (openbox): neither a resize nor a
# maximise changes its client size. Run on a display of its own:
#   with_xvfb.sh fixed_size_with_wm.sh PAVRESP SCREENSHOT
set -euo pipefail
. "$(dirname "$0")/main_window.sh"
program=$1 shot=$2

work=$(mktemp -d)
wm= pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$wm" ] && kill "$wm" 2>/dev/null; rm -rf "$work"' EXIT
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.05; done
wmctrl -m >/dev/null 2>&1 || { echo "openbox did not start"; exit 1; }

cd "$work"
"$program" &
pid=$!
wait_for_main_window
size() { xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
sleep 0.3
[ "$(size)" = 792x573 ] || { echo "shown at $(size)"; exit 1; }
xdotool windowsize "$window" 1100 900
sleep 0.3
[ "$(size)" = 792x573 ] || { echo "resized to $(size)"; exit 1; }
wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
sleep 0.3
[ "$(size)" = 792x573 ] || { echo "maximised to $(size)"; exit 1; }
import -window root "$shot"
echo "the window keeps 792x573 under openbox"
