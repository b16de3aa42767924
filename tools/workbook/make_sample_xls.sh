#!/usr/bin/env bash
# Regenerates dist/Sample.xls, the plot workbook, from the network in dist/:
# builds PAVNET in BUILD_DIR, runs it over the sweeps, writes the workbook
# with openpyxl and converts it to .xls with a headless LibreOffice.
# Rerun it whenever dist/runs.info or dist/TRAINING.WEIGHTS change.
# Usage: tools/workbook/make_sample_xls.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:?usage: $0 BUILD_DIR}

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target PAVNET >/dev/null
engine=$(cd "$build" && pwd)/PAVRESP/PAVNET

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/make_sample_xlsx.py" --engine "$engine" --network "$root/dist" --output "$work/Sample.xlsx"
# A profile of its own, so that a running office neither takes the job over
# nor is disturbed by it.
soffice "-env:UserInstallation=file://$work/profile" --headless --norestore \
  --convert-to xls --outdir "$work/out" "$work/Sample.xlsx" >/dev/null 2>&1
[ -s "$work/out/Sample.xls" ] || { echo "LibreOffice did not convert the workbook" >&2; exit 1; }
cp "$work/out/Sample.xls" "$root/dist/Sample.xls"
echo "Wrote $root/dist/Sample.xls"
