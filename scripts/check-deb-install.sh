#!/usr/bin/env bash
# Installs the package as a user would, in a fresh Debian root file system
# (debootstrap from Debian's mirror), with `apt-get install ./PACKAGE`;
# starts the window from its desktop entry as an ordinary user on a virtual
# display, presses "Choose Typical Values" and "Run ANN", and checks the
# results in the user's working folder with /opt/pavresp unchanged; then
# removes the package with what it pulled in and checks that nothing of it
# is left. Needs root (chroot, mounts) and a few minutes; not part of the
# test command. CACHE_DIR keeps the downloaded packages for the next run.
# Usage: bash scripts/check-deb-install.sh PACKAGE [CACHE_DIR]
set -euo pipefail
package=$(realpath "$1")
cache=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
mirror=http://deb.debian.org/debian
suite=bookworm

if [ -z "${DISPLAY:-}" ]; then
  bash "$here/deps.sh"
  exec "$here/../tests/frontend/with_xvfb.sh" bash "$0" "$@"
fi
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 1; }
[ -n "$cache" ] || cache=$(mktemp -d)
mkdir -p "$cache/debootstrap" "$cache/apt"
cache=$(realpath "$cache")

work=$(mktemp -d)
root=$work/root
mounts=()
cleanup() {
  local i p
  # What still runs inside, the window after a failure for one.
  for p in /proc/[0-9]*; do [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill "${p#/proc/}" 2>/dev/null; done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }
bind() {
  mkdir -p "$root$2"
  mount --bind "$1" "$root$2"
  mounts+=("$root$2")
}
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

echo "== a fresh $suite root file system"
debootstrap --variant=minbase --cache-dir="$cache/debootstrap" "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 \
  || { tail -20 "$work/debootstrap.log"; fail "debootstrap"; }
mkdir -p "$root/proc" && mount -t proc proc "$root/proc" && mounts+=("$root/proc")
bind /dev /dev
bind /dev/pts /dev/pts
bind /tmp/.X11-unix /tmp/.X11-unix
bind "$cache/apt" /var/cache/apt/archives
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf 'deb %s %s main\ndeb %s %s-updates main\ndeb http://deb.debian.org/debian-security %s-security main\n' \
  "$mirror" "$suite" "$mirror" "$suite" "$suite" >"$root/etc/apt/sources.list"
in_root apt-get update -qq
# Up to date first, so that what the package pulls in upgrades nothing.
in_root env DEBIAN_FRONTEND=noninteractive apt-get dist-upgrade -y -qq >"$work/upgrade.log" 2>&1 \
  || { tail -20 "$work/upgrade.log"; fail "apt-get dist-upgrade"; }
in_root useradd --create-home engineer

# Everything but the kernel's file systems, the running system's state, the
# user's home and the package manager's own records: each path with its
# type, mode and owner, and each file's content.
skipped=(-path ./proc -o -path ./dev -o -path ./run -o -path ./tmp -o -path ./home -o -path ./var/log -o -path ./var/lib/dpkg
  -o -path ./var/lib/apt -o -path ./var/cache/apt -o -path ./var/cache/debconf)
snapshot() (
  cd "$root"
  {
    find . -xdev \( "${skipped[@]}" \) -prune -o -printf '%p %y %m %u\n'
    find . -xdev \( "${skipped[@]}" \) -prune -o -type f -print0 | xargs -0 sha256sum
  } | LC_ALL=C sort
)
snapshot >"$work/before"
in_root dpkg-query -W -f='${Package}\n' | LC_ALL=C sort >"$work/packages-before"

echo "== apt-get install ./$(basename "$package")"
cp "$package" "$root/tmp/"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$package")" >"$work/install.log" 2>&1 \
  || { tail -30 "$work/install.log"; fail "apt-get install"; }
grep -E '^(Need to get|After this operation|[0-9]+ upgraded)' "$work/install.log" || true
[ -x "$root/opt/pavresp/PAVRESP" ] || fail "/opt/pavresp/PAVRESP is not installed"
rm "$root/tmp/$(basename "$package")"
touch "$work/installed"

echo "== started from its desktop entry as the user engineer"
command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/pavresp.desktop")
[ -n "$command" ] || fail "the desktop entry has no Exec line"
chroot "$root" runuser -u engineer -- env -i PATH=/usr/bin:/bin HOME=/home/engineer LANG=C.UTF-8 \
  DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb sh -c "cd /home/engineer && exec $command" >"$work/window.log" 2>&1 &
window_pid=$!
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name '^ANN Toolbox' 2>/dev/null | head -n1) && [ -n "$window" ] && break
  kill -0 "$window_pid" 2>/dev/null || { cat "$work/window.log"; fail "the window ended"; }
  sleep 0.05
