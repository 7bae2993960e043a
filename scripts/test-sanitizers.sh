#!/usr/bin/env bash
# Every unit and integration test again under clang's AddressSanitizer and UndefinedBehaviorSanitizer
# (scripts/test-asan.sh), the tests of the threaded parts under ThreadSanitizer beside them
# (scripts/test-sanitized.sh), then a short run of each fuzz target (scripts/fuzz.sh, 30 s each, side by
# side). CI runs it after scripts/test.sh; it sets up nothing itself, so run that first. Prints how long
# each step took.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
from=$SECONDS
scripts/test-sanitized.sh --build-only
scripts/test-asan.sh --build-only
echo "test-sanitizers.sh: the sanitizer builds took $((SECONDS - from)) s"

# The ThreadSanitizer tests run beside the AddressSanitizer run: both spend much of their time waiting
# on daemons and processes they start. The ThreadSanitizer run goes in a session of its own, so that
# it stops whole when this script does.
logs="$(mktemp -d)"
tsan=""
stop_tsan() {
  if [ -n "$tsan" ]; then kill -- "-$tsan" 2>/dev/null || true; fi
  rm -rf "$logs"
}
trap stop_tsan EXIT
from=$SECONDS
setsid scripts/test-sanitized.sh >"$logs/tsan" 2>&1 &
tsan=$!
asan_status=0
scripts/test-asan.sh || asan_status=$?
tsan_status=0
wait "$tsan" || tsan_status=$?
tsan=""
cat "$logs/tsan"
if ((asan_status != 0 || tsan_status != 0)); then
  exit 1
fi
echo "test-sanitizers.sh: ThreadSanitizer and AddressSanitizer took $((SECONDS - from)) s"
from=$SECONDS
scripts/fuzz.sh 30
echo "test-sanitizers.sh: fuzzing took $((SECONDS - from)) s"
echo "test-sanitizers.sh: every step passed in $((SECONDS - started)) s"
