#!/usr/bin/env bash
# Proves the engine's exponential gives the C library's bits on this
# machine, in every form (scalar, portable, both batch units), on COUNT
# arguments (default 10^9), and that it still gives them with the
# processor's fused multiply-add and wide vector unit hidden from the
# library, which then computes other bits itself.
# Usage: bench/prove_exponential.sh [BUILD_DIR] [COUNT] [THREADS]
# (PROVE_WITHOUT_BUILD=1: take the proof program as built, as the tests do)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
count=${2:-1000000000}
threads=${3:-4}
[[ ${PROVE_WITHOUT_BUILD:-} == 1 ]] || cmake --build "$build" --target exponential_proof >/dev/null
proof=$build/bench/exponential_proof

echo "== the processor's features as the library finds them"
plain=$("$proof" "$count" "$threads")
echo "$plain"
echo "== fused multiply-add and the wide unit hidden from the library"
hidden=$(GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA "$proof" "$count" "$threads")
echo "$hidden"

reference=$(awk '$1 == "library" { print $3 }' <<<"$plain")
status=0
if awk 'NR > 1 && $NF != 0 { exit 1 }' <<<"$plain"; then :; else
  echo "FAILED: a form differs from the library"; status=1
fi
if awk -v ref="$reference" 'NR > 1 && $1 != "library" && $(NF - 6) != ref { exit 1 }' \
  <<<"$hidden"; then :; else
  echo "FAILED: with the features hidden, a form gives other bits"; status=1
fi
[[ $status == 0 ]] && echo "every form gives the library's bits on $count arguments, either way"
exit $status
