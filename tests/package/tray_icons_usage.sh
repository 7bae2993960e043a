#!/usr/bin/env bash
# velto-tray-icons' command line: help goes to standard output with status 0 and writes nothing;
# every form it does not know prints the usage on standard error with status 64 and writes nothing.
# Usage: tray_icons_usage.sh PROGRAM
set -euo pipefail
program="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
failures=0

for help in --help -h; do
  status=0
  "$program" "$help" >out 2>err || status=$?
  if [ "$status" != 0 ] || ! grep -q '^usage: velto-tray-icons' out || [ -s err ]; then
    echo "tray_icons_usage: $help exited $status, printed $(cat out) and $(cat err)" >&2
    failures=$((failures + 1))
  fi
done
# Each bad form, one a line (empty: no argument at all).
while IFS= read -r line; do
  read -r -a arguments <<<"$line"
  status=0
  "$program" "${arguments[@]}" >out 2>err || status=$?
  if [ "$status" != 64 ] || ! grep -q '^usage: velto-tray-icons' err || [ -s out ]; then
    echo "tray_icons_usage: '$line' exited $status, printed $(cat out) and $(cat err)" >&2
    failures=$((failures + 1))
  fi
done <<'FORMS'

--app-icons
--app-icons --help
--bogus folder
folder other
--help folder
FORMS
leftovers="$(ls -A | grep -v -x -e out -e err || true)"
if [ -n "$leftovers" ]; then
  echo "tray_icons_usage: usage errors left files behind: $leftovers" >&2
  failures=$((failures + 1))
fi
exit $((failures > 0))
