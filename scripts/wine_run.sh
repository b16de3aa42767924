#!/usr/bin/env bash
# Runs a Windows program under wine in the prefix the caller made for it
# (WINEPREFIX, a temporary folder): never in the user's home, which wine
# would otherwise create and fill. Calls wine64 directly: the wine
# launcher adds a line about 32-bit support to every run's standard error.
# Usage: WINEPREFIX=DIR scripts/wine_run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX" ]; then
  echo "wine_run.sh: set WINEPREFIX to a prefix folder made for this run" >&2
  exit 125
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
exec /usr/lib/wine/wine64 "$@"
