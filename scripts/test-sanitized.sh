#!/usr/bin/env bash
# The tests of the threaded parts (the hub, the daemon link, the window link) again, built with clang's
# ThreadSanitizer in build-tsan/. Any report fails the run: a test program stops at the first one, and reports from
# processes the tests start are caught in the output. --build-only builds and runs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build-tsan
tests=(test_hub test_link test_helper_link)

# clang: it builds these in three quarters of g++'s time, and its ThreadSanitizer is the same runtime.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVELTO_SANITIZE=thread -DVELTO_WERROR=ON \
  -DVELTO_BUILD_SHELL=OFF -DVELTO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target "${tests[@]}"
if [ "${1:-}" = "--build-only" ]; then
  exit 0
fi

export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1${TSAN_OPTIONS:+ $TSAN_OPTIONS}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
for test in "${tests[@]}"; do
  echo "ThreadSanitizer: $test"
  if ! "$build_dir/tests/unit/$test" --gtest_brief=1 2>&1 | tee "$log"; then
    echo "ThreadSanitizer run of $test failed" >&2
    exit 1
  fi
  if grep -q "WARNING: ThreadSanitizer" "$log"; then
    echo "ThreadSanitizer reported a problem in $test" >&2
    exit 1
  fi
done
