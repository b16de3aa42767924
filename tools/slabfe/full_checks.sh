#!/usr/bin/env bash
# The slab model's full checks, too slow for the test suite: the closed-form
# table, mesh convergence at the presets, the LTE calibration's accuracy, solve
# times against mesh size, and a 5,000-case data set on all cores (also
# interrupted and resumed). Builds an optimised copy in build/fe-slab-rel.
# Exits non-zero when a check misses its tolerance.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/fe-slab-rel
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAVRESP_FRONTEND=OFF >/dev/null
cmake --build "$build" --target slabfe slabfe_checks >/dev/null

"$build/tools/slabfe/slabfe_checks"

echo "== 5000-case data set on $(nproc) cores"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$(date +%s%N)
"$build/tools/slabfe/slabfe" sample --n 5000 --out "$work/d.csv" --seed 1 --quiet
end=$(date +%s%N)
echo "5003 cases in $(((end - start) / 1000000)) ms"

echo "== interrupted and resumed"
timeout -s INT 5 "$build/tools/slabfe/slabfe" sample --n 600 --out "$work/r.csv" --seed 2 --quiet || true
before=$(($(wc -l <"$work/r.csv") - 1))
"$build/tools/slabfe/slabfe" sample --n 600 --out "$work/r.csv" --seed 2 --quiet
rows=$(($(wc -l <"$work/r.csv") - 1))
unique=$(tail -n +2 "$work/r.csv" | cut -d, -f1 | sort -u | wc -l)
echo "$before rows before the interruption, $rows after resuming, $unique distinct cases"
[ "$rows" -eq 603 ] && [ "$unique" -eq 603 ]
echo pass
