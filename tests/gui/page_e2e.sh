#!/usr/bin/env bash
# The window's page end to end: the real tray with demo daemons on two roots opens its window, and
# a person's clicks in the page pause a root, bring back a deleted file and settle a conflict copy,
# each seen where it lands (the daemon's state, the folder, the Trash, the notice bar).
# usage: tests/gui/page_e2e.sh BUILD_DIR   (on a display with a tray host: scripts/xvfb-tray.sh)
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
driver="$here/../page/page_e2e.mjs"
source "$here/window_session.sh"

# A home of its own, so that the Trash the tray moves the copy to is a folder of this test (on the
# same file system as the roots, so the Trash in the home is the one used).
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_DATA_HOME" "$work/user"
export VELTO_USER_DIR="$work/user"

mkdir -p "$work/Notes" "$work/Photos/albums/2024"
echo "a list" >"$work/Notes/todo.txt"
echo "sand and sea" >"$work/Photos/beach.jpg"
echo "an old picture" >"$work/Photos/albums/2024/harbour.jpg"
start_daemons desk Notes Photos
# The probe's block for Photos says synced once its daemon has copied the files to its server.
photos_synced() {
  "$build/velto-tray" --probe 2>/dev/null |
    awk -v root="$work/Photos" 'BEGIN { RS = "" } index($0, root "\n") == 1' | grep -q '^  synced: '
}
wait_for photos_synced || fail "Photos never synced"

# What the page is to settle: a file removed after the server got it, and a conflict copy.
rm "$work/Photos/albums/2024/harbour.jpg"
echo "sand, sea and a dog" >"$work/Photos/beach (conflict from laptop $(date +%F)).jpg"

start_tray status

node "$driver" "$port" "$work" || fail "the page did not do what was pressed"
kill -0 "$tray" 2>/dev/null || fail "the tray ended"
echo "page_e2e: passed"
