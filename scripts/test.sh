#!/usr/bin/env bash
# Sets everything up and runs every test: the unit and integration tests, and the tests of the
# threaded parts again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DVELTO_WERROR=ON
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 300)
if [ -f scripts/test-sanitized.sh ]; then
  scripts/test-sanitized.sh
fi
