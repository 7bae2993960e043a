#!/usr/bin/env bash
# The tray on a Wayland compositor alone (weston's headless backend, no X display), with a
# StatusNotifierItem host on a private session bus: the status item registers, and the window asked
# for with --open opens at its tab, its helper on Wayland too, with the launcher entry's name as its
# app id; standard error holds none of the toolkit's noise.
# usage: tests/gui/wayland_tray.sh BUILD_DIR
set -euo pipefail
if [[ "${1:-}" != "--inside" ]]; then
  for tool in weston dbus-run-session dbus-send; do
    command -v "$tool" >/dev/null || { echo "wayland_tray: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  done
  exec dbus-run-session --config-file="$(dirname "$0")/../../scripts/private-bus.conf" -- "$0" --inside "$@"
fi
build="$2"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/window_session.sh"

unset DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=wayland-velto-test
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 >"$work/weston.log" 2>&1 &
compositor=$!
/usr/bin/python3 "$here/sni_host.py" >"$work/sni.log" 2>&1 &
sni_host=$!
trap 'kill "$sni_host" "$compositor" 2>/dev/null || true; wait "$sni_host" "$compositor" 2>/dev/null || true; cleanup' EXIT

wait_for test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || { cat "$work/weston.log" >&2; fail "weston did not start"; }
wait_for grep -q ready "$work/sni.log" || fail "the StatusNotifierItem host did not start"

export VELTO_USER_DIR="$work/user"
start_daemons test-desk alpha
# The Wayland library then writes every request of the tray and its helper to standard error: the
# window's app id among them.
export WAYLAND_DEBUG=client
start_tray conflicts

registered() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems 2>/dev/null | grep -q StatusNotifierItem
}
wait_for registered || fail "no status item registered with the watcher"

helper=
helper_on_wayland() {
  helper=$(pgrep -P "$tray" -f '/velto-tray-window --link-fd' || true)
  [[ -n "$helper" ]] && tr '\0' '\n' <"/proc/$helper/environ" | grep -qx 'QT_QPA_PLATFORM=wayland'
}
wait_for helper_on_wayland || fail "no window helper on Wayland"
selected='document.querySelector("[data-tab][aria-selected=\"true\"]")?.dataset.tab ?? null'
at_conflicts() { [[ "$(node "$here/../page/window_e2e.mjs" eval "$port" "$selected")" == '"conflicts"' ]]; }
wait_for at_conflicts || fail "the window did not open at Conflicts"
grep -q "cannot start the tray" "$work/user/tray.log" && fail "the tray did not start"
# The launcher entry is named after the app id, as desktops match windows to it.
app_id="$(basename "$here/../../data/"*.desktop .desktop)"
# The trace names objects "xdg_toplevel@23" on Debian 12 and "xdg_toplevel#23" on 13.
grep -Eq "xdg_toplevel[@#][0-9]+\.set_app_id\(\"$app_id\"\)" "$work/tray.err" ||
  fail "the window's app id is not $app_id: $(grep -o 'set_app_id([^)]*)' "$work/tray.err" | sort -u)"
if grep -q "systemTrayWindowChanged\|qt.webenginecontext" "$work/tray.err"; then
  fail "standard error holds the toolkit's noise: $(grep "systemTrayWindowChanged\|qt.webenginecontext" "$work/tray.err")"
fi
echo "wayland_tray: the status item registered and the window opened at Conflicts on Wayland"
