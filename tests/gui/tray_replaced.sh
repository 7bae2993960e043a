#!/usr/bin/env bash
# The running tray whose program file is replaced: it logs the replacement and the new program takes
# over with the same arguments; run as the login item, it leaves with status 75 instead.
# usage: tests/gui/tray_replaced.sh BUILD_DIR   (on a display with a tray host: scripts/xvfb-tray.sh)
set -euo pipefail
build="$1"
work="$(mktemp -d)"
cleanup() {
  pkill -f "^$work/bin/velto-tray" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  cat "$work/user/tray.log" >&2 2>/dev/null || true
  exit 1
}
log_count() { grep -c -F -- "$1" "$work/user/tray.log" 2>/dev/null || true; }
# Waits at most 20 s for the log to hold LINE at least N times.
wait_log() {
  for _ in $(seq 200); do
    [ "$(log_count "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "the log never held $2 × '$1'"
}
replace_program() {
  # A new file at the path, as an installer writes one: another inode, another time.
  cp "$build/velto-tray" "$work/bin/velto-tray.new"
  mv "$work/bin/velto-tray.new" "$work/bin/velto-tray"
}

mkdir -p "$work/bin" "$work/user"
echo '{"roots": []}' >"$work/user/roots.json"
cp "$build/velto-tray" "$build/libvelto-shell.so" "$work/bin/"
export VELTO_USER_DIR="$work/user"
starting="velto-tray $("$build/velto-tray" --version | awk '{ print $2 }') starting"
replaced="this tray's program has been replaced, by an update or by hand: starting the new one"

# As a person runs it: the new program starts with the same arguments and waits for the lock.
"$work/bin/velto-tray" --open status 2>/dev/null &
first=$!
wait_log "$starting" 1
sleep 1
replace_program
wait_log "$replaced" 1
status=0
wait "$first" || status=$?
[ "$status" = 0 ] || fail "the replaced tray ended with status $status, not 0"
wait_log "$starting" 2
new="$(pgrep -f "^$work/bin/velto-tray --open status$" || true)"
[ -n "$new" ] || fail "no new tray runs with the same arguments"
tr '\0' '\n' <"/proc/$new/environ" | grep -qx 'VELTO_TRAY_RESTARTED=1' || fail "the new tray was not told it restarted"
kill "$new"
while kill -0 "$new" 2>/dev/null; do sleep 0.1; done

# As the login item: status 75, and launchd starts it again.
: >"$work/user/tray.log"
XPC_SERVICE_NAME=com.velto.tray "$work/bin/velto-tray" 2>/dev/null &
first=$!
wait_log "$starting" 1
sleep 1
replace_program
wait_log "$replaced" 1
status=0
wait "$first" || status=$?
[ "$status" = 75 ] || fail "the login item ended with status $status, not 75"
[ "$(log_count "$starting")" = 1 ] || fail "the login item started another tray itself"
echo "tray_replaced: passed"
