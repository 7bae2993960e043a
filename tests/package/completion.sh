#!/usr/bin/env bash
# The bash completion the package installs, as bash runs it: the words offered after what is typed,
# and the tabs it offers are those the program accepts. Usage: completion.sh COMPLETION TAB_HPP
set -euo pipefail
completion="$1"
tab_header="$2"

# shellcheck source=/dev/null
source "$completion"
failures=0
# Completes the words typed (the last one being completed) and compares what is offered.
check() {
  local expected="$1"
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _velto_tray
  if [ "${COMPREPLY[*]}" != "$expected" ]; then
    echo "completion: '$*' offered '${COMPREPLY[*]}', expected '$expected'" >&2
    failures=$((failures + 1))
  fi
}

[ "$(complete -p velto-tray)" = "complete -F _velto_tray velto-tray" ] || {
  echo "completion: velto-tray is not completed by _velto_tray" >&2
  exit 1
}
tabs="$(sed -n '/k_tab_names = {/,/};/p' "$tab_header" | grep -o '"[a-z]*"' | tr -d '"' | tr '\n' ' ')"
[ "$(wc -w <<<"$tabs")" -ge 6 ] || {
  echo "completion: no tab names in $tab_header's k_tab_names: '$tabs'" >&2
  exit 1
}
check "--open --probe --login --version --quit --help" velto-tray ""
check "--open" velto-tray --o
check "--probe" velto-tray --p
check "${tabs% }" velto-tray --open ""
check "conflicts" velto-tray --open con
check "status settings" velto-tray --open s
check "--conflicts" velto-tray --probe ""
check "on off" velto-tray --login ""
check "off" velto-tray --login of
# After a whole form nothing more is accepted, so nothing is offered.
check "" velto-tray --version ""
check "" velto-tray --open status ""
check "" velto-tray --probe --conflicts ""
exit $((failures > 0))
