#!/usr/bin/env bash
# Regenerates the shipped network and everything measured on it:
#   1. the slab-model data sets in data/ (resumed, so existing rows are kept
#      when they match the design; --fresh-data solves them all again),
#   2. the architecture search and training, writing dist/runs.info and
#      dist/TRAINING.WEIGHTS,
#   3. the accuracy report through PAVNET (docs/accuracy.md, the plots and
#      docs/reported-values.csv),
#   4. the plot workbook dist/Sample.xls, with the front end's script.
# Usage: tools/train/regenerate.sh [--fresh-data] [BUILD_DIR]   (default build/regen)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fresh=0
if [ "${1:-}" = "--fresh-data" ]; then fresh=1; shift; fi
build=$(realpath -m "${1:-$root/build/regen}")

# The data sets: two Latin hypercubes over the input box and a three-level
# grid (corners, edge and face centres, where the responses peak and a
# Latin hypercube rarely reaches) for training and validation, and a test
# set from another seed that nothing in training or selection reads. The
# slab model appends the three presets to each Latin hypercube.
train_cases=6000 train_seeds=(1 3)
test_cases=1200 test_seed=2
train_csvs=()
for s in "${train_seeds[@]}"; do train_csvs+=("$root/data/slab-train-seed$s.csv"); done
grid_csv=$root/data/slab-grid3.csv
test_csv=$root/data/slab-test-seed$test_seed.csv
# The search and its training settings.
layers=(--layers 10,10 --layers 13,13 --layers 16,16)
# The decay keeps the weights small: without it a few saturated hidden
# neurons get weights of 1e5 and the engine's 4-byte sums drift from the
# double prediction by more than the records' 0.001.
fit_options=(--restarts 3 --seed 1 --iterations 1000 --patience 100 --decay 1e-5 --validate-every 5)

jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAVRESP_FRONTEND=OFF >/dev/null
cmake --build "$build" --target slabfe pavtrain PAVNET >/dev/null
slabfe=$build/tools/slabfe/slabfe
pavtrain=$build/tools/train/pavtrain
pavnet=$build/PAVRESP/PAVNET

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$SECONDS

if [ $fresh = 1 ]; then rm -f "${train_csvs[@]}" "$grid_csv" "$test_csv"; fi
mkdir -p "$root/data" "$root/docs"
for s in "${train_seeds[@]}"; do
  "$slabfe" sample --n $train_cases --seed "$s" --jobs "$jobs" --quiet --out "$root/data/slab-train-seed$s.csv"
done
"$slabfe" sample --n $test_cases --seed $test_seed --jobs "$jobs" --quiet --out "$test_csv"
if [ ! -s "$grid_csv" ]; then
  n=0
  for x in 0 42.5 85; do for y in 0 57.5 115; do for k in 50 275 500; do for t in 12 18 24; do
    for lx in 25 57.5 90; do for ly in 25 57.5 90; do
      echo "$n $x $y $k $t $lx $ly"; n=$((n + 1))
    done; done
  done; done; done; done >"$work/grid.txt"
  # One case per slab-model run, as many at once as there are cores; the
  # first line of each answer is "sx sy defl".
  xargs -P "$jobs" -L 1 sh -c 'set -e; r=$("$0" solve "$2" "$3" "$4" "$5" "$6" "$7" --jobs 1 | head -n 1)
    echo "$1,$2,$3,$4,$5,$6,$7,$(echo "$r" | tr " " ",")"' "$slabfe" <"$work/grid.txt" >"$work/grid.rows"
  [ "$(wc -l <"$work/grid.rows")" -eq "$(wc -l <"$work/grid.txt")" ] || { echo "grid cases missing" >&2; exit 1; }
  { echo "case,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection"; sort -n -t, -k1 "$work/grid.rows"; } >"$grid_csv"
fi
data_seconds=$((SECONDS - start))

data_options=()
for f in "${train_csvs[@]}" "$grid_csv"; do data_options+=(--data "$f"); done
"$pavtrain" fit "${data_options[@]}" --out "$work/net" "${layers[@]}" "${fit_options[@]}" --threads "$jobs" \
  | tee "$work/fit.log"
