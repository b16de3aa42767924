#!/usr/bin/env bash
# Runs test functions of a test program as the unprivileged user nobody,
# for whom file permissions hold. The build tree may lie where nobody cannot
# reach it, so the program, the engine and the network are copied first.
# PAVRESP_SHARED_FOLDER names a folder all users share (sticky, writable by
# all) holding root's query.info, which all may write.
# Usage: run_unprivileged.sh TEST_PROGRAM ENGINE DIST_DIR FUNCTION...
set -euo pipefail
program=$1 engine=$2 dist=$3
shift 3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
test_program=$work/$(basename "$program")
cp "$program" "$test_program"
cp "$engine" "$work/PAVNET"
cp "$dist/runs.info" "$dist/TRAINING.WEIGHTS" "$work/"
mkdir "$work/shared"
chmod 1777 "$work/shared"
: >"$work/shared/query.info"
chmod 666 "$work/shared/query.info"
cd "$work"
PAVRESP_ENGINE="$work/PAVNET" PAVRESP_DIST_DIR="$work" PAVRESP_SHARED_FOLDER="$work/shared" \
  setpriv --reuid=65534 --regid=65534 --clear-groups "$test_program" "$@"
