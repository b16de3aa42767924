#!/usr/bin/env bash
# Runs the Windows engine under wine and the Linux engine on the same random
# install folders (bench/compare_builds.sh and its generator) and fails unless
# results.out, standard output, standard error and the exit status are the
# same bytes. Needs WINEPREFIX set to a prefix made for the run.
# Usage: compare_with_linux.sh PAVNET.exe LINUX_PAVNET [FIRST_SEED] [COUNT]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
exe=$(realpath "$1")
linux=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# compare_builds.sh starts a program by its path alone.
printf '#!/bin/sh\nexec %q %q\n' "$root/scripts/wine_run.sh" "$exe" > "$work/PAVNET-under-wine"
chmod +x "$work/PAVNET-under-wine"
# The Linux engine first: the folders' generator is built beside it.
bash "$root/bench/compare_builds.sh" "$linux" "$work/PAVNET-under-wine" "${3:-1}" "${4:-500}"
