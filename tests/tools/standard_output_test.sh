#!/usr/bin/env bash
# Each tool's output to a full disk ends its run with an error, not with
# status 0 and the output lost.
# Usage: standard_output_test.sh PROGRAM...
set -uo pipefail
failed=0
for program in "$@"; do
  name=$(basename "$program")
  err=$("$program" --help 2>&1 >/dev/full)
  status=$?
  if [[ $status -ne 1 || $err != "$name: cannot write standard output: No space left on device" ]]; then
    echo "FAIL: $name --help >/dev/full: status $status, '$err'" >&2
    failed=1
  fi
  if ! "$program" --help >/dev/null; then
    echo "FAIL: $name --help >/dev/null failed" >&2
    failed=1
  fi
done
exit $failed
