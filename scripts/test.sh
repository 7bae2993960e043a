#!/usr/bin/env bash
# Sets everything up and runs every test: the unit and integration tests; the tests of the threaded
# parts again under ThreadSanitizer; every test again under AddressSanitizer and
# UndefinedBehaviorSanitizer; and a short run of each fuzz target (30 s each, side by side).
# Prints how long each step took. The build folder is the demo's (build/), so after scripts/demo.sh
# only the tests are left to build.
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
step build scripts/build.sh build
step tests sh -c 'cd build && ctest --output-on-failure -j "$(nproc)" --timeout 300'
step ThreadSanitizer scripts/test-sanitized.sh
step AddressSanitizer scripts/test-asan.sh
step fuzzing scripts/fuzz.sh 30
echo "test.sh: every step passed in $((SECONDS - started)) s"
