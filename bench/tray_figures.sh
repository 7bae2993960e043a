#!/usr/bin/env bash
# The tray's figures, measured on the real program:
#   - how long `velto-tray --version` and `velto-tray --probe` (no roots) take to start and end, as
#     the median of 100 runs each, and the same with Qt's libraries forced in at start (LD_PRELOAD),
#     which shows what opening the Qt shell only in tray mode saves;
#   - the idle tray on 20 answering demo daemons, on a display of its own with trayer as tray host
#     and no window: its memory (VmRSS, VmHWM), its threads, and its CPU time over a stretch of
#     seconds as ms of CPU a minute (with its threads' wake-ups a minute).
# Every figure is printed on a line of its own; whatever the script started is stopped at the end.
#
# usage: bench/tray_figures.sh [BUILD_DIR] [--cpu-seconds N] [--runs N]
#   BUILD_DIR        where velto-tray, libvelto-shell.so and velto-demo-daemon were built
#                    (default: build; a Release or RelWithDebInfo build gives the fair figures)
#   --cpu-seconds N  how long the idle tray's CPU time is measured (default 300)
#   --runs N         runs of each start-up timing (default 100)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

# Inside the display (started below through scripts/xvfb-tray.sh): run the tray, say its process id,
# say when its icon has docked into trayer, then wait for it to be stopped.
if [ "${1:-}" = "--inside" ]; then
  tray="$2"
  work="$3"
  "$tray" >>"$work/tray.log" 2>&1 &
  tray_pid=$!
  echo "$tray_pid" >"$work/tray.pid"
  docked() {
    local window
    for window in $(xdotool search --classname velto-tray 2>/dev/null); do
      xwininfo -id "$window" 2>/dev/null | grep -q IsViewable && return 0
    done
    return 1
  }
  for _ in $(seq 300); do
    if docked; then
      touch "$work/docked"
      break
    fi
    kill -0 "$tray_pid" 2>/dev/null || break
    sleep 0.1
  done
  status=0
  wait "$tray_pid" || status=$?
  exit "$status"
fi

build="build"
cpu_seconds=300
runs=100
while [ $# -gt 0 ]; do
  case "$1" in
  --cpu-seconds)
    [ $# -ge 2 ] || { echo "tray_figures: --cpu-seconds needs a number" >&2; exit 64; }
    cpu_seconds="$2"
    shift
    ;;
  --runs)
    [ $# -ge 2 ] || { echo "tray_figures: --runs needs a number" >&2; exit 64; }
    runs="$2"
    shift
    ;;
  -h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  -*) echo "tray_figures: unknown option $1" >&2; exit 64 ;;
  *) build="$1" ;;
  esac
  shift
done
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
[[ "$cpu_seconds" =~ ^[0-9]+$ && "$cpu_seconds" -gt 0 ]] || { echo "tray_figures: --cpu-seconds takes whole seconds" >&2; exit 64; }
[[ "$runs" =~ ^[0-9]+$ && "$runs" -gt 0 ]] || { echo "tray_figures: --runs takes a count" >&2; exit 64; }

tray="$build/velto-tray"
daemon="$build/velto-demo-daemon"
for file in "$tray" "$daemon" "$build/libvelto-shell.so"; do
  [ -e "$file" ] || { echo "tray_figures: $file is not built" >&2; exit 1; }
done
for tool in xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "tray_figures: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/velto-figures-XXXXXX)"
daemon_pids=()
display_pid=""
tray_pid=""

