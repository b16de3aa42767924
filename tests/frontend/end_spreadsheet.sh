# shellcheck shell=bash
# Sourced by the tests that open a workbook in a spreadsheet application,
# which outlives the program that started it, by design.
#
# end_spreadsheet_on WORKBOOK ends every process started on WORKBOOK and
# removes the profile folders they were started on, or each run leaves one
# behind. The launcher and the main process both name the workbook; all are
# killed and gone before a profile is removed, since a live one still writes
# there. It always returns 0: what it cannot remove it names on stderr.
end_spreadsheet_on() {
  local workbook=$1 pid profile state
  local -a pids profiles=()
  mapfile -t pids < <(pgrep -f -- "$workbook" || true)
  for pid in "${pids[@]}"; do
    profile=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null |
      sed -n 's#^-env:UserInstallation=file://##p' || true)
    case $profile in "${TMPDIR:-/tmp}"/pavresp-calc-*) profiles+=("$profile") ;; esac
  done
  ((${#pids[@]})) || return 0
  kill -KILL "${pids[@]}" 2>/dev/null || true
  for pid in "${pids[@]}"; do
    for _ in {1..100}; do
      state=$(ps -o stat= -p "$pid" 2>/dev/null || true)
      [[ -z $state || $state == Z* ]] && break
      sleep 0.1
    done
  done
  if ((${#profiles[@]})); then
    rm -rf "${profiles[@]}" 2>/dev/null || echo "left behind: ${profiles[*]}" >&2
  fi
  return 0
}
