#!/usr/bin/env bash
# Runs a command with a StatusNotifierItem host (tests/gui/sni_host.py) on the session bus, so that Qt
# shows the tray's icon as a StatusNotifierItem and exports its menu over D-Bus. Meant to run inside
# scripts/xvfb-tray.sh, which gives it a display and a private session bus.
# Usage: tests/gui/sni_session.sh COMMAND [ARGUMENT...]; exits with the command's status.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
ready="$(mktemp)"
/usr/bin/python3 "$here/sni_host.py" >"$ready" &
host=$!
trap 'kill "$host" 2>/dev/null || true; wait "$host" 2>/dev/null || true; rm -f "$ready"' EXIT
for _ in $(seq 200); do
  if grep -q ready "$ready" || ! kill -0 "$host" 2>/dev/null; then
    break
  fi
  sleep 0.05
done
grep -q ready "$ready" || { echo "sni_session: the StatusNotifierItem host did not start" >&2; exit 1; }
VELTO_SNI_HOST=1 "$@"
