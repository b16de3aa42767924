# Sourced by the display scripts: wait_for_main_window sets `window` to the
# X window of the PAVRESP window once it shows, or ends the script.
wait_for_main_window() {
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^ANN Toolbox' 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.05
  done
  [ -n "$window" ] || { echo "the window did not show"; exit 1; }
}
