#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-asan/ (scripts/build-asan.sh: the libraries under
# test instrumented and sanitized too) and runs each for SECONDS seconds (default 30), as many at once
# as there are cores, starting from the seeds in fuzz/corpus/ and what earlier runs kept in build-asan/corpus/. Prints the
# executions per target. A crash, a failed check, a sanitizer report, a leak, an input slower than 10 s or more
# than 2 GiB of memory fails the run; the input that did it is kept in build-asan/findings/.
# A longer run is the same command with a larger number: scripts/fuzz.sh 300
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS per target]" >&2
  exit 64
fi
build_dir=build-asan
targets=(read_reply read_request read_update_status parse_registry parse_settings update_policy)

scripts/build-asan.sh fuzzers

# The policy target works on a real file: keep it in memory where there is a tmpfs for it.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
findings="$build_dir/findings"
mkdir -p "$findings"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

# One target after another on each core: as many side by side as there are cores, each with the
# whole of its SECONDS on a core of its own.
fuzz_one() {
  local target="$1" corpus="$build_dir/corpus/$1" log="$logs/$1.log"
  mkdir -p "$corpus"
  # New inputs go to the first folder; the committed seeds are only read.
  if "$build_dir/fuzz/fuzz_$target" "$corpus" "fuzz/corpus/$target" -dict=fuzz/json.dict \
    -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/$target-" -print_final_stats=1 >"$log" 2>&1; then
    executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "fuzz $target: ${executions:-?} executions in ${seconds} s"
  else
    echo "fuzz $target: FAILED" >&2
    tail -n 60 "$log" >&2
    return 1
  fi
}

failed=()
running=()
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  running+=("$!:$target")
  if ((${#running[@]} >= $(nproc))); then
    entry="${running[0]}"
    running=("${running[@]:1}")
    wait "${entry%%:*}" || failed+=("${entry#*:}")
  fi
done
for entry in "${running[@]}"; do
  wait "${entry%%:*}" || failed+=("${entry#*:}")
done

if ((${#failed[@]})); then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $findings/)" >&2
  exit 1
fi