done
[ -n "$window" ] || { cat "$work/window.log"; fail "the window did not show"; }
own=$root/home/engineer/.local/share/pavresp
# Button centres in window pixels (twips / 15): no window manager, no frame.
xdotool mousemove --window "$window" 456 256 click 1   # Choose Typical Values
for _ in $(seq 100); do [ -s "$own/query.info" ] && break; sleep 0.05; done
[ "$(cat "$own/query.info" 2>/dev/null)" = $'40\r\n50\r\n300\r\n15\r\n50\r\n50\r' ] \
  || fail "the typical values are not in $own/query.info"
xdotool mousemove --window "$window" 456 160 click 1   # Run ANN
for _ in $(seq 200); do [ -s "$own/results.out" ] && break; sleep 0.05; done
records=$(grep -c $'\r$' "$own/results.out" 2>/dev/null || true)
[ "$records" = 6 ] || fail "results.out holds ${records:-no} records"
sleep 0.5
screenshot=$(dirname "$package")/pavresp-installed-window.png
import -window root "$screenshot"
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
verified=$(in_root dpkg --verify pavresp) || true
[ -z "$verified" ] || fail "the installed files changed: $verified"
new=$(cd "$root/opt/pavresp" && find . -newer "$work/installed" -print)
[ -z "$new" ] || fail "files written into /opt/pavresp: $new"
echo "results in ~engineer/.local/share/pavresp, /opt/pavresp untouched; window: $screenshot"
sed -n '4,6p' "$own/results.out" | tr -d '\r' | tr -s ' ' | paste -sd' ' | sed 's/^/query pass: /'

echo "== apt-get purge pavresp, then autoremove --purge"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q pavresp >"$work/remove.log" 2>&1 \
  || { tail -20 "$work/remove.log"; fail "apt-get purge"; }
in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -q >>"$work/remove.log" 2>&1 \
  || { tail -20 "$work/remove.log"; fail "apt-get autoremove"; }
in_root dpkg-query -W pavresp >/dev/null 2>&1 && fail "dpkg still knows pavresp"
[ -d "$root/opt" ] && [ ! -e "$root/opt/pavresp" ] || fail "/opt is not as before"
find "$root" -xdev \( -path "$root/home" -o -path "$root/proc" -o -path "$root/dev" -o -path "$root/tmp" \) -prune \
  -o -iname '*pavresp*' -print | grep . && fail "paths named after the package are left"
in_root dpkg-query -W -f='${Package}\n' | LC_ALL=C sort >"$work/packages-after"
kept=$(LC_ALL=C comm -13 "$work/packages-before" "$work/packages-after" | paste -sd' ')
echo "apt kept $(wc -w <<<"$kept") of the packages pulled in, as what an installed package recommends or suggests: $kept"

# Without that rule everything pulled in goes, and the system is the fresh
# one again but for what the dependencies' maintainer scripts made (caches,
# system users, enabled units, certificates), which Debian leaves.
in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -q \
  -o APT::AutoRemove::RecommendsImportant=false -o APT::AutoRemove::SuggestsImportant=false >>"$work/remove.log" 2>&1 \
  || { tail -20 "$work/remove.log"; fail "apt-get autoremove of what apt kept"; }
in_root dpkg-query -W -f='${Package}\n' | LC_ALL=C sort >"$work/packages-after"
cmp -s "$work/packages-before" "$work/packages-after" \
  || fail "installed packages differ from the fresh system's: $(LC_ALL=C comm -3 "$work/packages-before" "$work/packages-after" | paste -sd' ')"
snapshot >"$work/after"
LC_ALL=C comm -3 "$work/before" "$work/after" | sed 's/^\t//' \
  | sed -E 's/^\\?[0-9a-f]{64}  //; s/ [a-z] [0-7]+ [a-z_-]+$//' | LC_ALL=C sort -u >"$work/changed"
echo "with that, the fresh system's packages again; paths that differ: $(wc -l <"$work/changed"), in"
cut -d/ -f2-4 "$work/changed" | sort | uniq -c | sort -rn | head -12 | sed 's/^/  /'
echo "removed: nothing of pavresp is left (the user's own working folder stays in his home)"
