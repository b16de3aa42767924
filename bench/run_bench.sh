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

cd "$work"
: > results.out

# The network: 6 inputs, layers of 10, 10 and 3 neurons, fixed pseudo-random
# weights; input ranges of the front end's six inputs.
printf '%s\r\n' 3 6 10 10 3 0 1 1 '40 0.2 0.52' '50 0.1 0.52' '300 50 500' '15 12 24' \
  '50 25 90' '50 25 90' '0 1500' '0 1500' '0 0.6' > runs.info
awk 'BEGIN { srand(11); for (i = 0; i < 10 * 7 + 10 * 11 + 3 * 11; i++) printf "%.6f\r\n", rand() - 0.5 }' \
  > TRAINING.WEIGHTS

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

# Median and fastest seconds of each command, in order, one command per
# line. PAVNET's ordinary end is status 1, so failures are not errors here.
medians() {
  local count=$1; shift
  hyperfine -N -i --style none --warmup 3 --runs "$count" --export-json times.json "$@" >/dev/null 2>&1
  python3 -c 'import json
for r in json.load(open("times.json"))["results"]: print(r["median"], r["min"])'
}

echo "PAVNET: $pavnet"
for n in 1000 100000 1000000; do
  write_query "$n"
  read -r median fastest < <(medians "$runs" "$pavnet")
  peak_kb=$( (/usr/bin/time -f "%M" "$pavnet" 2>&1 >/dev/null || true) | tail -n 1)
  awk -v n="$n" -v s="$median" -v f="$fastest" -v kb="$peak_kb" 'BEGIN {
    printf "%8d vectors: median %9.3f ms = %6.3f us per vector (fastest %6.3f us), peak memory %s KiB\n",
      n, s * 1e3, s * 1e6 / n, f * 1e6 / n, kb }'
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
write_query 1
printf '%72s' '' > results.out
medians 300 ./trivial ./cut_write "$pavnet" > start.txt
python3 - start.txt <<'REPORT'
import sys
(trivial, trivial_min), (cut, cut_min), (one, one_min) = [map(float, l.split()) for l in open(sys.argv[1])]
print(f"one vector: median {one * 1e3:.3f} ms (fastest {one_min * 1e3:.3f})")
print(f"trivial C program: median {trivial * 1e3:.3f} ms (fastest {trivial_min * 1e3:.3f}); ratio of medians {one / trivial:.2f}")
print(f"C program that cuts, writes and closes results.out: median {cut * 1e3:.3f} ms (fastest {cut_min * 1e3:.3f}); ratio of medians {one / cut:.2f}")
REPORT
