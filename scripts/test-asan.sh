#!/usr/bin/env bash
# Every unit and integration test again, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ (scripts/build-asan.sh). Any report fails the run: the
# programs the tests start (velto-tray, velto-demo-daemon) are built the same way, and every sanitized
# process writes its reports to a file of its own in a folder that must stay empty, whatever its exit
# status did to the test that started it. --build-only builds and runs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build-asan

scripts/build-asan.sh
if [ "${1:-}" = "--build-only" ]; then
  exit 0
fi

reports="$(mktemp -d)"
trap 'rm -rf "$reports"' EXIT
common="log_path=$reports/report:print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="$common:detect_leaks=1:strict_string_checks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="$common${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

status=0
# The page tests run no C++ of ours: once, in the normal run, is enough.
(cd "$build_dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300 -LE page) || status=$?
if compgen -G "$reports/report*" >/dev/null; then
  echo "AddressSanitizer/UndefinedBehaviorSanitizer reports:" >&2
  for report in "$reports"/report*; do
    echo "---- ${report##*/}" >&2
    cat "$report" >&2
  done
  exit 1
fi
if ((status != 0)); then
  echo "the sanitized test run failed" >&2
  exit "$status"
fi
echo "AddressSanitizer/UndefinedBehaviorSanitizer: every test passed without a report"
