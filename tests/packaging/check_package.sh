#!/usr/bin/env bash
# Checks a built pavresp_VERSION_amd64.deb without installing it: lintian
# (no errors, no warnings), the desktop entry and the AppStream file, the
# layout, then the package unpacked into a root-owned folder and run from
# there by the unprivileged user nobody: the engine, and the window through
# the accessibility interface. Needs root.
# Usage: check_package.sh PACKAGE
set -euo pipefail
package=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
frontend_tests=$here/../frontend

lintian --fail-on error,warning "$package"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"
dpkg-deb -x "$package" "$root"

fail() { echo "$*"; exit 1; }
opt=$root/opt/pavresp
for f in PAVRESP PAVNET slabfe; do [ -x "$opt/$f" ] || fail "$f is missing from /opt/pavresp"; done
for f in runs.info TRAINING.WEIGHTS Sample.xls; do
  cmp -s "$opt/$f" "$here/../../dist/$f" || fail "/opt/pavresp/$f is not the shipped one"
done
[ "$(readlink "$root/usr/bin/pavresp")" = /opt/pavresp/PAVRESP ] || fail "usr/bin/pavresp does not lead to the window"
[ "$(sed -n 's/^Exec=//p' "$root/usr/share/applications/pavresp.desktop")" = pavresp ] \
  || fail "the desktop entry does not start pavresp"
[ -s "$root/usr/share/icons/hicolor/scalable/apps/pavresp.svg" ] || fail "the icon is missing"
for page in PAVNET slabfe pavresp; do
  LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null | grep . \
    && fail "manual page $page.1 has faults"
done
desktop-file-validate "$root/usr/share/applications/pavresp.desktop"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null
dpkg-deb -f "$package" Depends | grep -q 'libqt6widgets6.*fonts-liberation' || fail "the dependencies are not declared"

"$frontend_tests/with_xvfb.sh" "$frontend_tests/root_owned_install_on_display.sh" "$opt" in-place
echo "package $(basename "$package") checked"
