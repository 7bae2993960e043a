#!/usr/bin/env bash
# Runs a command on a display of its own (Xvfb) with trayer as its tray host, started first and
# waited for, on a private D-Bus session so that nothing reaches a desktop's own bus or tray, and
# nothing installed is started on it on demand.
# Usage: scripts/xvfb-tray.sh COMMAND [ARGUMENT...]; exits with the command's status.
set -euo pipefail

if [[ "${1:-}" != "--inside" ]]; then
  for tool in Xvfb dbus-run-session trayer xwininfo; do
    if ! command -v "$tool" >/dev/null; then
      echo "xvfb-tray: $tool is missing (scripts/setup.sh installs it)" >&2
      exit 1
    fi
  done
  work_dir=$(mktemp -d)
  # Xvfb picks a free display number itself and writes it to fd 3; guessing one (as xvfb-run -a
  # does) races with other test runs starting at the same moment.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work_dir/display" 2>"$work_dir/xvfb.log" &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$work_dir"' EXIT
  for _ in $(seq 400); do
    if [[ -s "$work_dir/display" ]] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
      break
    fi
    sleep 0.05
  done
  if [[ ! -s "$work_dir/display" ]]; then
    echo "xvfb-tray: Xvfb did not start" >&2
    cat "$work_dir/xvfb.log" >&2
    exit 1
  fi
  status=0
  # The bus starts nothing on demand (scripts/private-bus.conf): only what the command starts is on it.
  DISPLAY=":$(<"$work_dir/display")" dbus-run-session --config-file="$(dirname "$0")/private-bus.conf" \
    -- "$0" --inside "$@" || status=$?
  exit "$status"
fi
shift

runtime_dir=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime_dir
trayer_pid=
trap 'if [[ -n "$trayer_pid" ]]; then kill "$trayer_pid" 2>/dev/null || true; fi; rm -rf "$runtime_dir"' EXIT

# trayer's panel window shows once it has taken the tray selection. (The tree is read whole first:
# grep -q leaving early would fail the pipe under pipefail.)
tray_shown() {
  local tree
  tree=$(xwininfo -root -tree 2>/dev/null) || return 1
  [[ "$tree" == *'("panel" "trayer")'* ]]
}
# A fresh Xvfb now and then refuses its very first clients ("cannot open display", seen here): start
# trayer again when it ends, until the tray shows or 20 s have passed.
for _ in $(seq 400); do
  if tray_shown; then
    break
  fi
  if [[ -z "$trayer_pid" ]] || ! kill -0 "$trayer_pid" 2>/dev/null; then
    trayer --edge bottom --align right --widthtype request --height 32 --transparent false \
      >>"$runtime_dir/trayer.log" 2>&1 &
    trayer_pid=$!
  fi
  sleep 0.05
done
if ! tray_shown; then
  echo "xvfb-tray: trayer's tray did not appear" >&2
  cat "$runtime_dir/trayer.log" >&2
  exit 1
fi

status=0
"$@" || status=$?
exit "$status"
