#!/usr/bin/env bash
# Sets everything up and runs every test: the unit and integration tests with the format, template
# and translation checks; clang-tidy over the program's code; the tests of the threaded
# parts again under ThreadSanitizer, beside every test again under AddressSanitizer and
# UndefinedBehaviorSanitizer; and a short run of each fuzz target (30 s each, side by side).
# Prints how long each step took. The build folder is the demo's (build/), so after scripts/demo.sh
# only the tests are left to build; the benchmarks are built too, so that none stops compiling unseen.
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

# The sanitizer builds go on beside the plain build and its tests, at the lowest priority: they take
# the processor only when the build waits (configuring, linking one program at a time) and while the
# tests wait on daemons, displays and browsers.
# Each job in the background runs in a session of its own, so that a failing step stops it with every
# compiler and test it started.
background=()
logs="$(mktemp -d)"
stop_background() {
  local pid
  for pid in "${background[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  rm -rf "$logs"
}
trap stop_background EXIT
setsid bash -c 'nice -n 19 scripts/test-sanitized.sh --build-only && nice -n 19 scripts/test-asan.sh --build-only' \
  >"$logs/sanitizer-builds" 2>&1 &
sanitizer_builds=$!
background+=("$sanitizer_builds")
step build scripts/build.sh build everything_tested
# clang-tidy over the program's own code (CI also checks the tests and benchmarks, --all) goes on
# beside the tests, before the sanitizer builds and after the tests in priority.
setsid nice -n 10 scripts/check-tidy.sh build >"$logs/tidy" 2>&1 &
tidy=$!
background+=("$tidy")
step tests sh -c 'cd build && ctest --output-on-failure -j "$(nproc)" --timeout 300'
from=$SECONDS
if ! wait "$tidy"; then
  cat "$logs/tidy" >&2
  exit 1
fi
echo "test.sh: the static check took $((SECONDS - from)) s after the tests"
from=$SECONDS
if ! wait "$sanitizer_builds"; then
  cat "$logs/sanitizer-builds" >&2
  echo "test.sh: the sanitizer builds failed" >&2
  exit 1
fi
echo "test.sh: the sanitizer builds took $((SECONDS - from)) s after the tests"
# The ThreadSanitizer tests run beside the AddressSanitizer run: both spend much of their time waiting
# on daemons and processes they start.
from=$SECONDS
setsid scripts/test-sanitized.sh >"$logs/tsan" 2>&1 &
tsan=$!
background+=("$tsan")
asan_status=0
scripts/test-asan.sh || asan_status=$?
tsan_status=0
wait "$tsan" || tsan_status=$?
cat "$logs/tsan"
if ((asan_status != 0 || tsan_status != 0)); then
  exit 1
fi
echo "test.sh: ThreadSanitizer and AddressSanitizer took $((SECONDS - from)) s"
step fuzzing scripts/fuzz.sh 30
echo "test.sh: every step passed in $((SECONDS - started)) s"
