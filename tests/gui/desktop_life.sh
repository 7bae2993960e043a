#!/usr/bin/env bash
# The tray as a Linux desktop session meets it, with no VELTO_USER_DIR: its files in the XDG data folder
# (or in the earlier folder while only that one exists), private to their owner; SIGTERM (logout),
# SIGINT and SIGHUP end it as Quit does; `velto-tray --quit` and the launcher entry's actions reach it;
# its window's WM_CLASS is the one the launcher entry names; its user directory removed and made again
# under it still leaves one tray, which later launches reach; a refusing X display is one line; it
# outlives its session bus.
# usage: tests/gui/desktop_life.sh BUILD_DIR   (on a display with a tray host: scripts/xvfb-tray.sh)
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
launcher="$here/../../data/com.velto.tray.desktop"
# The scratch folder, its cleanup and wait_for; fail and start_tray are this test's own.
source "$here/window_session.sh"
user=
fail() {
  echo "FAILED: $*" >&2
  [[ -z "$user" ]] || cat "$user/tray.log" >&2 2>/dev/null || true
  exit 1
}
mode_of() { stat -c %a "$1"; }
helper_pid() { pgrep -P "$tray" -f '/velto-tray-window --link-fd' || true; }
has_helper() { [[ -n "$(helper_pid)" ]]; }
gone() { ! kill -0 "$1" 2>/dev/null; }
logged() { grep -q -F -- "$1" "$user/tray.log" 2>/dev/null; }
lock_free() { flock -n "$user/tray.lock" true; }

unset VELTO_USER_DIR XDG_DATA_HOME
export HOME="$work/home"
mkdir -p "$HOME"
user="$HOME/.local/share/velto"

# start_tray [ARGUMENT...]: the tray, with the end signals as a session gives them (a shell without job
# control would have its background job ignore SIGINT), and a session's open-file limits.
start_tray() {
  prlimit --nofile=1024:8192 env --default-signal=INT,HUP,TERM "$build/velto-tray" "$@" 2>>"$work/tray.err" &
  tray=$!
  wait_for test -S "$user/tray.socket" || fail "the tray does not listen at $user/tray.socket"
}
# ends_as_quit HOW: the tray left with status 0, its socket gone, its lock free, its window's helper
# gone.
ends_as_quit() {
  local status=0 helper="$1"
  wait_for gone "$tray" || fail "the tray did not end"
  wait "$tray" || status=$?
  tray=
  [[ "$status" == 0 ]] || fail "the tray ended with status $status"
  [[ ! -e "$user/tray.socket" ]] || fail "tray.socket is left behind"
  lock_free || fail "tray.lock is still held"
  [[ -z "$helper" ]] || wait_for gone "$helper" || fail "the window's helper outlived the tray"
}

# The user directory the tray makes: in the XDG data folder, the owner's alone.
start_tray --open status
wait_for has_helper || fail "no window opened"
[[ "$(mode_of "$user")" == 700 ]] || fail "the user directory is $(mode_of "$user"), not 700"
for file in tray.log tray.lock tray.socket; do
  [[ "$(mode_of "$user/$file")" == 600 ]] || fail "$file is $(mode_of "$user/$file"), not 600"
done

# The open-file limit a session gives (1,024) is raised to the hard limit: a connection per root.
[[ "$(awk '/^Max open files/ { print $4 }' "/proc/$tray/limits")" == 8192 ]] ||
  fail "the tray's open-file limit is $(awk '/^Max open files/ { print $4 }' "/proc/$tray/limits"), not 8192"
logged "the open-file limit is 8192 (it was 1024)" || fail "the raised open-file limit is not logged"

