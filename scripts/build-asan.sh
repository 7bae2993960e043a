#!/usr/bin/env bash
# Configures build-asan/ and builds everything in it, or only the targets named: clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, and libFuzzer's coverage, over the libraries and the
# programs (the tests' own code is linked with the sanitizers but not instrumented). Both the sanitized
# test run (scripts/test-asan.sh) and the fuzz targets (scripts/fuzz.sh) use it, so it is built once.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build-asan
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVELTO_SANITIZE=fuzz -DVELTO_FUZZ=ON \
  -DVELTO_WERROR=ON -DVELTO_BUILD_SHELL=OFF -DVELTO_BUILD_BENCH=OFF >/dev/null
if (($#)); then
  cmake --build "$build_dir" --parallel "$(nproc)" --target "$@"
else
  cmake --build "$build_dir" --parallel "$(nproc)"
fi
