#!/usr/bin/env bash
# Times PAVNET end to end on query files of 10^3, 10^5 and 10^6 vectors for a
# 6-input network with layers of 10, 10 and 3 neurons, and a one-vector run
# against starting and ending a trivial C program. Prints medians (hyperfine).
# Usage: bench/run_bench.sh [PAVNET] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pavnet=$(realpath "${1:-$root/build/release/PAVRESP/PAVNET}")
runs=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$root/dist/runs.info" "$root/dist/TRAINING.WEIGHTS" "$work/"
: > "$work/results.out"
cd "$work"

# Query vectors as the front end writes them: one plain number per line, CR LF.
write_query() {
  awk -v n="$1" 'BEGIN {
    srand(7);
    for (i = 0; i < n; i++) {
      printf "%d\r\n%.2f\r\n%d\r\n%.1f\r\n%d\r\n%.3f\r\n",
        int(rand() * 300), rand() * 200, 50 + int(rand() * 450),
        12 + rand() * 12, 25 + int(rand() * 65), 25 + rand() * 65;
    }
  }' > query.info
}

# Median seconds of each command, in order, one per line. PAVNET's ordinary
# end is status 1, so failures are not errors here.
medians() {
  local count=$1; shift
  hyperfine -N -i --style none --warmup 3 --runs "$count" --export-json times.json "$@" >/dev/null 2>&1
  python3 -c 'import json; [print(r["median"]) for r in json.load(open("times.json"))["results"]]'
}

echo "PAVNET: $pavnet"
for n in 1000 100000 1000000; do
  write_query "$n"
  seconds=$(medians "$runs" "$pavnet")
  peak_kb=$( (/usr/bin/time -f "%M" "$pavnet" 2>&1 >/dev/null || true) | tail -n 1)
  awk -v n="$n" -v s="$seconds" -v kb="$peak_kb" 'BEGIN {
    printf "%8d vectors: median %9.3f ms, %6.3f us per vector, peak memory %s KiB\n",
      n, s * 1e3, s * 1e6 / n, kb }'
done

# A one-vector run is mostly start-up: compare it with a trivial C program,
# both timed in the same hyperfine run.
printf 'int main(void) { return 0; }\n' > trivial.c
cc -O2 -o trivial trivial.c
write_query 1
read -r trivial_s one_s < <(medians 300 ./trivial "$pavnet" | paste -sd ' ')
awk -v a="$one_s" -v b="$trivial_s" 'BEGIN {
  printf "one vector: median %.3f ms; trivial C program: %.3f ms; ratio %.2f\n",
    a * 1e3, b * 1e3, a / b }'