# The window belongs to the launcher: its WM_CLASS class is the entry's StartupWMClass.
startup_class="$(sed -n 's/^StartupWMClass=//p' "$launcher")"
[[ -n "$startup_class" ]] || fail "the launcher entry names no StartupWMClass"
window_class() {
  local window
  for window in $(xdotool search --pid "$(helper_pid)" 2>/dev/null); do
    xprop -id "$window" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p'
  done | head -n 1
}
has_window_class() { [[ -n "$(window_class)" ]]; }
wait_for has_window_class || fail "the window has no WM_CLASS"
[[ "$(window_class)" == "$startup_class" ]] ||
  fail "the window's WM_CLASS class is $(window_class), the launcher's StartupWMClass $startup_class"

# Each end signal ends it as Quit does, and the log names the signal.
for signal in TERM INT HUP; do
  [[ -n "$tray" ]] || { start_tray --open status; wait_for has_helper || fail "no window opened"; }
  helper="$(helper_pid)"
  kill -s "$signal" "$tray"
  ends_as_quit "$helper"
  logged "received SIG$signal: quitting" || fail "the log does not name SIG$signal"
done

# The launcher entry's actions, run as a desktop runs them (their Exec lines, with this build's program):
# each window action opens the running tray's window at its tab, and Quit ends the tray.
# run_action NAME: runs the Exec line of the entry's action NAME.
run_action() {
  local exec_line
  exec_line="$(awk -v section="[Desktop Action $1]" '$0 == section { found = 1; next } /^\[/ { found = 0 }
    found && /^Exec=/ { sub(/^Exec=/, ""); print; exit }' "$launcher")"
  [[ "$exec_line" == velto-tray\ * ]] || fail "the action $1 runs: $exec_line"
  # shellcheck disable=SC2086 # the Exec line's arguments are plain words
  "$build/"$exec_line >/dev/null 2>&1 || fail "the action $1 ended with status $?"
}
start_tray
for action in Problems Conflicts Settings; do
  tab="$(tr '[:upper:]' '[:lower:]' <<<"$action")"
  run_action "$action"
  logged "another velto-tray asked for the window at $tab" || fail "the action $action did not reach the tray"
done
wait_for has_helper || fail "the actions opened no window"
helper="$(helper_pid)"
run_action Quit
ends_as_quit "$helper"

# velto-tray --quit: asks the running tray, which quits; without one it says so. Both end with 0.
start_tray
said="$("$build/velto-tray" --quit)" || fail "velto-tray --quit ended with status $?"
[[ "$said" == "the running velto-tray quit" ]] || fail "velto-tray --quit said: $said"
ends_as_quit ""
logged "another velto-tray asked the tray to quit" || fail "the tray did not log the quit request"
said="$("$build/velto-tray" --quit)" || fail "velto-tray --quit without a tray ended with status $?"
[[ "$said" == "no velto-tray of this user is running" ]] || fail "velto-tray --quit without a tray said: $said"

# The user directory removed and made again under the running tray (by hand, or by a daemon): the tray
# locks a fresh tray.lock and listens at a fresh tray.socket, so that a later launch hands its window
# request to it instead of running a second tray.
start_tray
first="$tray"
rm -rf "$user"
mkdir -p "$user"
wait_for test -S "$user/tray.socket" || fail "the tray does not listen again after its folder was made again"
logged "tray.lock was removed or replaced: this tray holds a new one" || fail "the tray did not take tray.lock again"
! lock_free || fail "tray.lock is not held after the folder was made again"
[[ "$(mode_of "$user/tray.lock")" == 600 ]] || fail "the new tray.lock is $(mode_of "$user/tray.lock"), not 600"
status=0
"$build/velto-tray" 2>"$work/second.err" || status=$?
[[ "$status" == 0 ]] || fail "a launch after the folder was made again ended with status $status"
grep -q -F "handed the window request (status) to the running tray" "$work/second.err" ||
  fail "a launch after the folder was made again said: $(cat "$work/second.err")"
logged "another velto-tray asked for the window at status" || fail "the launch's window request did not reach the tray"
kill -0 "$first" 2>/dev/null || fail "the tray ended"
wait_for has_helper || fail "the handed-over request opened no window"

