#!/usr/bin/env bash
# Regenerates the user's guide's pictures of the windows: the installed
# program on a private virtual display, driven as its display test drives
# it. Usage: docs/make_screenshots.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
out=docs/images
mkdir -p "$out"
bash tests/frontend/with_xvfb.sh tests/frontend/views_on_display.sh "$build/PAVRESP" --screenshots "$PWD/$out"
# Smaller files without visible change.
for f in "$out"/*.png; do convert "$f" -strip -colors 256 PNG8:"$f"; done
