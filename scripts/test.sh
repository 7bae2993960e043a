#!/usr/bin/env bash
# Sets everything up and runs every test: the unit and integration tests; the tests of the threaded
# parts again under ThreadSanitizer; every test again under AddressSanitizer and
# UndefinedBehaviorSanitizer; and a short run of each fuzz target (30 s each).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DVELTO_WERROR=ON
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 300)
scripts/test-sanitized.sh
scripts/test-asan.sh
scripts/fuzz.sh 30