# A launch at once after the folder was made again may lock the fresh tray.lock before the running
# tray does: the running tray then quits and leaves its socket to the new one. Either way, one tray
# runs, and it is the one that answers.
rm -rf "$user"
mkdir -p "$user"
prlimit --nofile=1024:8192 env --default-signal=INT,HUP,TERM "$build/velto-tray" 2>>"$work/tray.err" &
second=$!
# Ended by the cleanup if a check fails first.
daemons+=("$second")
one_runs() { gone "$first" || gone "$second"; }
wait_for one_runs || fail "two trays run after the folder was made again"
if gone "$first"; then
  status=0
  wait "$first" || status=$?
  [[ "$status" == 0 ]] || fail "the tray that gave way ended with status $status"
  logged "another velto-tray took tray.lock after it was removed: quitting" ||
    fail "the tray that gave way did not say why"
  tray="$second"
else
  wait "$second" || fail "the launch that handed its request over ended with status $?"
fi
said="$("$build/velto-tray" --quit)" || fail "velto-tray --quit ended with status $?"
[[ "$said" == "the running velto-tray quit" ]] || fail "velto-tray --quit said: $said"
ends_as_quit ""

# The session bus going away (its daemon ended) does not end the tray: it carries on without
# notifications, and still quits when asked.
bus_config="$here/../../scripts/private-bus.conf"
dbus-daemon --config-file="$bus_config" --fork --print-address=3 --print-pid=4 3>"$work/bus.address" 4>"$work/bus.pid"
logged_before=$(wc -l <"$user/tray.log")
DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus.address")" start_tray
sleep 1
kill "$(head -n 1 "$work/bus.pid")"
sleep 2
kill -0 "$tray" 2>/dev/null || fail "the tray ended with its session bus"
"$build/velto-tray" --quit >/dev/null
ends_as_quit ""
if tail -n "+$((logged_before + 1))" "$user/tray.log" | grep -q "received SIG"; then
  fail "the tray was sent an end signal when its bus went"
fi

# A home with only the earlier folder: it stays in use, with one line saying so, and nothing moves.
export HOME="$work/earlier-home"
user="$HOME/Library/Application Support/Velto"
mkdir -p "$user"
start_tray
logged "the user directory is $user, where earlier versions kept it, as $HOME/.local/share/velto does not exist" ||
  fail "the tray did not say that it uses the earlier folder"
[[ ! -e "$HOME/.local/share/velto" ]] || fail "the tray made the new folder beside the earlier one"
"$build/velto-tray" --quit >/dev/null
ends_as_quit ""

# An X display that refuses the connection (no cookie for it): one line that names the display and
# gives the server's reason, and status 1; nothing of the toolkit's or the X library's own.
export HOME="$work/home"
user="$HOME/.local/share/velto"
xauth -q -f "$work/cookies" add :99 . "$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')" 2>/dev/null
Xvfb -displayfd 3 -auth "$work/cookies" -nolisten tcp 3>"$work/locked-display" 2>/dev/null &
locked_x=$!
wait_for test -s "$work/locked-display" || fail "the second Xvfb did not start"
locked=":$(<"$work/locked-display")"
status=0
DISPLAY="$locked" XAUTHORITY="$work/no-cookies" WAYLAND_DISPLAY= QT_QPA_PLATFORM= \
  "$build/velto-tray" 2>"$work/refused.err" || status=$?
kill "$locked_x"
[[ "$status" == 1 ]] || fail "a refusing display ended the tray with status $status"
want="velto-tray: cannot start the tray: no display to show it on: the X display $locked refused the connection: Authorization required, but no authorization protocol specified"
[[ "$(grep -c -v '^velto-tray: velto-tray .* starting$' "$work/refused.err")" == 1 &&
  "$(tail -n 1 "$work/refused.err")" == "$want" ]] || fail "a refusing display said: $(cat "$work/refused.err")"

if grep -q "Reinstalling\|qt.webenginecontext" "$work/tray.err"; then
  fail "standard error holds the toolkit's own lines: $(cat "$work/tray.err")"
fi
echo "desktop_life: passed"
