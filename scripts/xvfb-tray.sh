#!/usr/bin/env bash
# Runs a command on a display of its own (Xvfb) with trayer as its tray host, started first and
# waited for, on a private D-Bus session so that nothing reaches a desktop's own bus or tray.
# Usage: scripts/xvfb-tray.sh COMMAND [ARGUMENT...]; exits with the command's status.
set -euo pipefail

if [[ "${1:-}" != "--inside" ]]; then
  for tool in xvfb-run dbus-run-session trayer xwininfo; do
    if ! command -v "$tool" >/dev/null; then
      echo "xvfb-tray: $tool is missing (scripts/setup.sh installs it)" >&2
      exit 1
    fi
  done
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$0" --inside "$@"
fi
shift

runtime_dir=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime_dir
trayer --edge bottom --align right --widthtype request --height 32 --transparent false >/dev/null 2>&1 &
trayer_pid=$!
trap 'kill "$trayer_pid" 2>/dev/null || true; rm -rf "$runtime_dir"' EXIT

# trayer's panel window shows once it has taken the tray selection. (The tree is read whole first:
# grep -q leaving early would fail the pipe under pipefail.)
tray_shown() {
  local tree
  tree=$(xwininfo -root -tree 2>/dev/null) || return 1
  [[ "$tree" == *'("panel" "trayer")'* ]]
}
for _ in $(seq 200); do
  if tray_shown; then
    break
  fi
  sleep 0.05
done
if ! tray_shown; then
  echo "xvfb-tray: trayer's tray did not appear" >&2
  exit 1
fi

status=0
"$@" || status=$?
exit "$status"
