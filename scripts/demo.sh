#!/usr/bin/env bash
# Sets everything up, builds, makes a demo world of four roots in a scratch user directory
# (demo-world/), starts a demonstration daemon for three of them and prints the probe's report.
# The daemons keep running, and the report can be asked again, until Ctrl-C; pass --once to print
# the report and stop them at once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
exec scripts/demo-world.sh build "$@"
