#!/usr/bin/env bash
# Runs two PAVNET builds on the same random install folders and compares
# everything they leave: results.out (over an old content), standard output,
# standard error and the exit status. The folders come from write_install
# (built beside the first PAVNET), which draws them from the query reader's
# whole grammar as the engine's tests and fuzzer do: networks of 1 to 50
# inputs and 0 to 3 layers of 0 to 50 neurons, with zero weights, gains and
# weights that overflow; query files with nulls, repeats, slashes, values
# spread across records or sharing one, blank records, every line end,
# malformed and overflowing values, across the 64 KiB input block. With
# --no-nulls, without the forms that leave a query value without one, for a
# build that handled those otherwise.
# Usage: bench/compare_builds.sh PAVNET BASELINE_PAVNET [FIRST_SEED] [COUNT] [--no-nulls]
set -euo pipefail
new=$(realpath "$1")
old=$(realpath "$2")
first=${3:-1}
count=${4:-300}
nulls=${5:-}
write_install=$(realpath "$(dirname "$new")/../bench/write_install")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
same=0
differ=0
for seed in $(seq "$first" $((first + count - 1))); do
  "$write_install" "$seed" $nulls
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
    # What differs, so that a difference seen once can be told from a fault.
    for f in rc stderr stdout results; do
      cmp -s "old.$f" "new.$f" ||
        diff <(head -c 600 "old.$f" | cat -v) <(head -c 600 "new.$f" | cat -v) | sed "s/^/  $f: /" | head -n 8 || true
    done
  fi
done
echo "$same runs alike, $differ differ"
[ "$differ" -eq 0 ]
