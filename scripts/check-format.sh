#!/usr/bin/env bash
# Fails when a C++ source of the tree differs from what clang-format makes of
# it, so the house style stays applied. With --fix, formats them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
# exp_table.inc is written by make_exp_table.py, not by hand.
mapfile -t sources < <(git ls-files '*.cpp' '*.hpp' '*.inc' ':!engine/net/exp_table.inc')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${sources[@]}"
else
  clang-format --dry-run -Werror "${sources[@]}"
fi
