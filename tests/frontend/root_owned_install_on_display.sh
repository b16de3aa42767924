#!/usr/bin/env bash
# An install folder owned by root, used by the unprivileged user nobody
# through the accessibility interface (installed_window.py), with the
# values checked against the install's own engine run by nobody.
#   read-only: a root-owned copy of SOURCE_DIR that nobody cannot write to;
#     the window works in ~/.local/share/pavresp and the copy is unchanged.
#   writable: a root-owned copy whose folder and files anyone may write; the
#     window works in it, as always, and makes no folder of its own.
#   in-place: SOURCE_DIR itself, read-only as above (an unpacked package).
# Run as root on a display of its own:
#   with_xvfb.sh root_owned_install_on_display.sh SOURCE_DIR MODE...
set -euo pipefail
source_dir=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "needs root, to run the window as nobody"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
# The source tree may lie where nobody cannot reach it.
cp "$here/installed_window.py" "$here/atspi_program.py" "$scratch/"

# The box texts the engine's records 4 to 9 give for the typical case and
# for it with an x-distance of 0: stresses rounded half to even, the
# deflection as the shortest decimal.
expected_values() {
  local install=$1 run=$scratch/engine
  mkdir "$run"
  ln -s "$install/runs.info" "$install/TRAINING.WEIGHTS" "$run/"
  printf '40\r\n50\r\n300\r\n15\r\n50\r\n50\r\n0\r\n50\r\n300\r\n15\r\n50\r\n50\r\n' >"$run/query.info"
  : >"$run/results.out"
  chown -R 65534:65534 "$run"
  local status=0
  (cd "$run" && as_nobody "$install/PAVNET" 2>"$scratch/engine.err") || status=$?
  # Its normal end: status 1 after the one end-of-file report on query.info.
  if [ "$status" -ne 1 ] || [ "$(grep -c 'run-time error' "$scratch/engine.err")" -ne 1 ] \
    || ! grep -q 'run-time error F6501: READ(query.info)' "$scratch/engine.err"; then
    echo "the engine run by nobody ended with status $status:" >&2
    cat "$scratch/engine.err" >&2
    exit 1
  fi
  /usr/bin/python3 -c '
import sys
fields = [float(line) for line in open(sys.argv[1], "rb").read().split(b"\r\n") if line.strip()]
if len(fields) != 9:
    sys.exit("results.out holds %d records" % len(fields))
def deflection(v):
    return repr(v)[:-2] if repr(v).endswith(".0") else repr(v)
print(" ".join(t for q in (fields[3:6], fields[6:9]) for t in (str(round(q[0])), str(round(q[1])), deflection(q[2]))))
' "$run/results.out"
  rm -rf "$run"
}

listing() { (cd "$1" && find . -printf '%p %y %s %m %u %T@ %l\n' | sort && find . -type f -exec sha256sum {} + | sort); }

for mode in "$@"; do
  case $mode in
    in-place) install=$source_dir ;;
    read-only | writable)
      install=$(mktemp -d)
      chmod 755 "$install"
      cp -a "$source_dir/." "$install/"
      chown -R root:root "$install"
      [ "$mode" = writable ] && chmod -R a+w "$install"
      ;;
    *) echo "unknown mode $mode"; exit 1 ;;
  esac
  [ "$(stat -c %u "$install")" -eq 0 ] || { echo "$install is not owned by root"; exit 1; }
  home=$(mktemp -d)
  chown 65534:65534 "$home"
  if [ "$mode" = writable ]; then
    as_nobody test -w "$install" || { echo "nobody cannot write to $install"; exit 1; }
    folder=$install
  else
    ! as_nobody test -w "$install" || { echo "nobody can write to $install"; exit 1; }
    folder=$home/.local/share/pavresp
  fi
  values=$(expected_values "$install")
  listing "$install" >"$scratch/before"

  # The whole session is nobody's: a program cannot join another user's bus.
  status=0
  mkdir -m 700 "$home/runtime"
  chown -R 65534:65534 "$home"
  env -u XDG_DATA_HOME XDG_RUNTIME_DIR="$home/runtime" HOME="$home" \
    setpriv --reuid=65534 --regid=65534 --clear-groups dbus-run-session -- sh -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    status=0
    /usr/bin/python3 "$@" || status=$?
    kill "$launcher" 2>/dev/null
    exit "$status"' sh "$scratch/installed_window.py" "$install/PAVRESP" "$folder" $values || status=$?

  listing "$install" >"$scratch/after"
  if [ "$mode" = writable ]; then
    [ ! -e "$home/.local/share/pavresp" ] || { echo "a writable install made a folder of its own"; status=1; }
  else
    diff "$scratch/before" "$scratch/after" || { echo "the $mode install folder changed"; status=1; }
    for f in runs.info TRAINING.WEIGHTS; do
      [ "$(readlink "$folder/$f")" = "$install/$f" ] || { echo "$folder/$f is no link to $install/$f"; status=1; }
    done
  fi
  rm -rf "$home"
  [ "$mode" = in-place ] || rm -rf "$install"
  [ "$status" -eq 0 ] || { echo "$mode install failed"; exit 1; }
  echo "$mode install: passed"
done
