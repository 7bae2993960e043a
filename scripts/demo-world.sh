#!/usr/bin/env bash
# Makes a demo world in a scratch user directory and runs demo daemons in it, so that velto-tray
# has real folders to report on:
#   Photos  synced, with recent activity, a removed file the server keeps and a conflict copy
#   Work    paused by the person
#   Shared  problems: the server cannot be reached, skipped entries (a real named pipe among
#           them), changes this file system refused, folders beyond the watch limit
#   Old     listed, but its daemon is not running
# It prints `velto-tray --probe --conflicts` for the world, says what it started and how to stop it.
#
# usage: scripts/demo-world.sh [BUILD_DIR] [--once | --background | --stop] [--world DIR]
#   BUILD_DIR     where velto-tray and velto-demo-daemon were built (default: build)
#   (no mode)     keep the daemons running until Ctrl-C, then stop them
#   --once        print the report and stop the daemons at once
#   --background  leave the daemons running and return; `--stop` (same --world) stops them
#   --stop        stop the daemons of an earlier --background run
#   --world DIR   the scratch folder (default: VELTO_DEMO_WORLD, else demo-world in the repository);
#                 it is emptied first, so it must be a folder this script made, or empty
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

build="build"
mode="wait"
world="${VELTO_DEMO_WORLD:-$repo/demo-world}"
while [ $# -gt 0 ]; do
  case "$1" in
  --once) mode="once" ;;
  --background) mode="background" ;;
  --stop) mode="stop" ;;
  --world)
    [ $# -ge 2 ] || { echo "demo-world: --world needs a folder" >&2; exit 64; }
    world="$2"
    shift
    ;;
  -h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  -*) echo "demo-world: unknown option $1" >&2; exit 64 ;;
  *) build="$1" ;;
  esac
  shift
