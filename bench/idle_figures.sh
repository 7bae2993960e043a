#!/usr/bin/env bash
# The idle tray beside its peers, in one run on one display of its own (Xvfb, trayer as tray host,
# a private D-Bus session) and a fresh HOME:
#   - velto-tray on 20 answering demo roots, and a second one on 200;
#   - an empty Qt 6 tray (a QSystemTrayIcon and nothing else) that this script compiles;
#   - the peers from Debian's syncthingtray and nextcloud-desktop packages (installed with apt-get
#     when missing), started without any configuration: whatever idle state they reach is measured.
# For each, over the same window: wake-ups (voluntary context switches summed over its threads),
# CPU time (utime+stime from /proc/PID/stat in clock ticks, and the exact nanoseconds of
# /proc/PID/task/*/schedstat), RSS at the start and end of the window and threads. Then the tray's
# own figures: start to docked icon and to the icon of the roots' real state with 20 roots, the menu
# model and the window snapshot for 200 roots (bench_tray, bench_window_snapshot) and a daemon's push
# reaching the menu (bench_tray_refresh). One table at the end.
#
# usage: bench/idle_figures.sh [BUILD_DIR] [--seconds N] [--settle N]
#   BUILD_DIR      where velto-tray, libvelto-shell.so, velto-demo-daemon and the benchmarks were
#                  built (default: build; configure with -DVELTO_BUILD_BENCH=ON)
#   --seconds N    the measuring window (default 60; 600 for the full budget)
#   --settle N     seconds every program is left alone before the window (default 20)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

# ---- inside the display (started below through scripts/xvfb-tray.sh) ----
# Starts every program, times the 20-root tray's start, writes each process id to $work/pids as
# "name pid", then waits until $work/stop appears.
if [ "${1:-}" = "--inside" ]; then
  work="$2"
  tray="$3"
  window_of() {
    local window
    for window in $(xdotool search --classname "$1" 2>/dev/null); do
      xwininfo -id "$window" 2>/dev/null | grep -q IsViewable && {
        echo "$window"
        return 0
      }
    done
    return 1
  }
  picture() { import -silent -window "$1" rgb:- 2>/dev/null | md5sum | cut -c1-32; }

  # The 20-root tray first, alone, so that its start is timed on a quiet machine.
  start=$EPOCHREALTIME
  VELTO_USER_DIR="$work/user-20" "$tray" >>"$work/tray-20.log" 2>&1 &
  echo "velto-tray-20 $!" >>"$work/pids"
  window=""
  for _ in $(seq 3000); do
    window="$(window_of velto-tray)" && break
    sleep 0.002
  done
  docked=$EPOCHREALTIME
  # The icon is drawn "not running" until the roots' states arrive; then it turns to "synced".
  first="$(picture "$window")"
  real=""
  for _ in $(seq 300); do
    now="$(picture "$window")"
    if [ "$now" != "$first" ]; then
      real=$EPOCHREALTIME
      break
    fi
  done
  # A tray whose first picture already showed the real state: the dock time bounds it.
  [ -n "$real" ] || real="$docked (first picture)"
  echo "$start $docked $real" >"$work/start-times"

  VELTO_USER_DIR="$work/user-200" "$tray" >>"$work/tray-200.log" 2>&1 &
  echo "velto-tray-200 $!" >>"$work/pids"
  "$work/empty-tray" >>"$work/empty-tray.log" 2>&1 &
  echo "empty-qt6-tray $!" >>"$work/pids"
  syncthingtray >>"$work/syncthingtray.log" 2>&1 &
  echo "syncthingtray $!" >>"$work/pids"
  nextcloud --background >>"$work/nextcloud.log" 2>&1 &
  echo "nextcloud $!" >>"$work/pids"
  touch "$work/started"
  while [ ! -e "$work/stop" ]; do
    sleep 1
  done
  while read -r _ pid; do
    kill -TERM "$pid" 2>/dev/null || true
  done <"$work/pids"
  sleep 1
  while read -r _ pid; do
    kill -KILL "$pid" 2>/dev/null || true
  done <"$work/pids"
  exit 0
fi

build="build"
seconds=60
settle=20
while [ $# -gt 0 ]; do
  case "$1" in
  --seconds | --settle)
    [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -gt 0 ] || {
      echo "idle_figures: $1 takes whole seconds" >&2
      exit 64
    }
    if [ "$1" = "--seconds" ]; then seconds="$2"; else settle="$2"; fi
    shift
    ;;
  -h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  -*) echo "idle_figures: unknown option $1" >&2; exit 64 ;;
  *) build="$1" ;;
  esac
  shift
