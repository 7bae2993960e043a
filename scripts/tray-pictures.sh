#!/usr/bin/env bash
# Takes pictures of the running tray for a person to look at: the icon as the panel shows it, its
# tooltip, the open menu and its Recent activity submenu, and the icon drawn for every light. Run it
# on a display with a tray host, for instance through scripts/xvfb-tray.sh.
# usage: scripts/tray-pictures.sh BUILD_DIR USER_DIR OUT_DIR
set -euo pipefail
build="$1"
user="$2"
out="$3"
mkdir -p "$out"
for tool in xdotool import xwininfo; do
  command -v "$tool" >/dev/null || { echo "tray-pictures: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

VELTO_USER_DIR="$user" "$build/velto-tray" >>"$out/tray.log" 2>&1 &
tray_pid=$!
trap 'kill "$tray_pid" 2>/dev/null || true; wait "$tray_pid" 2>/dev/null || true' EXIT

# The icon's window once the tray host has docked it: its position and size.
icon_geometry() { "$(dirname "$0")/window-geometry.sh" velto-tray; }

geometry=""
for _ in $(seq 100); do
  geometry="$(icon_geometry)" && break
  kill -0 "$tray_pid" 2>/dev/null || { echo "tray-pictures: the tray ended:" >&2; cat "$out/tray.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$geometry" ] || { echo "tray-pictures: the icon never docked" >&2; exit 1; }
read -r x y w h <<<"$geometry"
cx=$((x + w / 2))
cy=$((y + h / 2))
# Give the refresher time to read every daemon and draw the model.
sleep 4

read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h }')
corner() { # WIDTH HEIGHT: the bottom-right corner of the screen, where trayer sits
  echo "${1}x${2}+$((screen_w - $1))+$((screen_h - $2))"
}

import -window root -crop "$((w + 16))x$((h + 16))+$((x - 8))+$((y - 8))" +repage "$out/panel-icon.png"

xdotool mousemove "$cx" "$cy"
sleep 2.5
import -window root -crop "$(corner 760 140)" +repage "$out/tooltip.png"

xdotool click 1
sleep 1.5
import -window root -crop "$(corner 760 520)" +repage "$out/menu.png"
# The Recent activity submenu: down to it (past Settings… and the separator) and open it.
xdotool key Down Down Right
sleep 1.5
import -window root -crop "$(corner 1240 560)" +repage "$out/menu-recent.png"
xdotool key Escape Escape
sleep 0.5

"$build/velto-tray-icons" "$out" >/dev/null
ls "$out"/*.png
