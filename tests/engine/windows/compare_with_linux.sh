#!/usr/bin/env bash
# Runs the Windows engine under wine and the Linux engine on the same random
# install folders (bench/compare_builds.sh and its generator) and fails unless
# results.out, standard output, standard error and the exit status are the
# same bytes. Needs WINEPREFIX set to a prefix made for the run.
# Usage: compare_with_linux.sh PAVNET.exe LINUX_PAVNET [FIRST_SEED] [COUNT]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
exe=$(realpath "$1")
linux=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# compare_builds.sh starts a program by its path alone. wine now and then
# ends a program before it has run; the engine never fails without a report
# on standard error, so a failing run that wrote nothing anywhere
# (results.out as it was) runs once more.
cat >"$work/PAVNET-under-wine" <<EOF
#!/usr/bin/env bash
cp results.out "$work/results.before"
for _ in 1 2; do
  status=0
  $(printf '%q %q' "$root/scripts/wine_run.sh" "$exe") >"$work/stdout" 2>"$work/stderr" || status=\$?
  if [ \$status -eq 0 ] || [ -s "$work/stdout" ] || [ -s "$work/stderr" ] ||
     ! cmp -s results.out "$work/results.before"; then
    break
  fi
  echo "\$PWD" >>"$work/retries"
done
cat "$work/stdout"
cat "$work/stderr" >&2
exit \$status
EOF
chmod +x "$work/PAVNET-under-wine"
# The Linux engine first: the folders' generator is built beside it.
bash "$root/bench/compare_builds.sh" "$linux" "$work/PAVNET-under-wine" "${3:-1}" "${4:-500}"
if [ -s "$work/retries" ]; then
  echo "runs that wine ended before the engine ran, and that ran once more: $(wc -l <"$work/retries")"
fi