done
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

tray="$build/velto-tray"
daemon="$build/velto-demo-daemon"
for file in "$tray" "$daemon" "$build/libvelto-shell.so" "$build/bench/bench_tray" \
  "$build/bench/bench_window_snapshot" "$build/bench/bench_tray_refresh"; do
  [ -e "$file" ] || { echo "idle_figures: $file is not built" >&2; exit 1; }
done
for tool in xdotool xwininfo import g++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "idle_figures: $tool is missing" >&2; exit 1; }
done
missing=()
command -v syncthingtray >/dev/null || missing+=(syncthingtray)
command -v nextcloud >/dev/null || missing+=(nextcloud-desktop)
if [ ${#missing[@]} -gt 0 ]; then
  echo "idle_figures: installing ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi

work="$(mktemp -d /tmp/velto-idle-XXXXXX)"
daemon_pids=()
display_pid=""
# Ends every program measured; the benchmarks run after it, on a machine with nothing else running.
stop_world() {
  touch "$work/stop"
  if [ -n "$display_pid" ]; then
    for _ in $(seq 100); do
      kill -0 "$display_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -TERM "$display_pid" 2>/dev/null || true
    wait "$display_pid" 2>/dev/null || true
  fi
  local pid
  for pid in "${daemon_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${daemon_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  display_pid=""
  daemon_pids=()
}
clean_up() {
  stop_world
  rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 130' INT TERM

# A fresh HOME: no program finds a configuration of the person running this.
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME

# ---- the empty Qt 6 tray ----
cat >"$work/empty-tray.cpp" <<'EOF'
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  QPixmap pixmap(22, 22);
  pixmap.fill(Qt::darkGreen);
  QSystemTrayIcon icon{QIcon(pixmap)};
  QMenu menu;
  menu.addAction("Quit", &app, &QApplication::quit);
  icon.setContextMenu(&menu);
  icon.setToolTip("empty");
  icon.show();
  return app.exec();
}
EOF
# shellcheck disable=SC2046
g++ -std=c++17 -O2 -fPIC "$work/empty-tray.cpp" -o "$work/empty-tray" $(pkg-config --cflags --libs Qt6Widgets)

# ---- the demo roots ----
# make_roots USER_DIR COUNT: one demo daemon per root, each listening before the next starts.
make_roots() {
  local user="$1" count="$2" index folder
  mkdir -p "$user" "$work/logs"
  printf '{\n  "roots": []\n}' >"$user/roots.json"
  for ((index = 1; index <= count; ++index)); do
    folder="$user-roots/root-$index"
    mkdir -p "$folder/notes"
    echo "a letter" >"$folder/letter.txt"
    echo "a list" >"$folder/notes/list.md"
    "$daemon" "$folder" --user-dir "$user" >>"$work/logs/$(basename "$user")-$index.log" 2>&1 &
    daemon_pids+=($!)
    for _ in $(seq 100); do
      if [ -f "$folder/.velto/root-id" ] &&
        [ -S "$user/$(tr -d '[:space:]' <"$folder/.velto/root-id" | cut -c1-16).sock" ]; then
        break
      fi
      sleep 0.05
    done
  done
  # Every root synced, so that the daemons are quiet while the trays are measured.
  local synced=0
  for _ in $(seq 240); do
    synced="$(VELTO_USER_DIR="$user" "$tray" --probe 2>/dev/null | grep -c '^  synced: ' || true)"
    [ "$synced" -ge "$count" ] && break
    sleep 0.5
  done
  echo "idle_figures: $synced of $count demo roots answer, synced" >&2
}
make_roots "$work/user-20" 20
make_roots "$work/user-200" 200

# ---- every program on one display ----
"$repo/scripts/xvfb-tray.sh" "$0" --inside "$work" "$tray" >>"$work/display.log" 2>&1 &
display_pid=$!
for _ in $(seq 600); do
  [ -e "$work/started" ] && break
  kill -0 "$display_pid" 2>/dev/null || break
  sleep 0.1
done
[ -e "$work/started" ] || {
  echo "idle_figures: the display did not start its programs:" >&2
  cat "$work/display.log" >&2
  exit 1
}
sleep "$settle"

# Sums over a process's threads; empty when the process has ended.
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '$1 == "voluntary_ctxt_switches:" { n += $2 } END { if (NR) printf "%.0f\n", n }'; }

# Two hundred demo daemons on two cores take minutes to finish their first rounds, and every round
# they report wakes the tray that shows them. Idle means they are done: wait (at most 10 minutes)
# until the 200-root tray has gone 10 s with at most one wake-up.
tray_200="$(awk '$1 == "velto-tray-200" { print $2 }' "$work/pids")"
quiet_after=0
while ((quiet_after < 600)); do
  before="$(wakeups "$tray_200")"
  sleep 10
  quiet_after=$((quiet_after + 10))
  after="$(wakeups "$tray_200")"
  [ -n "$before" ] && [ -n "$after" ] && ((after - before <= 1)) && break
done
echo "idle_figures: the 200 roots' daemons were quiet ${quiet_after} s after the settling time" >&2
cpu_ticks() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
  awk '{ print $12 + $13 }' <<<"${stat##*) }"
}
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { if (NR) printf "%.0f\n", n }'; }
status_field() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status" 2>/dev/null; }

