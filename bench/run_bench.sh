#!/usr/bin/env bash
# Times PAVNET end to end on three networks: 6 inputs with layers of 10, 10
# and 3 neurons (10^3, 10^5 and 10^6 query vectors); the network shipped on
# the day the speed work was done (bench/shipped: three 6-16-16-1 networks
# packed side by side into 6-48-48-3 with zero weights; 10^6 vectors); and
# the largest the engine takes, 50 inputs and three layers of 50 (10^5
# vectors). Then a one-vector run against starting and ending a trivial C
# program. Prints medians (hyperfine) and peak memory.
#
# Given a second PAVNET (for example a build of an earlier commit), times it
# side by side with the first in the same hyperfine runs, prints the ratio of
# medians, and checks that both write the same results.out byte for byte.
# Usage: bench/run_bench.sh [PAVNET] [RUNS] [BASELINE_PAVNET]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pavnet=$(realpath "${1:-$root/build/release/PAVRESP/PAVNET}")
runs=${2:-7}
baseline=${3:+$(realpath "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Query vectors as the front end writes them: one plain number per line, CR
# LF; the first six in the ranges of the front end's six inputs, any further
# ones between 0 and 100.
write_query() {
  awk -v n="$1" -v m="$2" 'BEGIN {
    srand(7);
    for (i = 0; i < n; i++) {
      printf "%d\r\n%.2f\r\n%d\r\n%.1f\r\n%d\r\n%.3f\r\n",
        int(rand() * 300), rand() * 200, 50 + int(rand() * 450),
        12 + rand() * 12, 25 + int(rand() * 65), 25 + rand() * 65;
      for (k = 6; k < m; k++) printf "%.4f\r\n", rand() * 100;
    }
  }' > query.info
}

# The network's files, pseudo-random weights where it is not the shipped one.
write_network() {
  case $1 in
    6-10-10-3)
      printf '%s\r\n' 3 6 10 10 3 0 1 1 '40 0.2 0.52' '50 0.1 0.52' '300 50 500' '15 12 24' \
        '50 25 90' '50 25 90' '0 1500' '0 1500' '0 0.6' > runs.info
      awk 'BEGIN { srand(11); for (i = 0; i < 10 * 7 + 10 * 11 + 3 * 11; i++) printf "%.6f\r\n", rand() - 0.5 }' \
        > TRAINING.WEIGHTS ;;
    shipped-6-48-48-3)
      cp "$root/bench/shipped/runs.info" "$root/bench/shipped/TRAINING.WEIGHTS" . ;;
    50-50-50-50)
      {
        printf '%s\r\n' 3 50 50 50 50 0 1 1 '40 0.2 0.52' '50 0.1 0.52' '300 50 500' '15 12 24' \
          '50 25 90' '50 25 90'
        for _ in $(seq 7 50); do printf '50 0 100\r\n'; done
        for _ in $(seq 1 50); do printf '0 1000\r\n'; done
      } > runs.info
      awk 'BEGIN { srand(13); for (i = 0; i < 3 * 50 * 51; i++) printf "%.6f\r\n", (rand() - 0.5) * 0.4 }' \
        > TRAINING.WEIGHTS ;;
  esac
}

# Median and fastest seconds of each command, in order, one command per
# line. PAVNET's ordinary end is status 1, so failures are not errors here.
medians() {
  local count=$1; shift
  hyperfine -N -i --style none --warmup 3 --runs "$count" --export-json times.json "$@" >/dev/null 2>&1
  python3 -c 'import json
for r in json.load(open("times.json"))["results"]: print(r["median"], r["min"])'
}

per_vector() {  # seconds, vectors
  awk -v s="$1" -v n="$2" 'BEGIN { printf "%.3f", s * 1e6 / n }'
}

echo "PAVNET: $pavnet"
[ -n "$baseline" ] && echo "baseline: $baseline"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for network_and_size in 6-10-10-3:1000 6-10-10-3:100000 6-10-10-3:1000000 \
                        shipped-6-48-48-3:1000000 50-50-50-50:100000; do
  network=${network_and_size%%:*}
  n=${network_and_size##*:}
  write_network "$network"
  inputs=$(awk 'NR == 2 { print $1 + 0 }' runs.info)
  write_query "$n" "$inputs"
  : > results.out
  line="$network, $(printf '%7d' "$n") vectors:"
  if [ -n "$baseline" ]; then
    { read -r median fastest; read -r base_median base_fastest; } < <(medians "$runs" "$pavnet" "$baseline")
    "$pavnet" 2>/dev/null || true
    mv results.out new.out && : > results.out
    "$baseline" 2>/dev/null || true
    same=$(cmp -s new.out results.out && echo "results.out identical" || echo "results.out DIFFERS")
    line+=" median $(per_vector "$median" "$n") us per vector (fastest $(per_vector "$fastest" "$n")),"
    line+=" baseline $(per_vector "$base_median" "$n") (fastest $(per_vector "$base_fastest" "$n")),"
    line+=" ratio of medians $(awk -v a="$median" -v b="$base_median" 'BEGIN { printf "%.2f", a / b }'), $same"
  else
    read -r median fastest < <(medians "$runs" "$pavnet")
    line+=" median $(per_vector "$median" "$n") us per vector (fastest $(per_vector "$fastest" "$n"))"
  fi
  peak_kb=$( (/usr/bin/time -f "%M" "$pavnet" 2>&1 >/dev/null || true) | tail -n 1)
  echo "$line, peak memory $peak_kb KiB"
done

# A one-vector run is mostly start-up: compare it with a trivial C program,
# and with one that only does the file work every run must do (cut the
# previous results, write 72 bytes, close), all timed in one hyperfine run.
printf 'int main(void) { return 0; }\n' > trivial.c
cat > cut_write.c <<'SOURCE'
#include <fcntl.h>
#include <unistd.h>
int main(void) {
  static const char bytes[72];
  int fd = open("results.out", O_RDWR);
  if (fd < 0 || ftruncate(fd, 0) != 0 || write(fd, bytes, sizeof bytes) != sizeof bytes) return 1;
  return close(fd);
}
SOURCE
cc -O2 -o trivial trivial.c
cc -O2 -o cut_write cut_write.c
write_network 6-10-10-3
write_query 1 6
printf '%72s' '' > results.out
medians 300 ./trivial ./cut_write "$pavnet" ${baseline:+"$baseline"} > start.txt
python3 - start.txt <<'REPORT'
import sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1])]
(trivial, trivial_min), (cut, cut_min), (one, one_min) = rows[:3]
print(f"one vector: median {one * 1e3:.3f} ms (fastest {one_min * 1e3:.3f})")
if len(rows) > 3:
    base, base_min = rows[3]
    print(f"one vector, baseline: median {base * 1e3:.3f} ms (fastest {base_min * 1e3:.3f}); ratio of medians {one / base:.2f}")
print(f"trivial C program: median {trivial * 1e3:.3f} ms (fastest {trivial_min * 1e3:.3f}); ratio of medians {one / trivial:.2f}")
print(f"C program that cuts, writes and closes results.out: median {cut * 1e3:.3f} ms (fastest {cut_min * 1e3:.3f}); ratio of medians {one / cut:.2f}")
REPORT
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
