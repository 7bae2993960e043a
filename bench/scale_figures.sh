#!/usr/bin/env bash
# The tray when daemons stop and at a thousand roots, on a display of its own (Xvfb, trayer, a
# private D-Bus session) with a fresh user directory for each case:
#   stopped   20 demo roots, then 5 of their daemons stopped (3 by SIGTERM, which removes the socket,
#             2 by SIGKILL, which leaves it): wake-ups and CPU of the idle tray
#   orphans   1,000 roots listed and no daemon running: wake-ups and CPU
#   N roots   20, 200 and 1,000 answering roots (bench/bench_many_daemons, one process): threads, virtual
#             size, RSS, and the deepest any thread's stack reached (the resident part of the
#             largest stack mapping the hub's threads use)
# Wake-ups are voluntary context switches summed over the tray's threads; CPU is the summed
# schedstat time of its threads. Each case is left to settle first (the first retries of a stopped
# daemon take 15 s).
#
# usage: bench/scale_figures.sh [BUILD_DIR] [--seconds N] [--settle N]
#   BUILD_DIR    where velto-tray, velto-demo-daemon and bench/bench_many_daemons were built (default build)
#   --seconds N  the measuring window of the idle cases (default 60)
#   --settle N   seconds each idle case is left alone first (default 30)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

build="build"
seconds=60
settle=30
inside=no
while [ $# -gt 0 ]; do
  case "$1" in
  --inside) inside=yes ;;
  --seconds | --settle)
    [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -gt 0 ] || {
      echo "scale_figures: $1 takes whole seconds" >&2
      exit 64
    }
    if [ "$1" = "--seconds" ]; then seconds="$2"; else settle="$2"; fi
    shift
    ;;
  -h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  -*) echo "scale_figures: unknown option $1" >&2; exit 64 ;;
  *) build="$1" ;;
  esac
  shift
done
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
if [ "$inside" = no ]; then
  for file in velto-tray libvelto-shell.so velto-demo-daemon bench/bench_many_daemons; do
    [ -e "$build/$file" ] || { echo "scale_figures: $build/$file is not built" >&2; exit 1; }
  done
  exec "$repo/scripts/xvfb-tray.sh" "$0" --inside "$build" --seconds "$seconds" --settle "$settle"
fi

tray="$build/velto-tray"
work="$(mktemp -d)"
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '$1 == "voluntary_ctxt_switches:" { n += $2 } END { printf "%.0f\n", n }'; }
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f\n", n }'; }
status_kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
# The resident KiB of the largest 256 KiB read-write mapping: the deepest a hub thread's stack went.
deepest_stack() {
  python3 - "/proc/$1/smaps" <<'PY'
import re, sys
deepest, size, writable = 0, 0, False
for line in open(sys.argv[1]):
    head = re.match(r"([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(\S*)$", line)
    if head:
        size = int(head.group(2), 16) - int(head.group(1), 16)
        writable = head.group(3) == "rw-p" and head.group(4) == ""
    elif line.startswith("Rss:") and writable and size == 256 * 1024:
        deepest = max(deepest, int(line.split()[1]))
print(deepest)
PY
}

# start_tray USER_DIR: the tray, its pid in $tray_pid.
start_tray() {
  VELTO_USER_DIR="$1" "$tray" >>"$work/tray.log" 2>&1 &
  tray_pid=$!
  pids+=("$tray_pid")
}

# idle_row NAME: wake-ups and CPU of the tray over the window, after the settling time.
idle_row() {
  sleep "$settle"
  local w0 n0 start end window
  w0="$(wakeups "$tray_pid")"
  n0="$(cpu_ns "$tray_pid")"
  start=$EPOCHREALTIME
  sleep "$seconds"
  end=$EPOCHREALTIME
  window="$(awk -v us=$((10#${end/./} - 10#${start/./})) 'BEGIN { print us / 1e6 }')"
  awk -v name="$1" -v w=$(($(wakeups "$tray_pid") - w0)) -v ns=$(($(cpu_ns "$tray_pid") - n0)) -v s="$window" \
    -v threads="$(status_kib "$tray_pid" Threads)" -v rss="$(status_kib "$tray_pid" VmRSS)" 'BEGIN {
      printf "%-34s %10.1f %12.2f %8s %9.1f MiB\n", name, w * 60 / s, ns / 1e6 * 60 / s, threads, rss / 1024
    }' >>"$work/idle"
}

