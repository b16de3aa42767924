#!/usr/bin/env bash
# Runs two PAVNET builds on the same random install folders and compares
# everything they leave: results.out (over an old content), standard output,
# standard error and the exit status. The networks are dense or packed side
# by side with zero weights of either sign, with shapes up to 50-50-50-50,
# gains that overflow the exponential, weights that overflow the sums,
# narrow and empty input ranges, outlying and malformed query values and a
# last vector cut short, so most kinds of end are met.
# Usage: bench/compare_builds.sh PAVNET BASELINE_PAVNET [FIRST_SEED] [COUNT]
set -euo pipefail
new=$(realpath "$1")
old=$(realpath "$2")
first=${3:-1}
count=${4:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > make_install.py <<'GENERATOR'
# Writes runs.info, TRAINING.WEIGHTS and query.info for one seed.
import random
import sys

rng = random.Random(int(sys.argv[1]))
layer_count = rng.choice([0, 1, 2, 3, 3, 3])
input_count = rng.choice([1, 2, 3, 6, 6, 13, 50])
counts = [rng.choice([0, 1, 3, 10, 16, 48, 50]) for _ in range(layer_count)]
if layer_count and rng.random() < 0.3:
    counts = [3 * rng.randint(1, 16) for _ in range(layer_count)]
low, high = rng.choice([(0, 1), (-1, 1), (0.1, 0.9), (0, 1e30)])
gain = rng.choice([1, 1, 0.5, 3, -1, 0, -40])

runs = [str(layer_count), str(input_count)] + [str(c) for c in counts]
runs += [repr(low), repr(high), repr(gain)]
for _ in range(input_count):
    minimum = rng.uniform(-10, 10)
    width = rng.choice([1e-30, 0.5, 100, 1000]) if rng.random() < 0.998 else 0
    runs.append(f"{rng.uniform(minimum, minimum + width):.6g} {minimum:.6g} {minimum + width:.6g}")
for _ in range(counts[-1] if layer_count else input_count):
    runs.append(f"{rng.uniform(-100, 0):.4g} {rng.uniform(1, 1000):.4g}")
open("runs.info", "w").write("\r\n".join(runs) + "\r\n")

# Packed: three sub-networks side by side after the first layer.
packed = rng.random() < 0.4
scale = rng.choice([0.5, 1, 5, 1e20])
weights = []
sources = input_count
for layer, count in enumerate(counts):
    for j in range(count):
        weights.append(f"{rng.uniform(-1, 1) * scale:.7g}")
        for k in range(sources):
            apart = packed and layer > 0 and sources % 3 == 0 and count % 3 == 0 and \
                j * 3 // count != k * 3 // sources
            if apart or rng.random() < 0.2:
                weights.append("-0" if rng.random() < 0.5 else "0")
            else:
                weights.append(f"{rng.uniform(-1, 1) * scale:.7g}")
    sources = count
open("TRAINING.WEIGHTS", "w").write("\r\n".join(weights) + "\r\n")

query = []
for _ in range(rng.choice([0, 1, 5, 31, 32, 33, 100, 2000, 20000])):
    for _ in range(input_count):
        text = f"{rng.uniform(-50, 500):.{rng.randint(0, 4)}f}"
        if rng.random() < 0.002:
            text = "1e30"
        if rng.random() < 0.002:
            text = " " + text + " ,7"
        if rng.random() < 0.0005:
            text = "abc"
        query.append(text)
if rng.random() < 0.3:
    query.append("1.5")  # a last vector cut short
open("query.info", "w").write("\r\n".join(query) + ("\r\n" if rng.random() < 0.8 else ""))
GENERATOR
same=0
differ=0
for seed in $(seq "$first" $((first + count - 1))); do
  python3 make_install.py "$seed"
  for build in old new; do
    printf 'old\r\n' > results.out
    rc=0
    "${!build}" > "$build.stdout" 2> "$build.stderr" || rc=$?
    echo "$rc" > "$build.rc"
    cp results.out "$build.results"
  done
  if cmp -s old.results new.results && cmp -s old.stderr new.stderr &&
     cmp -s old.stdout new.stdout && cmp -s old.rc new.rc; then
    same=$((same + 1))
  else
    differ=$((differ + 1))
    echo "seed $seed: the builds differ"
  fi
done
echo "$same runs alike, $differ differ"
[ "$differ" -eq 0 ]
