#!/usr/bin/env bash
# Runs the record reader's fuzzer for a bounded time, starting from a copy of
# the seed corpus; fails on a crash or a sanitizer report.
# Usage: run_fuzzer.sh BUILD_FOLDER [SECONDS]
set -euo pipefail
build=${1:?usage: run_fuzzer.sh BUILD_FOLDER [SECONDS]}
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
fuzzer=$(find "$build" -type f -name fuzz_read_values -perm -u+x | head -n 1)
if [ -z "$fuzzer" ]; then
  echo "fuzz_read_values not found under $build" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/corpus/* "$work"/
mkdir -p "$build/fuzz-artifacts"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/fuzz-artifacts/" -print_final_stats=1 "$work"