train_seconds=$((SECONDS - start - data_seconds))
# PAVNET reads CR LF text; the trainer writes it so.
cp "$work/net/runs.info" "$work/net/TRAINING.WEIGHTS" "$root/dist/"

# Runs PAVNET on a query file with the shipped network; a complete run ends
# at the end of the query file (F6501, status 1).
run_pavnet() {
  local dir status=0
  dir=$(mktemp -d -p "$work")
  cp "$root/dist/runs.info" "$root/dist/TRAINING.WEIGHTS" "$dir/"
  cp "$1" "$dir/query.info"
  : >"$dir/results.out"
  (cd "$dir" && "$pavnet" >"$dir/stdout" 2>"$dir/stderr") || status=$?
  if [ $status -ne 1 ] || ! grep -q 'F6501: READ(query.info)' "$dir/stderr"; then
    echo "PAVNET did not end at the end of the query file (status $status):" >&2
    cat "$dir/stdout" "$dir/stderr" >&2
    exit 1
  fi
  cp "$dir/results.out" "$2"
}
crlf() { printf '%s\r\n' "$@"; }

"$pavtrain" predict --net "$root/dist" --data "$test_csv" --out "$work/test-pred.csv" --query "$work/test.query"
run_pavnet "$work/test.query" "$work/test.out"

# The typical case and the three gear-position presets.
echo "name,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection" >"$work/presets.csv"
: >"$work/presets.query"
while read -r name x y; do
  read -r sx sy defl < <("$slabfe" solve "$x" "$y" 300 15 50 50 --jobs "$jobs" | head -1)
  echo "$name,$x,$y,300,15,50,50,$sx,$sy,$defl" >>"$work/presets.csv"
  crlf "$x" "$y" 300 15 50 50 >>"$work/presets.query"
done <<'CASES'
Typical 40 50
Edge 0 115
Center 85 115
Corner 0 0
CASES
run_pavnet "$work/presets.query" "$work/presets.out"

# The 64 corners of the input box.
: >"$work/corners.query"
for x in 0 85; do for y in 0 115; do for k in 50 500; do for t in 12 24; do for lx in 25 90; do for ly in 25 90; do
  crlf $x $y $k $t $lx $ly >>"$work/corners.query"
done; done; done; done; done; done
run_pavnet "$work/corners.query" "$work/corners.out"

{
  echo "Trained on the slab model's data sets" "${train_csvs[@]#"$root/"}" "(Latin hypercubes of"
  echo "$train_cases cases each over the input box, seeds $(echo "${train_seeds[*]}" | sed "s/ / and /g"), each with the three presets) and data/$(basename "$grid_csv")"
  echo "(the 729 cases of a three-level grid over the box: its corners, edge and face centres); every 5th"
  echo "case (in file and case order) held out for validation. Tested on data/$(basename "$test_csv")"
  echo "($test_cases Latin-hypercube cases, seed $test_seed; its presets left out). Input box: x 0–85 in.,"
  echo "y 0–115 in., k 50–500 psi/in., thickness 12–24 in., LTE 25–90 % in x and y."
  echo ""
  echo "Regenerated by tools/train/regenerate.sh on $jobs threads: data $data_seconds s"
  echo "(rows already in data/ are not solved again; solving all 13,935 cases afresh took about"
  echo "12 minutes on 15 cores), architecture search and training $train_seconds s."
} >"$work/facts.md"
{ grep '^|' "$work/fit.log"; echo; grep '^wall time' "$work/fit.log"; } >"$work/search.md"
/usr/bin/python3 "$root/tools/train/report.py" --pred "$work/test-pred.csv" --records "$work/test.out" \
  --design-count $test_cases --presets "$work/presets.csv" --preset-records "$work/presets.out" \
  --corner-records "$work/corners.out" --runs-info "$root/dist/runs.info" --search "$work/search.md" \
  --facts "$work/facts.md" --docs "$root/docs"
echo "Wrote dist/runs.info, dist/TRAINING.WEIGHTS and docs/accuracy.md"

workbook=$root/tools/workbook/make_sample_xls.sh
if [ -x "$workbook" ] || [ -f "$workbook" ]; then
  bash "$workbook" "$build"
fi
echo "regenerated in $((SECONDS - start)) s"
