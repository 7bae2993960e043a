#!/usr/bin/env bash
# Takes pictures of the tray's window for a person to look at: each of its six tabs in the light and
# in the dark appearance, from the real window on the demo world, as TAB-light.png and TAB-dark.png.
# It runs the tray on a display of its own (Xvfb with trayer, through scripts/xvfb-tray.sh), with a
# scratch home so that the web view keeps nothing in yours.
# usage: scripts/window-pictures.sh [BUILD_DIR] [OUT_DIR] [--world DIR] [--tabs 'TAB...']
#   BUILD_DIR    where velto-tray and velto-demo-daemon were built (default: build)
#   OUT_DIR      where the pictures go (default: demo-world/screens/window)
#   --world DIR  a demo world whose daemons already run (scripts/demo-world.sh --background); without
#                it a fresh demo world is made in a scratch folder and stopped at the end
#   --tabs LIST  only these tabs, in the light appearance (for the pictures in other languages, which
#                follow LANGUAGE as the tray does)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != "--inside" ]; then
  build="build"
  out=""
  world=""
  tabs=""
  positional=0
  while [ $# -gt 0 ]; do
    case "$1" in
    --world)
      [ $# -ge 2 ] || { echo "window-pictures: --world needs a folder" >&2; exit 64; }
      world="$2"
      shift
      ;;
    --tabs)
      [ $# -ge 2 ] || { echo "window-pictures: --tabs needs a list" >&2; exit 64; }
      tabs="$2"
      shift
      ;;
    -h | --help)
      sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*) echo "window-pictures: unknown option $1" >&2; exit 64 ;;
    *)
      case "$positional" in
      0) build="$1" ;;
      1) out="$1" ;;
      *) echo "window-pictures: too many arguments" >&2; exit 64 ;;
      esac
      positional=$((positional + 1))
      ;;
    esac
    shift
  done
  absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
  build="$(absolute "$build")"
  out="$(absolute "${out:-$repo/demo-world/screens/window}")"
  [ -z "$world" ] || world="$(absolute "$world")"
  for program in velto-tray velto-tray-window velto-demo-daemon; do
    [ -x "$build/$program" ] || { echo "window-pictures: $build/$program is not built; run scripts/build.sh first" >&2; exit 1; }
  done
  command -v node >/dev/null || { echo "window-pictures: node is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  command -v convert >/dev/null || { echo "window-pictures: convert is missing (scripts/setup.sh installs imagemagick)" >&2; exit 1; }
  exec "$repo/scripts/xvfb-tray.sh" "$0" --inside "$build" "$out" "$world" "$tabs"
fi

build="$2"
out="$3"
world="$4"
tabs="$5"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/velto-demo.XXXXXX")"
tray=""
own_world=0
finish() {
  if [ -n "$tray" ]; then kill "$tray" 2>/dev/null || true; wait "$tray" 2>/dev/null || true; fi
  if [ "$own_world" = 1 ]; then "$repo/scripts/demo-world.sh" --stop --world "$scratch/world" >/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT

if [ -z "$world" ]; then
  own_world=1
  world="$scratch/world"
  "$repo/scripts/demo-world.sh" "$build" --background --world "$world" >"$scratch/demo-world.log" 2>&1 ||
    { cat "$scratch/demo-world.log" >&2; exit 1; }
fi
[ -d "$world/user" ] || { echo "window-pictures: $world is not a demo world (no user folder)" >&2; exit 1; }

mkdir -p "$out" "$scratch/home"
rm -f "$out"/*-light.png "$out"/*-dark.png
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
HOME="$scratch/home" XDG_CONFIG_HOME="" XDG_DATA_HOME="" XDG_CACHE_HOME="" VELTO_USER_DIR="$world/user" \
  QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$port" "$build/velto-tray" --open status >"$scratch/tray.log" 2>&1 &
tray=$!

# shellcheck disable=SC2086 # the tabs are words
if ! node "$repo/scripts/window-pictures.mjs" "$port" "$out" $tabs >/dev/null; then
  cat "$scratch/tray.log" >&2
  exit 1
fi

# A dark picture is mostly dark and a light one mostly light (the mean grey of the whole picture).
for picture in "$out"/*.png; do
  mean="$(convert "$picture" -alpha off -colorspace Gray -format '%[fx:mean]' info:)"
  case "$picture" in
  *-dark.png) awk -v m="$mean" 'BEGIN { exit !(m < 0.3) }' || { echo "window-pictures: $picture is not dark (mean $mean)" >&2; exit 1; } ;;
  *-light.png) awk -v m="$mean" 'BEGIN { exit !(m > 0.7) }' || { echo "window-pictures: $picture is not light (mean $mean)" >&2; exit 1; } ;;
  esac
done
ls "$out"/*.png
