#!/usr/bin/env bash
# A second velto-tray started while the tray runs hands its window request to the running tray, which
# opens its window at the tab asked for, or brings it forward at that tab; malformed requests on the
# tray's socket change nothing and are logged.
# usage: tests/gui/window_handover.sh BUILD_DIR   (on a display with a tray host: scripts/xvfb-tray.sh)
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/window_session.sh"
helper_pid() { pgrep -P "$tray" -f '/velto-tray-window --link-fd' || true; }
no_helper() { [[ -z "$(helper_pid)" ]]; }
has_helper() { [[ -n "$(helper_pid)" ]]; }
logged() { grep -q -F -- "$1" "$work/user/tray.log"; }
selected_tab() {
  node "$here/../page/window_e2e.mjs" eval "$port" \
    "document.querySelector('[data-tab][aria-selected=\"true\"]')?.dataset.tab ?? null"
}
shows_tab() { [[ "$(selected_tab)" == "\"$1\"" ]]; }
# second_launch ARGUMENT...: a second velto-tray, which must leave with status 0 and say that it handed
# the window request over.
second_launch() {
  local status=0 tab="${2:-status}"
  "$build/velto-tray" "$@" 2>"$work/second.err" || status=$?
  [[ "$status" == 0 ]] || fail "the second velto-tray $* ended with status $status"
  [[ "$(cat "$work/second.err")" == "velto-tray: another velto-tray of this user is running: leaving it be
velto-tray: handed the window request ($tab) to the running tray" ]] ||
    fail "the second velto-tray $* said: $(cat "$work/second.err")"
}
# request BYTES: sends BYTES to the tray's socket as a client of our own; prints what came back.
request() {
  python3 - "$work/user/tray.socket" "$1" <<'PY'
import socket, sys
client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
client.settimeout(10)
client.connect(sys.argv[1])
client.sendall(sys.argv[2].encode('utf-8', 'surrogateescape'))
answer = b''
while chunk := client.recv(64):
    answer += chunk
print(repr(answer))
PY
}

export VELTO_USER_DIR="$work/user"
start_daemons test-desk alpha
start_tray
wait_for test -S "$work/user/tray.socket" || fail "the tray does not listen for window requests"
no_helper || fail "a window opened without being asked for"

# Malformed requests are refused by closing, logged, and change nothing.
[[ "$(request $'open nowhere\n')" == "b''" ]] || fail "a request for an unknown tab was answered"
logged 'refused a window request: no such tab: "nowhere"' || fail "the unknown tab's refusal is not logged"
[[ "$(request $'open conflicts; rm -rf /\n')" == "b''" ]] || fail "a request with extra words was answered"
logged 'refused a window request: not a window request: "open conflicts; rm -rf /"' ||
  fail "the extra words' refusal is not logged"
sleep 0.5
no_helper || fail "a refused request opened the window"

# With no window open: the second launch's tab opens it.
second_launch --open conflicts
logged "another velto-tray asked for the window at conflicts" || fail "the tray did not log the request"
wait_for has_helper || fail "the handed-over request opened no window"
first=$(helper_pid)
wait_for shows_tab conflicts || fail "the window shows $(selected_tab), not the Conflicts tab"

# With the window open: a second launch without a tab brings it forward at the status tab, the same
# window.
second_launch
wait_for shows_tab status || fail "the window shows $(selected_tab), not the Status tab"
[[ "$(helper_pid)" == "$first" ]] || fail "a new window was built in place of the open one"

if grep -q "cannot open the window\|window requests are no longer taken" "$work/user/tray.log"; then
  fail "the log tells of a window request that went wrong"
fi
echo "window_handover: passed"
