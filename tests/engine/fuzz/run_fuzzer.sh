#!/usr/bin/env bash
# Runs one of the engine's fuzzers for a bounded time, starting from a copy of
# its seed corpus; fails on a crash or a sanitizer report.
# Usage: run_fuzzer.sh BUILD_FOLDER FUZZER [SECONDS]
set -euo pipefail
build=${1:?usage: run_fuzzer.sh BUILD_FOLDER FUZZER [SECONDS]}
name=${2:?usage: run_fuzzer.sh BUILD_FOLDER FUZZER [SECONDS]}
seconds=${3:-30}
here=$(cd "$(dirname "$0")" && pwd)
fuzzer=$(find "$build" -type f -name "$name" -perm -u+x | head -n 1)
if [ -z "$fuzzer" ]; then
  echo "$name not found under $build" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/corpus/$name"/* "$work"/
mkdir -p "$build/fuzz-artifacts"
dictionary=()
[ -f "$here/$name.dict" ] && dictionary=(-dict="$here/$name.dict")
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/fuzz-artifacts/$name-" -print_final_stats=1 "${dictionary[@]}" "$work"