# Stops what this script started, each by its own process id, and removes the scratch folder.
clean_up() {
  if [ -z "$tray_pid" ] && [ -s "$work/tray.pid" ]; then
    tray_pid="$(<"$work/tray.pid")"
  fi
  if [ -n "$tray_pid" ]; then
    kill -TERM "$tray_pid" 2>/dev/null || true
  fi
  if [ -n "$display_pid" ]; then
    # The display ends with the tray; it is stopped itself if that takes longer than 10 s.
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
  rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 130' INT TERM

figure() { printf '%-44s %s\n' "$1:" "$2"; }

# ---- start-up times ----

# The median wall-clock time of `runs` runs of the command, in ms with two decimals. Bash's own clock
# ($EPOCHREALTIME) is read around each run, so the figure is the command's fork, exec and run.
median_ms() {
  local times=() start end
  for ((run = 0; run < runs; ++run)); do
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    times+=($(((10#${end/./} - 10#${start/./}))))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f ms\n", m / 1000 }'
}

empty_user="$work/empty-user"
mkdir -p "$empty_user"
printf '{\n  "roots": []\n}' >"$empty_user/roots.json"

multiarch="$(gcc -print-multiarch 2>/dev/null || true)"
qt_dir="/usr/lib/${multiarch:-x86_64-linux-gnu}"
qt_libraries="$qt_dir/libQt6Widgets.so.6:$qt_dir/libQt6Gui.so.6:$qt_dir/libQt6Core.so.6"
for library in ${qt_libraries//:/ }; do
  [ -e "$library" ] || { echo "tray_figures: $library is missing" >&2; exit 1; }
done

with_qt() { LD_PRELOAD="$qt_libraries" "$@"; }

# The floor of these figures: the loop's own cost of starting a program that does nothing.
figure "/bin/true, median of $runs" "$(median_ms /bin/true)"
figure "--version, median of $runs" "$(median_ms "$tray" --version)"
figure "--probe with no roots, median of $runs" "$(VELTO_USER_DIR="$empty_user" median_ms "$tray" --probe)"
figure "--version with Qt preloaded, median of $runs" "$(median_ms with_qt "$tray" --version)"
figure "--probe with Qt preloaded, median of $runs" "$(VELTO_USER_DIR="$empty_user" median_ms with_qt "$tray" --probe)"

# ---- 20 demo daemons ----

user="$work/user"
mkdir -p "$user" "$work/logs"
export VELTO_USER_DIR="$user"
roots=20
for ((index = 1; index <= roots; ++index)); do
  folder="$work/root-$index"
  mkdir -p "$folder/notes"
  echo "a letter" >"$folder/letter.txt"
  echo "a list" >"$folder/notes/list.md"
  head -c 4096 /dev/zero >"$folder/picture.raw"
  "$daemon" "$folder" --user-dir "$user" >>"$work/logs/root-$index.log" 2>&1 &
  daemon_pids+=($!)
  # Listening: its root id is written and its socket is there.
  listening=""
  for _ in $(seq 100); do
    if [ -f "$folder/.velto/root-id" ] &&
      [ -S "$user/$(tr -d '[:space:]' <"$folder/.velto/root-id" | cut -c1-16).sock" ]; then
      listening=yes
      break
    fi
    kill -0 "${daemon_pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$listening" ]; then
    echo "tray_figures: the demo daemon for $folder did not start:" >&2
    cat "$work/logs/root-$index.log" >&2
    exit 1
  fi
done

# Every root synced, so that the daemons are quiet while the tray is measured (at most 60 s).
synced=0
for _ in $(seq 120); do
  synced="$("$tray" --probe 2>/dev/null | grep -c '^  synced: ' || true)"
  [ "$synced" -ge "$roots" ] && break
  sleep 0.5
done
figure "demo daemons answering, synced" "$synced of $roots"

# ---- the idle tray ----

"$repo/scripts/xvfb-tray.sh" "$0" --inside "$tray" "$work" >>"$work/display.log" 2>&1 &
display_pid=$!
for _ in $(seq 300); do
  [ -s "$work/tray.pid" ] && [ -e "$work/docked" ] && break
  kill -0 "$display_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$work/tray.pid" ] && tray_pid="$(<"$work/tray.pid")"
if [ ! -e "$work/docked" ]; then
  echo "tray_figures: the tray's icon did not dock:" >&2
  cat "$work/display.log" "$work/tray.log" >&2 2>/dev/null || true
  exit 1
fi
settle=10
sleep "$settle"
kill -0 "$tray_pid" 2>/dev/null || { echo "tray_figures: the tray ended:" >&2; cat "$work/tray.log" >&2; exit 1; }

status_field() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$tray_pid/status"; }
# utime + stime in clock ticks; the fields after the command name, which may hold spaces.
cpu_ticks() {
  local stat
  stat="$(<"/proc/$tray_pid/stat")"
  awk '{ print $12 + $13 }' <<<"${stat##*) }"
}
# Context switches the tray's threads gave up the CPU for (sleeps and waits): its wake-ups.
wakeups() {
  cat /proc/"$tray_pid"/task/*/status 2>/dev/null | awk '$1 == "voluntary_ctxt_switches:" { n += $2 } END { print n + 0 }'
}
kib_to_mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }

figure "tray with $roots roots, VmRSS after ${settle} s docked" "$(kib_to_mib "$(status_field VmRSS)")"
figure "tray VmHWM (peak RSS)" "$(kib_to_mib "$(status_field VmHWM)")"
figure "tray threads" "$(status_field Threads)"

ticks_per_second="$(getconf CLK_TCK)"
ticks_before="$(cpu_ticks)"
wakeups_before="$(wakeups)"
start=$EPOCHREALTIME
sleep "$cpu_seconds"
end=$EPOCHREALTIME
kill -0 "$tray_pid" 2>/dev/null || { echo "tray_figures: the tray ended:" >&2; cat "$work/tray.log" >&2; exit 1; }
ticks_after="$(cpu_ticks)"
wakeups_after="$(wakeups)"
awk -v ticks=$((ticks_after - ticks_before)) -v hz="$ticks_per_second" -v wakes=$((wakeups_after - wakeups_before)) \
  -v us=$((10#${end/./} - 10#${start/./})) 'BEGIN {
    seconds = us / 1e6; cpu_ms = ticks * 1000 / hz
    printf "%-44s %.0f ms over %.1f s\n", "tray CPU time idle (utime+stime):", cpu_ms, seconds
    printf "%-44s %.1f ms a minute (%.4f %% of one core)\n", "tray CPU a minute idle:", cpu_ms * 60 / seconds, 100 * cpu_ms / 1000 / seconds
    printf "%-44s %.0f a minute\n", "tray threads wake-ups idle:", wakes * 60 / seconds
  }'
figure "tray VmRSS at the end" "$(kib_to_mib "$(status_field VmRSS)")"
