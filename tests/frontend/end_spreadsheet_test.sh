#!/usr/bin/env bash
# end_spreadsheet_on against stand-ins for a spreadsheet application: two
# processes per workbook that keep writing into their profile, as the
# launcher and the main process do. The workbook's processes and profile
# must be gone, and another workbook's left running and whole.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/end_spreadsheet.sh"

scratch=$(mktemp -d)
others=()
profiles=()
trap 'pkill -KILL -f -- "$scratch/" || true; rm -rf "$scratch" "${profiles[@]}"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

declare -A profile_of
for book in mine other; do
  profile_of[$book]=$(mktemp -d "${TMPDIR:-/tmp}/pavresp-calc-XXXXXX")
  profiles+=("${profile_of[$book]}")
  mkdir "${profile_of[$book]}/user"
  : >"$scratch/$book.xls"
  for _ in 1 2; do
    bash -c 'while :; do : >"$1/user/f$RANDOM"; done' writer "${profile_of[$book]}" \
      "-env:UserInstallation=file://${profile_of[$book]}" "$scratch/$book.xls" &
    [[ $book == other ]] && others+=($!)
    disown
  done
done
# Both of each pair running and writing, however loaded the machine.
started() {
  (($(pgrep -fc -- "$scratch/$1.xls" || true) == 2)) && [[ -n $(ls -A "${profile_of[$1]}/user") ]]
}
for book in mine other; do
  for _ in {1..100}; do started "$book" && break; sleep 0.1; done
  started "$book" || fail "the stand-ins for $book.xls did not start"
done

# A plain statement, as in an exit trap under errexit: any failing step inside
# would end the test here.
end_spreadsheet_on "$scratch/mine.xls" 2>"$scratch/errors"
[[ ! -s $scratch/errors ]] || fail "$(cat "$scratch/errors")"
! pgrep -f -- "$scratch/mine.xls" >/dev/null || fail "a process on the workbook still runs"
[[ ! -e ${profile_of[mine]} ]] || fail "its profile is still there"
for pid in "${others[@]}"; do
  kill -0 "$pid" 2>/dev/null || fail "another workbook's process was ended"
done
[[ -d ${profile_of[other]}/user ]] || fail "another workbook's profile was removed"

# Nothing started on the workbook: nothing to do, and still no failure.
end_spreadsheet_on "$scratch/mine.xls"
echo "ended the workbook's processes and profile, and nothing else"
