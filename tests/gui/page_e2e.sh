#!/usr/bin/env bash
# The window's page end to end: the real tray with demo daemons on two roots opens its window, and
# a person's clicks in the page pause a root, bring back a deleted file and settle a conflict copy,
# each seen where it lands (the daemon's state, the folder, the Trash, the notice bar).
# usage: tests/gui/page_e2e.sh BUILD_DIR   (on a display with a tray host: scripts/xvfb-tray.sh)
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
driver="$here/../page/page_e2e.mjs"
work="$(mktemp -d)"
daemons=()
tray=
cleanup() {
  if [[ -n "$tray" ]]; then kill "$tray" 2>/dev/null || true; wait "$tray" 2>/dev/null || true; fi
  for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  cat "$work/user/tray.log" >&2 2>/dev/null || true
  exit 1
}
# Waits at most 20 s for a command to succeed.
wait_for() {
  for _ in $(seq 200); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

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
for name in Notes Photos; do
  "$build/velto-demo-daemon" "$work/$name" --user-dir "$work/user" --round-seconds 0.2 --settle-seconds 0.1 \
    --device-name desk >"$work/$name.log" 2>&1 &
  daemons+=($!)
done
listening() {
  local name
  for name in Notes Photos; do
    [[ -S "$work/user/$(head -c 16 "$work/$name/.velto/root-id" 2>/dev/null).sock" ]] || return 1
  done
}
wait_for listening || fail "the demo daemons did not start"
# The probe's block for Photos says synced once its daemon has copied the files to its server.
photos_synced() {
  "$build/velto-tray" --probe 2>/dev/null |
    awk -v root="$work/Photos" 'BEGIN { RS = "" } index($0, root "\n") == 1' | grep -q '^  synced: '
}
wait_for photos_synced || fail "Photos never synced"

# What the page is to settle: a file removed after the server got it, and a conflict copy.
rm "$work/Photos/albums/2024/harbour.jpg"
echo "sand, sea and a dog" >"$work/Photos/beach (conflict from laptop $(date +%F)).jpg"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$port" "$build/velto-tray" --open status 2>"$work/tray.err" &
tray=$!

node --experimental-websocket "$driver" "$port" "$work" || fail "the page did not do what was pressed"
kill -0 "$tray" 2>/dev/null || fail "the tray ended"
echo "page_e2e: passed"
