#!/usr/bin/env bash
# Prints "X Y WIDTH HEIGHT" of the first window of the X class name given that is viewable and more
# than a few pixels in each direction: a docked tray icon, a shown notification. Fails when there is
# none yet, so callers can wait on it.
# usage: scripts/window-geometry.sh CLASS_NAME
set -euo pipefail
for window in $(xdotool search --classname "$1" 2>/dev/null); do
  info="$(xwininfo -id "$window" 2>/dev/null)" || continue
  grep -q 'IsViewable' <<<"$info" || continue
  x="$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")"
  y="$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")"
  w="$(awk '/Width:/ { print $NF }' <<<"$info")"
  h="$(awk '/Height:/ { print $NF }' <<<"$info")"
  if [ "$w" -gt 4 ] && [ "$h" -gt 4 ]; then
    echo "$x $y $w $h"
    exit 0
  fi
done
exit 1