done
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
case "$world" in /*) ;; *) world="$PWD/$world" ;; esac

daemon="$build/velto-demo-daemon"
tray="$build/velto-tray"
user="$world/user"
marker="$world/.velto-demo-world"
pids="$world/daemons.pids"

say() { echo "demo-world: $*"; }

# Stops the daemons this script started (their ids are in $pids), each by its own id.
stop_daemons() {
  [ -f "$pids" ] || return 0
  local pid
  while read -r pid _; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null &&
      tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q velto-demo-daemon; then
      kill -TERM "$pid" 2>/dev/null || true
    fi
  done <"$pids"
  while read -r pid _; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done <"$pids"
  rm -f "$pids"
}

if [ "$mode" = "stop" ]; then
  stop_daemons
  say "stopped the demo daemons of $world"
  exit 0
fi

for program in "$daemon" "$tray"; do
  [ -x "$program" ] || { echo "demo-world: $program is not built; run scripts/build.sh first" >&2; exit 1; }
done

# Start afresh: stop what an earlier run left, then empty the world (only one this script made).
if [ -e "$world" ]; then
  if [ ! -f "$marker" ] && [ -n "$(ls -A "$world" 2>/dev/null)" ]; then
    echo "demo-world: $world holds other things; choose another folder with --world" >&2
    exit 1
  fi
  stop_daemons
  rm -rf "$world"
fi
mkdir -p "$user" "$world/logs" "$world/Photos" "$world/Work" "$world/Shared" "$world/Old"
touch "$marker"
export VELTO_USER_DIR="$user"
# A failure on the way stops what was started.
trap stop_daemons EXIT

# Starts a demo daemon on $world/NAME with the options given and waits until it listens.
start() {
  local name="$1"
  shift
  local folder="$world/$name"
  mkdir -p "$folder"
  "$daemon" "$folder" --user-dir "$user" --round-seconds 1.5 --settle-seconds 0.5 "$@" \
    >>"$world/logs/$name.log" 2>&1 &
  local pid=$!
  echo "$pid $name" >>"$pids"
  for _ in $(seq 100); do
    if [ -f "$folder/.velto/root-id" ] && [ -S "$user/$(tr -d '[:space:]' <"$folder/.velto/root-id" | cut -c1-16).sock" ]; then
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "demo-world: the daemon for $name did not start:" >&2
  cat "$world/logs/$name.log" >&2
  stop_daemons
  exit 1
}

# Waits (at most 15 s) until the probe reports the root at $world/NAME as synced.
wait_synced() {
  local block
  for _ in $(seq 75); do
    block="$("$tray" --probe 2>/dev/null | awk -v root="$world/$1" 'BEGIN { RS = "" } index($0, root "\n") == 1' || true)"
    if printf '%s\n' "$block" | grep -q '^  synced: '; then
      return 0
    fi
    sleep 0.2
  done
}

today="$(date +%F)"

# Photos: synced, then changed while watched.
mkdir -p "$world/Photos/albums/2024"
echo "sand and sea" >"$world/Photos/beach.jpg"
echo "red sky" >"$world/Photos/sunset.jpg"
echo "pictures from the summer" >"$world/Photos/notes.txt"
echo "an old picture" >"$world/Photos/albums/2024/harbour.jpg"
start Photos --server "https://photos.demo.velto.example" --device-name "desk"
wait_synced Photos
echo "the boat at noon" >>"$world/Photos/notes.txt"
echo "a new one" >"$world/Photos/lighthouse.jpg"
mv "$world/Photos/sunset.jpg" "$world/Photos/sunset-2024.jpg"
rm "$world/Photos/albums/2024/harbour.jpg"
echo "sand, sea and a dog" >"$world/Photos/beach (conflict from laptop $today).jpg"
sleep 1
wait_synced Photos

# Work: paused by the person; a change made meanwhile waits.
echo "draft" >"$world/Work/plan.md"
start Work --server "https://work.demo.velto.example" --paused
echo "second draft" >>"$world/Work/plan.md"

# Shared: the server cannot be reached, and entries are skipped or refused.
mkdir -p "$world/Shared/a" "$world/Shared/b" "$world/Shared/c"
echo "shared notes" >"$world/Shared/readme.txt"
mkfifo "$world/Shared/build.pipe"
start Shared --server "https://shared.demo.velto.example" \
  --feed-down "connection refused (os error 111)" \
  --skip "Thumbs.db: file keeps changing" \
  --not-applied "aux.txt: this filesystem cannot hold this name" --not-applied-count 3 \
  --max-watches 3
sleep 1

# Old: listed once by its daemon, which has stopped since.
echo "kept" >"$world/Old/archive.txt"
start Old --server "https://old.demo.velto.example"
old_pid="$(awk '$2 == "Old" { print $1 }' "$pids")"
kill -TERM "$old_pid"
wait "$old_pid" 2>/dev/null || true
grep -v ' Old$' "$pids" >"$pids.new" || true
mv "$pids.new" "$pids"

echo
say "VELTO_USER_DIR=$user $tray --probe --conflicts says:"
echo
"$tray" --probe --conflicts || say "the probe ended with status $?"
echo

trap - EXIT
if [ "$mode" = "once" ]; then
  stop_daemons
  say "stopped the demo daemons; the world stays in $world (delete it when done)"
  exit 0
fi

say "started demo daemons (logs in $world/logs):"
while read -r pid name; do
  say "  $name: process $pid, folder $world/$name"
done <"$pids"
say "Old is listed but its daemon is stopped on purpose."
say "look again:  VELTO_USER_DIR=$user $tray --probe --conflicts"
say "change files in $world/Photos and see them in the report"

if [ "$mode" = "background" ]; then
  say "stop them:   $0 --stop --world $world"
  exit 0
fi

say "press Ctrl-C to stop them"
trap 'echo; stop_daemons; say "stopped the demo daemons; the world stays in $world"; exit 0' INT TERM
while read -r pid _; do
  while kill -0 "$pid" 2>/dev/null; do
    sleep 1
  done
done <"$pids"
stop_daemons
say "the demo daemons have stopped; the world stays in $world"
