#!/usr/bin/env bash
# Takes a picture of one of the tray's notifications as a desktop shows it, drawn by Debian's dunst:
# on the demo world, with the tray running, the root whose daemon was stopped (Old) comes back with
# its disk full, and the tray tells "Old needs attention". What was wrong before the tray started is
# not told of, so this is the one notification. Run it on a display of its own with a private bus,
# for instance through scripts/xvfb-tray.sh; it stops Old's daemon again when done.
# usage: scripts/notification-picture.sh BUILD_DIR WORLD OUT_DIR
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: scripts/notification-picture.sh BUILD_DIR WORLD OUT_DIR" >&2
  exit 64
fi
build="$1"
world="$2"
out="$3"
user="$world/user"
mkdir -p "$out"
for tool in dunst dbus-send xdotool xwininfo import; do
  command -v "$tool" >/dev/null || { echo "notification-picture: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

work="$(mktemp -d)"
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

within() { # TENTHS COMMAND...: whether COMMAND succeeds within TENTHS tenths of a second
  local tenths="$1"
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
service_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q "boolean true"
}
# dunst's window once it shows a notification: its position and size.
shown_geometry() { "$(dirname "$0")/window-geometry.sh" Dunst; }

# dunst with the settings it is packaged with, not a person's own.
XDG_CONFIG_HOME="$work/config" dunst >"$out/dunst.log" 2>&1 &
started+=("$!")
within 100 service_owned || { echo "notification-picture: dunst did not start:" >&2; cat "$out/dunst.log" >&2; exit 1; }

VELTO_USER_DIR="$user" "$build/velto-tray" >>"$out/tray.log" 2>&1 &
started+=("$!")
# The world as the tray finds it is its baseline: give it time to hear from every daemon.
sleep 3

"$build/velto-demo-daemon" "$world/Old" --user-dir "$user" --server "https://old.demo.velto.example" \
  --round-seconds 1.5 --settle-seconds 0.5 --state error --detail "the disk is full" \
  >>"$world/logs/Old.log" 2>&1 &
started+=("$!")
within 100 shown_geometry >/dev/null || { echo "notification-picture: no notification showed; the tray's log:" >&2; cat "$out/tray.log" >&2; exit 1; }
# Let dunst finish drawing, then take the notification with a margin of the screen around it.
sleep 0.5
read -r x y w h <<<"$(shown_geometry)"
margin=12
import -window root -crop "$((w + 2 * margin))x$((h + 2 * margin))+$((x - margin))+$((y - margin))" +repage \
  "$out/notification.png"
echo "$out/notification.png"
