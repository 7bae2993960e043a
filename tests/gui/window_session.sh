# Sourced by the window's end-to-end scripts: a scratch folder removed at the end with everything
# started in it, demo daemons on folders in it, and the tray with its window open and its web view's
# DevTools port at $port. Expects $build (the build folder) to be set.

work="$(mktemp -d)"
daemons=()
tray=
cleanup() {
  if [[ -n "$tray" ]]; then kill "$tray" 2>/dev/null || true; wait "$tray" 2>/dev/null || true; fi
  for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  # Once on Debian 13 a file appeared in the scratch folder while it was being removed, after every
  # check had passed: say what was left and what still ran there, and try once more.
  if ! rm -rf "$work" 2>/dev/null; then
    echo "cleanup: $work was still being written to; left in it:" >&2
    find "$work" >&2 || true
    ps -eo pid,ppid,args | grep -F -e velto -e "$work" | grep -v grep >&2 || true
    sleep 1
    rm -rf "$work"
  fi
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

# start_daemons DEVICE NAME...: a demo daemon on each folder $work/NAME (made if missing), with quick
# rounds, reporting DEVICE as its device name; returns once every one listens.
start_daemons() {
  local device="$1" name
  shift
  mkdir -p "$work/user"
  for name in "$@"; do
    mkdir -p "$work/$name"
    "$build/velto-demo-daemon" "$work/$name" --user-dir "$work/user" --round-seconds 0.2 --settle-seconds 0.1 \
      --device-name "$device" >"$work/$name.log" 2>&1 &
    daemons+=($!)
  done
  listening() {
    local folder
    for folder in "$@"; do
      [[ -S "$work/user/$(head -c 16 "$work/$folder/.velto/root-id" 2>/dev/null).sock" ]] || return 1
    done
  }
  wait_for listening "$@" || fail "the demo daemons did not start"
}

# start_tray [TAB]: the tray with its window open at TAB (without TAB, no window), its DevTools port in
# $port.
start_tray() {
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$port" "$build/velto-tray" ${1:+--open "$1"} 2>"$work/tray.err" &
  tray=$!
}
