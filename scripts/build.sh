#!/usr/bin/env bash
# Configures build/ (or the folder given as $1) and builds everything, or only the targets named after it:
#   scripts/build.sh                 everything in build/
#   scripts/build.sh build velto-tray velto-demo-daemon
# The demo and the tests build in the same folder with the same settings, so whichever runs second
# builds only what the first did not.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
shift || true
# Line tables are all the debug information the demo and the tests need; full debug information costs
# the build a fifth of its time.
cmake -S . -B "$build_dir" -G Ninja -DVELTO_WERROR=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  >/dev/null
if (($#)); then
  cmake --build "$build_dir" --target "$@"
else
  cmake --build "$build_dir"
fi