declare -A w0 t0 n0 r0
while read -r name pid; do
  w0[$name]="$(wakeups "$pid")"
  t0[$name]="$(cpu_ticks "$pid")"
  n0[$name]="$(cpu_ns "$pid")"
  r0[$name]="$(status_field "$pid" VmRSS)"
done <"$work/pids"
start=$EPOCHREALTIME
sleep "$seconds"
end=$EPOCHREALTIME
window_s="$(awk -v us=$((10#${end/./} - 10#${start/./})) 'BEGIN { printf "%.1f", us / 1e6 }')"
hz="$(getconf CLK_TCK)"

table="$work/table"
printf '%-16s %10s %12s %12s %10s %10s %8s\n' "program" "wakes/min" "CPU ms/min" "(schedstat)" "RSS start" "RSS end" "threads" >"$table"
while read -r name pid; do
  w1="$(wakeups "$pid")"
  if [ -z "$w1" ] || [ -z "${w0[$name]}" ]; then
    printf '%-16s %s\n' "$name" "(not running: see its log)" >>"$table"
    continue
  fi
  awk -v name="$name" -v w=$((w1 - w0[$name])) -v t=$(($(cpu_ticks "$pid") - t0[$name])) \
    -v ns=$(($(cpu_ns "$pid") - n0[$name])) -v hz="$hz" -v s="$window_s" \
    -v r0="${r0[$name]}" -v r1="$(status_field "$pid" VmRSS)" -v threads="$(status_field "$pid" Threads)" 'BEGIN {
      printf "%-16s %10.1f %12.1f %12.2f %7.1f MiB %6.1f MiB %8s\n", name, w * 60 / s, t * 1000 / hz * 60 / s,
        ns / 1e6 * 60 / s, r0 / 1024, r1 / 1024, threads
    }' >>"$table"
done <"$work/pids"

read -r t_start t_docked t_real _ <"$work/start-times"
stop_world
ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f ms", (b - a) * 1000 }'; }

# Google Benchmark's real time of one benchmark, as "N.NN ms".
bench_ms() {
  "$1" --benchmark_filter="^$2\$" --benchmark_format=json 2>/dev/null |
    python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; f={"ns":1e-6,"us":1e-3,"ms":1.0}[b["time_unit"]]; print("%.2f ms" % (b["real_time"]*f))'
}
model_200="$(bench_ms "$build/bench/bench_tray" "build_model_and_entries/200")"
next_200="$(bench_ms "$build/bench/bench_tray" "next_text_change/200")"
snapshot_200="$(bench_ms "$build/bench/bench_window_snapshot" "snapshot_write/200")"
push="$("$build/bench/bench_tray_refresh" --pushes 100 2>/dev/null | grep -m1 'menu' || true)"

echo
echo "idle, over ${window_s} s after $((settle + quiet_after)) s settled (one display, trayer, fresh HOME):"
cat "$table"
echo
printf '%-44s %s\n' "velto-tray 20 roots, start to docked icon:" "$(ms_between "$t_start" "$t_docked") (budget 300 ms)"
printf '%-44s %s\n' "velto-tray 20 roots, start to real state:" "$(ms_between "$t_start" "$t_real") (budget 1000 ms)"
printf '%-44s %s\n' "menu model and entries, 200 busy roots:" "$model_200 (budget 5 ms)"
printf '%-44s %s\n' "next text change, 200 busy roots:" "$next_200"
printf '%-44s %s\n' "window snapshot, 200 busy roots:" "$snapshot_200 (budget 20 ms)"
printf '%-44s %s\n' "daemon push to menu:" "${push:-(see bench_tray_refresh)} (budget median 50 ms)"
