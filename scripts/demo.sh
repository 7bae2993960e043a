#!/usr/bin/env bash
# Sets everything up, builds, makes a demo world of four roots in a scratch user directory
# (demo-world/), starts a demonstration daemon for three of them, prints the probe's report and
# shows the tray on it.
#   On a desktop (DISPLAY or WAYLAND_DISPLAY set) the tray's icon and menu show until Ctrl-C.
#   Without one (a server, CI, a container) the tray runs on a display of its own (Xvfb, with trayer
#   as its tray host) and pictures of it go to demo-world/screens/: the icon, its tooltip, the open
#   menu, and the icon for every light; pictures of its window, every tab in the light and the
#   dark appearance, to demo-world/screens/window/; the menu and the Status and Problems tabs in
#   German and in Arabic, to demo-world/screens/de/ and ar/; and one of its notifications as a
#   desktop shows it, to demo-world/screens/notification.png.
# --once takes the pictures (even on a desktop) and stops everything at once.
set -euo pipefail
cd "$(dirname "$0")/.."
once=0
world="${VELTO_DEMO_WORLD:-$PWD/demo-world}"
while [ $# -gt 0 ]; do
  case "$1" in
  --once) once=1 ;;
  --world) world="$2"; shift ;;
  *) echo "usage: scripts/demo.sh [--once] [--world DIR]" >&2; exit 64 ;;
  esac
  shift
done
case "$world" in /*) ;; *) world="$PWD/$world" ;; esac
scripts/setup.sh
# Only what the demo runs: the tray with its shell and window helper, the demo daemon, the icon pictures.
scripts/build.sh build velto-tray velto_shell velto-tray-window velto-demo-daemon velto-tray-icons
scripts/demo-world.sh build --background --world "$world"
trap 'scripts/demo-world.sh --stop --world "$world" >/dev/null' EXIT

if [ "$once" = 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  echo "demo: the tray runs on your desktop now; its log is $world/user/tray.log; Ctrl-C ends it"
  VELTO_USER_DIR="$world/user" build/velto-tray || true
  exit 0
fi

screens="$world/screens"
rm -rf "$screens"
echo "demo: no desktop here, so the tray runs on a display of its own and has its picture taken"
scripts/xvfb-tray.sh scripts/tray-pictures.sh "$PWD/build" "$world/user" "$screens" >/dev/null
echo "demo: pictures of the tray on the demo world are in $screens:"
for picture in "$screens"/*.png; do
  echo "  $picture"
done
scripts/window-pictures.sh "$PWD/build" "$screens/window" --world "$world" >/dev/null
echo "demo: pictures of its window, every tab in the light and the dark appearance, are in $screens/window:"
for picture in "$screens"/window/*.png; do
  echo "  $picture"
done
# The menu and two tabs in German and in Arabic, which is laid out from right to left.
for language in de ar; do
  LANGUAGE=$language LANG=en_US.UTF-8 scripts/xvfb-tray.sh scripts/tray-pictures.sh "$PWD/build" "$world/user" \
    "$screens/$language" >/dev/null
  LANGUAGE=$language LANG=en_US.UTF-8 scripts/window-pictures.sh "$PWD/build" "$screens/$language/window" \
    --world "$world" --tabs "status problems" >/dev/null
  echo "demo: the menu and the Status and Problems tabs in $language are in $screens/$language"
done
scripts/xvfb-tray.sh scripts/notification-picture.sh "$PWD/build" "$world" "$screens" >/dev/null
echo "demo: a notification of the tray as a desktop shows it (dunst) is $screens/notification.png"
