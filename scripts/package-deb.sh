#!/usr/bin/env bash
# Builds the Debian package pavresp_VERSION_amd64.deb in BUILD_DIR (default
# build/release, an optimised build) and prints its path as the last line.
# The install folder, as `cmake --install` lays it out, goes to
# /opt/pavresp; beside it a launcher on the PATH, the desktop entry and
# icon, the AppStream file and the manual pages. VERSION is the CMake
# project's.
# Usage: bash scripts/package-deb.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${1:-build/release}
files=packaging/deb

generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DPAVRESP_SANITIZE=OFF -DPAVRESP_FUZZ=OFF \
  -DPAVRESP_FRONTEND=ON -DPAVRESP_TOOLS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target PAVRESP PAVNET slabfe >/dev/null
version=$(sed -n 's/^Version: //p' "$build/packaging/deb/control")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
opt=$root/opt/pavresp
cmake --install "$build" --prefix "$opt" >/dev/null
# Until the install rules lay slabfe out beside the programs, it is taken
# from the build tree.
[ -e "$opt/slabfe" ] || cp "$build/tools/slabfe/slabfe" "$opt/slabfe"
programs=("$opt/PAVRESP" "$opt/PAVNET" "$opt/slabfe")
strip --remove-section=.comment --remove-section=.note --strip-unneeded "${programs[@]}"

install -D -m 644 "$files/pavresp.desktop" "$root/usr/share/applications/pavresp.desktop"
install -D -m 644 "$files/pavresp.svg" "$root/usr/share/icons/hicolor/scalable/apps/pavresp.svg"
install -D -m 644 "$files/example.pavresp.PAVRESP.metainfo.xml" "$root/usr/share/metainfo/example.pavresp.PAVRESP.metainfo.xml"
install -D -m 644 "$files/copyright" "$root/usr/share/doc/pavresp/copyright"
install -D -m 644 "$files/lintian-overrides" "$root/usr/share/lintian/overrides/pavresp"
mkdir -p "$root/usr/bin" "$root/usr/share/man/man1"
# The window finds its files beside the program the link leads to.
ln -s /opt/pavresp/PAVRESP "$root/usr/bin/pavresp"
for page in PAVNET.1 slabfe.1 pavresp.1; do
  gzip -9n <"$files/$page" >"$root/usr/share/man/man1/$page.gz"
done
maintainer=$(sed -n 's/^Maintainer: //p' "$build/packaging/deb/control")
{
  printf 'pavresp (%s) unstable; urgency=medium\n\n' "$version"
  printf '  * Built from commit %s.\n\n' "$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
  printf ' -- %s  %s\n' "$maintainer" "$(git log -1 --format=%aD 2>/dev/null || date -R)"
} | gzip -9n >"$root/usr/share/doc/pavresp/changelog.gz"

find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod 644 {} +
chmod 755 "${programs[@]}"

# The libraries the programs link, as Debian's packages provide them.
mkdir -p "$stage/source/debian"
printf 'Source: pavresp\n\nPackage: pavresp\nArchitecture: amd64\n' >"$stage/source/debian/control"
shlibs=$(cd "$stage/source" && dpkg-shlibdeps -O "${programs[@]/#/-e}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { echo "dpkg-shlibdeps found no libraries" >&2; exit 1; }

mkdir "$root/DEBIAN"
{
  cat "$build/packaging/deb/control"
  # The window draws with Liberation Sans and Liberation Sans Narrow.
  echo "Depends: $shlibs, fonts-liberation, fonts-liberation2"
  echo "Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)"
} >"$root/DEBIAN/control"
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
install -m 755 "$files/postrm" "$root/DEBIAN/postrm"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

package=$(cd "$build" && pwd)/pavresp_${version}_amd64.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"
