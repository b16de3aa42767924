#!/usr/bin/env bash
# Regenerates the shipped network and everything measured on it:
#   1. the slab-model data sets in data/: training, test and sweep cases
#      (resumed, so existing rows are kept when they match the design;
#      --fresh-data solves them all again; the search points of the active
#      learning rounds and the search's pool are kept, as they came from
#      earlier networks),
#   2. the architecture search and training, writing dist/runs.info and
#      dist/TRAINING.WEIGHTS,
#   3. the adversarial search for the shipped network's worst case (a budget
#      of 4,000 slab-model solves, about 2 minutes on 8 threads) and the
#      accuracy report through PAVNET on the test sets and the sweeps
#      (docs/accuracy.md, the plots and docs/reported-values.csv),
#   4. the plot workbook dist/Sample.xls, with the front end's script.
# Usage: tools/train/regenerate.sh [--fresh-data | --report-only] [--jobs J] [BUILD_DIR]
#   (default build/regen, J all cores). --report-only keeps the data and the
#   network in dist/ and redoes steps 3 and 4, with the search table and
#   timings that the last full run left in BUILD_DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fresh=0 report_only=0 jobs=$(nproc)
while [ $# -gt 0 ]; do
  case $1 in
    --fresh-data) fresh=1; shift ;;
    --report-only) report_only=1; shift ;;
    --jobs) [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || { echo "--jobs needs a whole number above 0" >&2; exit 2; }
            jobs=$2; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
build=$(realpath -m "${1:-$root/build/regen}")

# The data sets, each "file: slabfe sample options". Training and
# validation: Latin hypercubes over the whole input box, targeted hypercubes
# where the responses bend sharply or peak (within 12 in. of the joint normal
# to y, where the place of the y-stress maximum jumps; within 16 in. of the
# other joint; thin slabs on soft ground, where the stresses are highest;
# both; low LTEs; the outer 15 % of every input's range, near the box's
# corners) and a three-level grid over the box (its corners, edge and face
# centres). Test: a hypercube over the box and five targeted ones from
# other seeds, which nothing in training or selection reads. Every set also
# holds the three presets as its last three cases, which the test leaves out.
train_sets=(
  "slab-train-corners-seed14.csv: --n 2000 --seed 14 --corners 0.15"
  "slab-train-corners-tight-seed17.csv: --n 1000 --seed 17 --corners 0.05"
  "slab-train-high-stress-joint-seed15.csv: --n 1500 --seed 15 --t 12:14 --k 50:100 --y 0:10"
  "slab-train-high-stress-seed12.csv: --n 2000 --seed 12 --t 12:15 --k 50:150"
  "slab-train-joint-x-seed13.csv: --n 2000 --seed 13 --x 0:16"
  "slab-train-joint-y-seed11.csv: --n 3000 --seed 11 --y 0:12"
  "slab-train-joint-y-soft-seed18.csv: --n 1000 --seed 18 --y 0:12 --k 50:200"
  "slab-train-low-lte-seed16.csv: --n 1000 --seed 16 --ltex 25:35 --ltey 25:35"
  "slab-train-seed1.csv: --n 6000 --seed 1"
  "slab-train-seed3.csv: --n 6000 --seed 3"
  "slab-train-seed4.csv: --n 6000 --seed 4"
  "slab-train-thin-stiff-joint-seed31.csv: --n 1500 --seed 31 --t 12:14 --k 350:500 --y 0:10"
  "slab-train-thick-soft-joint-seed32.csv: --n 1500 --seed 32 --t 18:24 --k 50:150 --y 0:4"
  "slab-train-joint-y-face-seed33.csv: --n 1500 --seed 33 --y 0:2"
  "slab-train-joint-y-low-lte-seed34.csv: --n 1000 --seed 34 --y 0:8 --ltey 25:40"
  "slab-train-corner-thin-soft-seed35.csv: --n 500 --seed 35 --x 0:5 --y 0:5 --k 50:100 --t 12:14"
)
# Rounds of active learning: every point that tools/train/search.py solved
# while hunting the worst errors of an earlier network (its starts, its
# local searches and the neighbourhoods of its worst points), kept as
# training data. They depend on the network searched, so they are data, not
# remade here; docs/training-history.md gives the command of each round.
search_sets=(slab-train-search-round1.csv slab-train-search-round2.csv slab-train-search-round3.csv)
test_sets=(
  "slab-test-seed2.csv: --n 1200 --seed 2"
  "slab-test-joint-x-seed21.csv: --n 250 --seed 21 --x 0:8"
  "slab-test-joint-y-seed22.csv: --n 250 --seed 22 --y 0:8"
  "slab-test-thin-soft-seed23.csv: --n 250 --seed 23 --t 12:14 --k 50:100"
  "slab-test-low-lte-seed24.csv: --n 250 --seed 24 --ltex 25:30 --ltey 25:30"
  "slab-test-corners-seed25.csv: --n 250 --seed 25 --corners 0.1"
  "slab-test-thin-stiff-seed41.csv: --n 250 --seed 41 --t 12:14 --k 400:500 --y 0:8"
  "slab-test-thick-soft-seed42.csv: --n 250 --seed 42 --t 21:24 --k 50:80 --y 0:2"
  "slab-test-joint-x-lte-low-high-seed43.csv: --n 150 --seed 43 --x 0:4 --ltex 25:35 --ltey 80:90"
  "slab-test-joint-x-lte-high-low-seed44.csv: --n 150 --seed 44 --x 0:4 --ltex 80:90 --ltey 25:35"
  "slab-test-joint-y-lte-low-high-seed45.csv: --n 150 --seed 45 --y 0:4 --ltex 25:35 --ltey 80:90"
  "slab-test-joint-y-lte-high-low-seed46.csv: --n 150 --seed 46 --y 0:4 --ltex 80:90 --ltey 25:35"
)
# Test sets that are not hypercubes: the box's corners and points on its
# edges (tools/train/box_cases.py), and every point the search solved on the
# network of round 0 from a seed (101) that no training round used.
box_csv=$root/data/slab-test-box-edges.csv
search_test_csv=$root/data/slab-test-search-seed101.csv
# Every point that an independent search for the worst case, of its own
# design (not search.py), solved on the shipped network (version 11): a
# test set, and starts for the search.
independent_csv=$root/data/slab-test-independent-search.csv
# Where earlier searches found their networks' worst errors: the points of
# earlier searches (data/slab-search-pool.csv) that were hardest for the
# networks docs/training-history.md names (tools/train/grow_pool.py
# chooses them). Their worst are among the search's starts, so that it
# begins where earlier searches found misses; nothing trains on them.
pool_csv=$root/data/slab-search-pool.csv
grid_csv=$root/data/slab-grid3.csv
sweep_csv=$root/data/slab-sweeps.csv
set_file() { echo "$root/data/${1%%:*}"; }
set_options() { echo "${1#*: }"; }
set_count() { set -- $(set_options "$1"); echo "$2"; }
# Slab-model solves the adversarial search may spend on the shipped network.
search_budget=4000
# The training settings (docs/training-history.md says how they were
# chosen). Per output a sub-network of two hidden layers: 16 neurons for σx,
# 22 for σy, whose maximum jumps between slab edges near the joint normal
# to y, and 12 for the smooth deflection, 50 in all, the engine's widest.
layers=(--layers 16,16/22,22/12,12)
# The decay keeps the weights small: without it a few saturated hidden
# neurons get weights of 1e5 and the engine's 4-byte sums drift from the
# double prediction by more than the records' 0.001. Stresses of 800 psi
# and more govern designs: their errors count four times, and so does an
# under-predicted governing stress. After the least-squares fit each
# sub-network is fine-tuned for 300 steps on a loss that grows with the
# fourth power of errors beyond 1 %, so that the worst cases govern, with
# an under-predicted governing stress counting 10 times. Last, the second
# layers of σx and the deflection are trained on for up to 1,200 steps on
# the twelfth power, which lowers their worst errors more than the fourth
# (after 300 and after 600 steps both were still improving; with 1,200 they
# stop on their patience, and σx came within 3 % wherever searched),
# each reading its own first-layer neurons and one other sub-network's: σx
# the deflection's, the deflection σy's. The others' neurons bend at the
# joints, where σx is hardest; reading all 50 gave σx worse worst cases and
# the deflection no better ones, for 544 more terms. In this crossing an
# under-predicted governing stress counts 1.5 times. The engine pays for
# the 456 terms that are no longer zero; σy, crossed so, got worse. The
# ranges of σx and the deflection make a response of 0 the sigmoid's lower
# limit and the largest training response an output of 0.6: the sigmoid's
# exponential tail resolves their small responses about as finely as the
# large ones, and σx read the governing stress less low; σy, placed so, was
# further off where it is small. Last, σx's output is multiplied by 1.001:
# unscaled, the searches found σx further off low than high at its worst,
# and the governing stress, where σx governs, just beyond 2 % low; scaled,
# both meet their targets for a slightly higher mean. A heavier weight in
# the crossing (1.75) also brought the governing stress within 2 %, but
# read σx further off low where σy governs. docs/training-history.md gives
# the figures.
fit_options=(--restarts 1 --seed 1 --iterations 1200 --patience 120 --decay 1e-5 --validate-every 5
             --output-top 0.6:sigma_x,deflection
             --high-stress 800 --high-weight 4 --low-weight 4 --power 4 --power-iterations 300
             --power-low-weight 10 --cross sigma_x:deflection --cross deflection:sigma_y
             --cross-iterations 1200 --cross-power 12 --cross-low-weight 1.5
             --output-scale 1.001:sigma_x)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAVRESP_FRONTEND=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target slabfe pavtrain PAVNET >/dev/null
slabfe=$build/tools/slabfe/slabfe
pavtrain=$build/tools/train/pavtrain
pavnet=$build/PAVRESP/PAVNET

work=$(mktemp -d)
# Files written beside the ones they replace and renamed over them once
# whole: an interrupted run leaves none behind.
partial=("$grid_csv.new" "$sweep_csv.new" "$box_csv.new" "$root/dist/TRAINING.WEIGHTS.new" "$root/dist/runs.info.new")
trap 'rm -rf "$work" "${partial[@]}"' EXIT
start=$SECONDS

# Solves one case per line "id field... x y k t ltex ltey" of $1 in one
# slab-model batch run (one joint table for all), into CSV rows
# "id,field...,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection" in $2, sorted
# by id.
solve_cases() {
  awk '{print $(NF-5), $(NF-4), $(NF-3), $(NF-2), $(NF-1), $NF}' "$1" >"$work/batch.txt"
  "$slabfe" batch "$work/batch.txt" --jobs "$jobs" | tr ' ' ',' >"$work/answers"
  [ "$(wc -l <"$work/answers")" -eq "$(wc -l <"$1")" ] || { echo "cases missing from $2" >&2; exit 1; }
  paste -d, <(tr ' ' ',' <"$1") "$work/answers" | sort -n -t, -k1 >"$2"
}

# Whether data set $1 is whole: its header, then $2 cases (at least one when
# no count is given), the last with its line end. Says what is wrong with a
# file that is there.
whole() {
  [ -e "$1" ] && /usr/bin/python3 "$root/tools/train/data_files.py" "$1" ${2:+--cases "$2"}
}

# Solves the cases of $2 into data set $1: the header $3, then solve_cases's
# rows as the command in the further arguments prints them. A file cut
# short by an interrupted write would read as a smaller data set, so it is
# written under a temporary name and renamed into place.
make_data_set() {
  local file=$1 cases=$2 header=$3
  shift 3
  solve_cases "$cases" "$work/rows"
  { echo "$header"; "$@" <"$work/rows"; } >"$file.new"
  mv -T "$file.new" "$file"
}

# Runs PAVNET on a query file $2 with the network in folder $1, its records
# into $3; a complete run ends at the end of the query file (F6501, status 1).
run_pavnet() {
  local dir status=0
  dir=$(mktemp -d -p "$work")
  cp "$1/runs.info" "$1/TRAINING.WEIGHTS" "$dir/"
  cp "$2" "$dir/query.info"
  : >"$dir/results.out"
  (cd "$dir" && "$pavnet" >"$dir/stdout" 2>"$dir/stderr") || status=$?
  if [ $status -ne 1 ] || ! grep -q 'F6501: READ(query.info)' "$dir/stderr"; then
    echo "PAVNET did not end at the end of the query file (status $status):" >&2
    cat "$dir/stdout" "$dir/stderr" >&2
    return 1
  fi
  cp "$dir/results.out" "$3"
}
crlf() { printf '%s\r\n' "$@"; }

if [ $report_only = 0 ]; then
  if [ $fresh = 1 ]; then
    for s in "${train_sets[@]}" "${test_sets[@]}"; do rm -f "$(set_file "$s")"; done
    rm -f "$grid_csv" "$sweep_csv" "$box_csv"
  fi
  mkdir -p "$root/data" "$root/docs"
  for s in "${train_sets[@]}" "${test_sets[@]}"; do
    # shellcheck disable=SC2046
    "$slabfe" sample $(set_options "$s") --jobs "$jobs" --quiet --out "$(set_file "$s")"
  done
  # The grid, the sweeps and the box's cases, each kept only when it holds
  # all its cases.
  n=0
  for x in 0 42.5 85; do for y in 0 57.5 115; do for k in 50 275 500; do for t in 12 18 24; do
    for lx in 25 57.5 90; do for ly in 25 57.5 90; do
      echo "$n $x $y $k $t $lx $ly"; n=$((n + 1))
    done; done
  done; done; done; done >"$work/grid.txt"
  if ! whole "$grid_csv" "$(wc -l <"$work/grid.txt")"; then
    make_data_set "$grid_csv" "$work/grid.txt" "case,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection" cat
  fi
  # Each input swept over its range through the typical case and the presets.
  /usr/bin/python3 "$root/tools/train/sweep_cases.py" >"$work/sweeps.txt"
  if ! whole "$sweep_csv" "$(wc -l <"$work/sweeps.txt")"; then
    # shellcheck disable=SC2016 # an awk program
    make_data_set "$sweep_csv" "$work/sweeps.txt" "case,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection,base,input" \
      awk -F, -v OFS=, '{print $1, $4, $5, $6, $7, $8, $9, $10, $11, $12, $2, $3}'
  fi
  /usr/bin/python3 "$root/tools/train/box_cases.py" >"$work/box.txt"
  if ! whole "$box_csv" "$(wc -l <"$work/box.txt")"; then
    make_data_set "$box_csv" "$work/box.txt" "case,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection" cut -d, -f1,3-
  fi
  for f in "${search_sets[@]}" "$(basename "$search_test_csv")" "$(basename "$pool_csv")" "$(basename "$independent_csv")"; do
    whole "$root/data/$f" ||
      { echo "data/$f is missing or incomplete: it comes from a search for the worst case (docs/training-history.md)" >&2; exit 1; }
  done
  data_seconds=$((SECONDS - start))

  # The training files in the byte order of their names, the grid last: the
  # validation split takes every 5th case in this order.
  data_options=()
  while read -r f; do data_options+=(--data "$f"); done < <(
    { for s in "${train_sets[@]}"; do set_file "$s"; done
      for f in "${search_sets[@]}"; do echo "$root/data/$f"; done; } | LC_ALL=C sort)
  data_options+=(--data "$grid_csv")
  "$pavtrain" fit "${data_options[@]}" --out "$work/net" "${layers[@]}" "${fit_options[@]}" --threads "$jobs" \
    | tee "$work/fit.log"
  train_seconds=$((SECONDS - start - data_seconds))
  # PAVNET reads CR LF text; the trainer writes it so. A network the engine
  # cannot run never enters dist/.
  crlf 40 50 300 15 50 50 >"$work/typical.query"
  if ! run_pavnet "$work/net" "$work/typical.query" "$work/typical.out"; then
    echo "PAVNET cannot run the new network: dist/ keeps the old one" >&2
    exit 1
  fi
  # Copied beside the old pair and renamed over it, the weights first: a
  # full disk leaves it whole. Should runs.info not follow, a copy of the old
  # weights goes back (where there were none, the new weights go again):
  # the pair in dist/ is never a mixed one.
  for f in TRAINING.WEIGHTS runs.info; do cp "$work/net/$f" "$root/dist/$f.new"; done
  old_weights=$root/dist/TRAINING.WEIGHTS.old
  had_weights=0
  if [ -e "$root/dist/TRAINING.WEIGHTS" ]; then
    partial+=("$old_weights")
    cp "$root/dist/TRAINING.WEIGHTS" "$old_weights"
    had_weights=1
  fi
  mv -T "$root/dist/TRAINING.WEIGHTS.new" "$root/dist/TRAINING.WEIGHTS"
  if ! mv -T "$root/dist/runs.info.new" "$root/dist/runs.info"; then
    if [ $had_weights = 1 ] && mv -T "$old_weights" "$root/dist/TRAINING.WEIGHTS"; then
      echo "dist/runs.info was not replaced: the old weights are back, dist/ keeps the old network" >&2
    elif [ $had_weights = 0 ] && rm "$root/dist/TRAINING.WEIGHTS"; then
      echo "dist/runs.info was not replaced: the new weights were taken out again" >&2
    elif [ $had_weights = 1 ]; then
      # Kept for the user, past the exit's clean-up.
      unset 'partial[-1]'
      echo "dist/runs.info was not replaced, nor the old weights put back: dist/ holds the new weights" \
        "with the old runs.info, the old weights are dist/TRAINING.WEIGHTS.old" >&2
    else
      echo "dist/runs.info was not replaced, nor the new weights taken out: dist/ holds them" \
        "with the old runs.info" >&2
    fi
    exit 1
  fi
  rm -f "$old_weights"
  echo "$data_seconds $train_seconds $jobs" >"$build/regen-seconds"
  cp "$work/fit.log" "$build/fit.log"
fi
# The threads of the run that trained, which --report-only may not share
# (files from before they were kept: this run's).
read -r data_seconds train_seconds train_jobs <"$build/regen-seconds"
train_jobs=${train_jobs:-$jobs}
cp "$build/fit.log" "$work/fit.log"

test_options=()
for s in "${test_sets[@]}"; do
  name=$(basename "$(set_file "$s")" .csv)
  "$pavtrain" predict --net "$root/dist" --data "$(set_file "$s")" --out "$work/$name.pred.csv" --query "$work/$name.query"
  run_pavnet "$root/dist" "$work/$name.query" "$work/$name.out"
  test_options+=(--test "$name" "$work/$name.pred.csv" "$work/$name.out" "$(set_count "$s")")
done
for f in "$box_csv" "$search_test_csv" "$independent_csv"; do
  name=$(basename "$f" .csv)
  "$pavtrain" predict --net "$root/dist" --data "$f" --out "$work/$name.pred.csv" --query "$work/$name.query"
  run_pavnet "$root/dist" "$work/$name.query" "$work/$name.out"
  test_options+=(--test "$name" "$work/$name.pred.csv" "$work/$name.out" "$(($(wc -l <"$f") - 1))")
done
"$pavtrain" predict --net "$root/dist" --data "$sweep_csv" --out "$work/sweeps.pred.csv" --query "$work/sweeps.query"
run_pavnet "$root/dist" "$work/sweeps.query" "$work/sweeps.out"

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
run_pavnet "$root/dist" "$work/presets.query" "$work/presets.out"

# The 64 corners of the input box.
: >"$work/corners.query"
for x in 0 85; do for y in 0 115; do for k in 50 500; do for t in 12 24; do for lx in 25 90; do for ly in 25 90; do
  crlf $x $y $k $t $lx $ly >>"$work/corners.query"
done; done; done; done; done; done
run_pavnet "$root/dist" "$work/corners.query" "$work/corners.out"

{
  echo "Trained on the slab model's data sets in data/ (every 5th case, in file and case order, held"
  echo "out for validation):"
  echo ""
  for s in "${train_sets[@]}"; do echo "- $(basename "$(set_file "$s")"): slabfe sample $(set_options "$s")"; done
  echo "- $(basename "$grid_csv"): the 729 cases of a three-level grid over the box (its corners, edge and face centres)"
  for f in "${search_sets[@]}"; do echo "- $f: the $(($(wc -l <"$root/data/$f") - 1)) points tools/train/search.py solved on the network of the round before (active learning)"; done
  echo ""
  echo "Tested on data sets that nothing in training or selection reads (their presets left out):"
  echo ""
  for s in "${test_sets[@]}"; do echo "- $(basename "$(set_file "$s")"): slabfe sample $(set_options "$s")"; done
  echo "- $(basename "$box_csv"): the box's 64 corners and 384 points on its 192 edges, a quarter and three quarters along (the corners are also in the training grid)"
  echo "- $(basename "$search_test_csv"): the $(($(wc -l <"$search_test_csv") - 1)) points the adversarial search solved on the network of round 0 from seed 101"
  echo "- $(basename "$independent_csv"): the $(($(wc -l <"$independent_csv") - 1)) points an independent search for the worst case, of its own design, solved on version 11 (docs/training-history.md)"
  echo ""
  echo "The adversarial search also starts from $(basename "$pool_csv"): the $(($(wc -l <"$pool_csv") - 1)) points, of all that earlier"
  echo "searches had solved, where the networks that training-history.md names were furthest off (they chose among the crossings, so they are no test)."
  echo ""
  echo "Each sample set is a Latin hypercube over the input box (x 0–85 in., y 0–115 in., k 50–500 psi/in.,"
  echo "thickness 12–24 in., LTE 25–90 % in x and y) or over the part of it its options name; --corners F"
  echo "keeps every input in the outer fraction F of its range at either end."
  echo ""
  echo "Regenerated by tools/train/regenerate.sh on $train_jobs threads: data $data_seconds s"
  echo "(rows already in data/ are not solved again), architecture search and training $train_seconds s."
} >"$work/facts.md"
{ grep '^|' "$work/fit.log"; echo; grep '^wall time' "$work/fit.log"; } >"$work/search.md"

# The adversarial search for the shipped network's worst case, from a seed
# (2) that made no training data, with its budget in slab-model solves.
search_start=$SECONDS
known=()
for s in "${train_sets[@]}" "${test_sets[@]}"; do known+=("$(set_file "$s")"); done
/usr/bin/python3 "$root/tools/train/search.py" --slabfe "$slabfe" --pavtrain "$pavtrain" --net "$root/dist" \
  --known "${known[@]}" "$grid_csv" "$box_csv" "$search_test_csv" "$independent_csv" "$pool_csv" --budget "$search_budget" --starts 8 --offspring 8 \
  --seed 2 --jobs "$jobs" --report "$work/adversarial.md" --data-out "$build/search-points.csv" >/dev/null
echo "" >>"$work/adversarial.md"
echo "The search took $((SECONDS - search_start)) s on $jobs threads; every point it solved is in search-points.csv in the build folder." >>"$work/adversarial.md"
cat "$work/adversarial.md"
/usr/bin/python3 "$root/tools/train/report.py" "${test_options[@]}" --sweeps "$sweep_csv" \
  --sweep-pred "$work/sweeps.pred.csv" --sweep-records "$work/sweeps.out" --presets "$work/presets.csv" --preset-records "$work/presets.out" \
  --corner-records "$work/corners.out" --runs-info "$root/dist/runs.info" --search "$work/search.md" \
  --adversarial "$work/adversarial.md" \
  --facts "$work/facts.md" --docs "$root/docs"
if [ $report_only = 0 ]; then
  echo "Wrote dist/runs.info, dist/TRAINING.WEIGHTS and docs/accuracy.md"
else
  echo "Wrote docs/accuracy.md for the network in dist/"
fi

workbook=$root/tools/workbook/make_sample_xls.sh
if [ -x "$workbook" ] || [ -f "$workbook" ]; then
  bash "$workbook" "$build"
fi
echo "regenerated in $((SECONDS - start)) s"
