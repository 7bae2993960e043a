#!/usr/bin/env bash
# Runs clang-tidy 19 with the checks .clang-tidy chooses over the program's own code (protocol/, src/
# and tools/), or with --all over every translation unit of a configured build folder, the tests and
# benchmarks too: the unity sources, which hold every C++ file the build compiles (generated Qt
# sources are left out). Prints what it finds and exits 1 when anything is found. The test command
# checks everything, about ten minutes of processor time, beside its tests; the program's code alone
# is about five.
# usage: scripts/check-tidy.sh [--all] [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
folders='(src|protocol|tools)/'
if [ "${1:-}" = "--all" ]; then
  folders=''
  shift
fi
build_dir="${1:-build}"
command -v run-clang-tidy-19 >/dev/null || {
  echo "check-tidy: run-clang-tidy-19 is missing (scripts/setup.sh installs clang-tidy-19)" >&2
  exit 1
}
[ -f "$build_dir/compile_commands.json" ] || {
  echo "check-tidy: $build_dir/compile_commands.json is missing: configure the build first" >&2
  exit 1
}
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if run-clang-tidy-19 -p "$build_dir" -j "$(nproc)" -quiet "^$(realpath "$build_dir")/$folders.*/Unity/unity_" \
  >"$log" 2>&1; then
  exit 0
fi
# Only the findings and the lines that show them; the counts of warnings suppressed in system headers
# are noise.
grep -v -E '^(clang-tidy-19 |[0-9]+ warnings( and [0-9]+ errors?)? generated|Suppressed [0-9]+ warnings|Use -header-filter|Error while processing)' "$log" >&2 || true
echo "check-tidy: clang-tidy found the problems above" >&2
exit 1
