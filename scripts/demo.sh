#!/usr/bin/env bash
# Sets everything up, builds, makes a small sample registry in a scratch user directory and
# prints the probe's report for it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build

world="$PWD/demo-world"
rm -rf "$world"
mkdir -p "$world/user" "$world/Photos/.velto" "$world/Work/.velto"
echo "r-photos-2f9c1a" >"$world/Photos/.velto/root-id"
echo "r-work-77d0e3" >"$world/Work/.velto/root-id"
cat >"$world/user/roots.json" <<JSON
{
  "roots": [
    {"path": "$world/Photos", "root_id": "r-photos-2f9c1a", "server": "https://photos.example", "added": 1765000000},
    {"path": "$world/Work", "root_id": "r-work-77d0e3", "server": "https://work.example", "added": 1765000100}
  ]
}
JSON

echo "demo: a sample registry of two roots in $world/user; the probe says:"
echo
status=0
VELTO_USER_DIR="$world/user" build/velto-tray --probe || status=$?
echo
echo "demo: the probe ended with status $status; remove $world to clean up."