# ---- 20 demo roots, 5 daemons stopped ----
user="$work/stopped"
mkdir -p "$user"
printf '{\n  "roots": []\n}' >"$user/roots.json"
demo=()
for ((index = 1; index <= 20; ++index)); do
  folder="$work/stopped-roots/root-$index"
  mkdir -p "$folder"
  echo "a letter" >"$folder/letter.txt"
  "$build/velto-demo-daemon" "$folder" --user-dir "$user" >>"$work/demo.log" 2>&1 &
  demo+=($!)
  pids+=($!)
  for _ in $(seq 100); do
    [ -f "$folder/.velto/root-id" ] && [ -S "$user/$(head -c 16 "$folder/.velto/root-id").sock" ] && break
    sleep 0.05
  done
done
for _ in $(seq 240); do
  [ "$(VELTO_USER_DIR="$user" "$tray" --probe 2>/dev/null | grep -c '^  synced: ')" -ge 20 ] && break
  sleep 0.5
done
start_tray "$user"
sleep 5
kill -TERM "${demo[0]}" "${demo[1]}" "${demo[2]}"
kill -KILL "${demo[3]}" "${demo[4]}"
wait "${demo[3]}" "${demo[4]}" 2>/dev/null || true
idle_row "20 roots, 5 daemons stopped"
stop_all

# ---- 1,000 roots, no daemon ----
user="$work/orphans"
mkdir -p "$user"
python3 - "$user" <<'PY'
import json, sys
user = sys.argv[1]
roots = [{"path": f"{user}/roots/orphan-{i:05d}", "root_id": f"orphan-{i:05d}", "server": "https://velto.example",
          "added": 1700000000} for i in range(1, 1001)]
open(f"{user}/roots.json", "w").write(json.dumps({"roots": roots}))
PY
start_tray "$user"
idle_row "1000 roots, no daemon"
orphan_threads="$(status_kib "$tray_pid" Threads)"
stop_all

# ---- 20, 200 and 1,000 answering roots ----
printf '%-8s %8s %14s %10s %14s\n' "roots" "threads" "virtual size" "RSS" "deepest stack" >"$work/scale"
for count in 20 200 1000; do
  user="$work/answering-$count"
  "$build/bench/bench_many_daemons" "$user" "$count" "$work/held-$count" >"$work/many-$count.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do grep -q ready "$work/many-$count.log" && break; sleep 0.05; done
  start_tray "$user"
  # The daemons count the subscriptions they hold: every root's, once the tray follows them all.
  for _ in $(seq 300); do
    [ "$(cat "$work/held-$count" 2>/dev/null || echo 0)" -ge "$count" ] && break
    sleep 0.1
  done
  sleep 5
  awk -v n="$count" -v threads="$(status_kib "$tray_pid" Threads)" -v vsz="$(status_kib "$tray_pid" VmSize)" \
    -v rss="$(status_kib "$tray_pid" VmRSS)" -v deep="$(deepest_stack "$tray_pid")" 'BEGIN {
      printf "%-8s %8s %10.1f MiB %6.1f MiB %10s KiB\n", n, threads, vsz / 1024, rss / 1024, deep
    }' >>"$work/scale"
  stop_all
done

echo
printf '%-34s %10s %12s %8s %13s\n' "idle tray" "wakes/min" "CPU ms/min" "threads" "RSS"
cat "$work/idle"
echo "(budgets: 5 of 20 stopped at most 3 wake-ups and 3 ms a minute; 1000 without daemon under 100 ms)"
echo
cat "$work/scale"
echo "(each hub thread has a 256 KiB stack; deepest = resident part of the largest one)"
