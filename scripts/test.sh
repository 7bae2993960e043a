#!/usr/bin/env bash
# Sets everything up and runs every test: the unit, integration, display and page tests, the format,
# template, translation and ESLint checks, and clang-tidy over every C++ file the build compiles (the
# tests and benchmarks too), beside the tests. The benchmarks are built, so that none stops compiling
# unseen. Prints how long each step took. The build folder is the demo's (build/), so after
# scripts/demo.sh only the tests are left to build.
# The same tests under the sanitizers, and fuzzing, are scripts/test-sanitizers.sh, which CI runs after
# this command: they build the tree twice more with clang, which would double this command's time.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
step() {
  local name="$1" from=$SECONDS
  shift
  "$@"
  echo "test.sh: $name took $((SECONDS - from)) s"
}
step setup scripts/setup.sh
step build scripts/build.sh build everything_tested

# clang-tidy goes on beside the tests at a lower priority: it takes the processor while the tests wait
# on daemons, displays and browsers. It runs in a session of its own, so that a failing test run stops
# it with every clang-tidy it started.
logs="$(mktemp -d)"
tidy=""
stop_tidy() {
  if [ -n "$tidy" ]; then kill -- "-$tidy" 2>/dev/null || true; fi
  rm -rf "$logs"
}
trap stop_tidy EXIT
setsid nice -n 10 scripts/check-tidy.sh --all build >"$logs/tidy" 2>&1 &
tidy=$!
step tests sh -c 'cd build && ctest --output-on-failure -j "$(nproc)" --timeout 300'
from=$SECONDS
if ! wait "$tidy"; then
  tidy=""
  cat "$logs/tidy" >&2
  exit 1
fi
tidy=""
echo "test.sh: the static check took $((SECONDS - from)) s after the tests"
echo "test.sh: every step passed in $((SECONDS - started)) s"
