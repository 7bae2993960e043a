#!/usr/bin/env bash
# Checks that every C++ file in the repository is formatted as .clang-format says, with clang-format 19
# (the version Debian 12 and 13 both have: another version formats some lines otherwise). Prints the
# places that differ and exits 1; with --fix, formats them instead.
# usage: scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=clang-format-19
command -v "$formatter" >/dev/null || {
  echo "check-format: $formatter is missing (scripts/setup.sh installs it)" >&2
  exit 1
}
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi
"$formatter" --dry-run --Werror "${files[@]}"
