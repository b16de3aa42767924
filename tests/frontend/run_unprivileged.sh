#!/usr/bin/env bash
# Runs test functions of run_test as the unprivileged user nobody, for
# whom file permissions hold. The build tree may lie where nobody cannot
# reach it, so the program, the engine and the network are copied first.
# Usage: run_unprivileged.sh TEST_PROGRAM ENGINE DIST_DIR FUNCTION...
set -euo pipefail
program=$1 engine=$2 dist=$3
shift 3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$program" "$work/run_test"
cp "$engine" "$work/PAVNET"
cp "$dist/runs.info" "$dist/TRAINING.WEIGHTS" "$work/"
cd "$work"
PAVRESP_ENGINE="$work/PAVNET" PAVRESP_DIST_DIR="$work" \
  setpriv --reuid=65534 --regid=65534 --clear-groups "$work/run_test" "$@"
