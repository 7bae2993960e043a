#!/usr/bin/env bash
# The tray's window end to end: the real tray with demo daemons, started with --open settings, builds
# its window in the helper; the page reads the tray's state and runs commands through the bridge;
# closing the window ends the helper; choosing Settings… in the menu builds a new one, which takes
# the latest tab request; a failed menu action while no window is open builds one that shows its
# notice.
# usage: tests/gui/window_e2e.sh BUILD_DIR   (on a display with a tray host: scripts/xvfb-tray.sh)
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
driver="$here/../page/window_e2e.mjs"
source "$here/window_session.sh"
helper_pid() { pgrep -P "$tray" -f '/velto-tray-window --link-fd' || true; }
no_helper() { [[ -z "$(helper_pid)" ]]; }
has_helper() { [[ -n "$(helper_pid)" ]]; }
drive() { node "$driver" "$@"; }

export VELTO_USER_DIR="$work/user"
for name in alpha beta; do
  mkdir -p "$work/$name"
  echo "$name" >"$work/$name/notes.txt"
done
start_daemons test-desk alpha beta
start_tray settings

wait_for has_helper || fail "no window helper started"
first=$(helper_pid)
drive first "$port" 2 || fail "the first window did not answer as it should"
drive close "$port" || fail "close_window did not close the window"
wait_for no_helper || fail "the helper $first still runs after its window closed"
kill -0 "$tray" 2>/dev/null || fail "the tray ended with its window"

# The menu's first item, Settings…, asks for the window again: a new helper, a new page.
icon=$(xwininfo -root -tree | awk '/"panel" "trayer"/ { in_panel = 1; next } in_panel && /velto-tray/ { print; exit }')
[[ -n "$icon" ]] || fail "the tray's icon is not docked"
geometry=$(grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+' <<<"$icon" | awk '{ print $2 }')
x=$(cut -d+ -f2 <<<"$geometry")
y=$(cut -d+ -f3 <<<"$geometry")
xdotool mousemove $((x + 8)) $((y + 8)) click 1
sleep 0.5
xdotool key Down Return
wait_for has_helper || fail "choosing Settings… built no new window"
[[ "$(helper_pid)" != "$first" ]] || fail "the old helper came back"
drive again "$port" 2 || fail "the new window did not take the latest tab request"

# A menu action that fails while no window is open posts a notice and asks for the status tab: the
# window built then shows both. The menu does not change while it is open, so the first root's
# Pause is still there to choose after its daemon (and the other) stopped.
second=$(helper_pid)
drive close "$port" || fail "close_window did not close the second window"
wait_for no_helper || fail "the helper $second still runs after its window closed"
xdotool mousemove $((x + 8)) $((y + 8)) click 1
sleep 0.5
for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
daemons=()
# Settings…, Recent activity, Problems, Conflicts, Recently deleted…, the first root; its Pause.
xdotool key Down Down Down Down Down Down Right Return
wait_for has_helper || fail "the failed Pause built no window"
drive notice "$port" 3 || fail "the window built after the failed Pause did not show its notice"

# Quitting the tray takes the helper with it.
second=$(helper_pid)
kill "$tray"
wait "$tray" 2>/dev/null || true
tray=
wait_for bash -c "! kill -0 $second 2>/dev/null" || fail "the helper $second outlived the tray"
if grep -q "the window's helper ended\|cannot open the window" "$work/user/tray.log"; then
  fail "the log tells of a helper that went wrong"
fi
echo "window_e2e: passed"
