#!/usr/bin/env bash
# The window's figures, measured on the real programs on a display of their own (Xvfb with trayer):
#   - from the window being asked for to the page's first drawing, the first time (cold) and when
#     opened again (warm): bench_window_open drives the tray's window host with the real helper;
#   - the page's first drawing of the tray's snapshot, from the page's navigation, in the language
#     the tray speaks (LANGUAGE=de bench/window_figures.sh for German);
#   - the `snapshot` round trip page -> helper -> tray -> helper -> page with 20 demo roots holding
#     100 recent changes each: the median of 200 calls timed in the page with performance.now();
#     beside it, the same path with a small answer and the page's own time to read an answer of that
#     size, which tell the tray's, the page's and the bridge's shares apart;
#   - the tray's CPU idle without a window, and while the window is open and its page polls once a
#     second (from /proc/PID/stat, each over --cpu-seconds, default 60);
#   - the tray's memory (VmRSS) idle before any window, and after the window was opened and closed
#     three times, and that no helper is left.
# Every figure is printed on a line of its own; whatever the script started is stopped at the end.
#
# usage: bench/window_figures.sh [BUILD_DIR] [--cpu-seconds N]
#   BUILD_DIR  where velto-tray, velto-tray-window, libvelto-shell.so, velto-demo-daemon and
#              bench/bench_window_open were built (-DVELTO_BUILD_BENCH=ON; default: build)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
driver="$repo/tests/page/window_e2e.mjs"

if [ "${1:-}" = "--inside" ]; then
  build="$2"
  cpu_seconds="$3"
  # The scratch folder and its cleanup, wait_for, the demo daemons and the tray's start are the
  # window tests' own.
  source "$repo/tests/gui/window_session.sh"
  rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$tray/status"; }
  cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$tray/stat"; }
  helper_pid() { pgrep -P "$tray" -f '/velto-tray-window --link-fd' || true; }
  has_helper() { [[ -n "$(helper_pid)" ]]; }
  no_helper() { [[ -z "$(helper_pid)" ]]; }
  drive() { node "$driver" "$@"; }
  show_menu() {
    local icon geometry x y
    icon=$(xwininfo -root -tree | awk '/"panel" "trayer"/ { in_panel = 1; next } in_panel && /velto-tray/ { print; exit }')
    geometry=$(grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+' <<<"$icon" | awk '{ print $2 }')
    x=$(cut -d+ -f2 <<<"$geometry")
    y=$(cut -d+ -f3 <<<"$geometry")
    xdotool mousemove $((x + 8)) $((y + 8)) click 1
    sleep 0.5
  }
  # The menu's first item, Settings…, opens the window.
  open_from_menu() {
    show_menu
    xdotool key Down Return
    wait_for has_helper
  }
  # Prints LABEL: the tray's CPU time over SECONDS as a share of one core.
  cpu_share() {
    local before after
    before=$(cpu_ticks)
    sleep "$2"
    after=$(cpu_ticks)
    awk -v label="$1" -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$2" 'BEGIN {
      printf "%s: %.3f %% of a core over %d s\n", label, 100 * ticks / hz / s, s }'
  }
  close_window() {
    drive close "$port"
    wait_for no_helper
  }

  export VELTO_USER_DIR="$work/user"
  roots=()
  for index in $(seq 20); do roots+=("root$index"); done
  start_daemons bench-desk "${roots[@]}"
  # 100 changes in each root make its recent activity.
  for index in $(seq 20); do
    for file in $(seq 100); do
      echo "$file" >"$work/root$index/change-$file.txt"
    done
  done
  sleep 5

  start_tray
  wait_for bash -c "xwininfo -root -tree | grep -q velto-tray" || { echo "the tray's icon did not dock" >&2; exit 1; }
  # The menu once shown and closed, so the idle figure holds what drawing the menu keeps (fonts,
  # glyphs) and the difference below is the window's alone.
  show_menu
  xdotool key Escape
  sleep 5
  idle=$(rss_kib)
  echo "tray VmRSS idle, no window yet (its menu shown once): $idle KiB"
  cpu_share "tray CPU idle, no window" "$cpu_seconds"

  open_from_menu
  sleep 2
  # The page marks its first drawing of the tray's snapshot; the language is the tray's (LANGUAGE=de…).
  drive eval "$port" "(async () => {
    for (let i = 0; i < 300 && performance.getEntriesByName('first-drawing').length === 0; ++i) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const [mark] = performance.getEntriesByName('first-drawing');
    return 'first drawing of the snapshot (' + document.documentElement.lang + '): ' +
      (mark ? mark.startTime.toFixed(0) + ' ms after the page began loading' : 'not marked');
  })()" | tr -d '"'
  drive eval "$port" "(async () => {
    const times = [];
    let snapshot;
    for (let i = 0; i < 200; ++i) {
      const start = performance.now();
      snapshot = await velto.invoke('snapshot', {});
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    const recent = snapshot.roots.map((root) => root.recent.length);
    return 'snapshot round trip: median ' + times[100].toFixed(2) + ' ms, 90th percentile ' +
      times[180].toFixed(2) + ' ms, of 200 calls; ' + snapshot.roots.length + ' roots, recent entries ' +
      Math.min(...recent) + '-' + Math.max(...recent) + ' a root, ' + JSON.stringify(snapshot).length + ' bytes';
  })()" | tr -d '"'
  # Where the round trip's time goes: the same path with a small answer (a command the tray refuses),
  # and the page's own share, reading an answer line of the snapshot's size twice as the bridge does.
  drive eval "$port" "(async () => {
    const times = [];
    for (let i = 0; i < 200; ++i) {
      const start = performance.now();
      await velto.invoke('no_such_command', {}).catch(() => null);
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    const snapshot = await velto.invoke('snapshot', {});
    const line = JSON.stringify({ answer: 1, result: snapshot });
    const message = JSON.stringify({ type: 1, object: 'velto', signal: 5, args: [line] });
    const parses = [];
    for (let i = 0; i < 50; ++i) {
      const start = performance.now();
      JSON.parse(JSON.parse(message).args[0]);
      parses.push(performance.now() - start);
    }
    parses.sort((a, b) => a - b);
    return 'round trip with a small answer: median ' + times[100].toFixed(2) + ' ms; the page reading a snapshot answer (two JSON.parse): median ' + parses[25].toFixed(2) + ' ms';
  })()" | tr -d '"'

  cpu_share "tray CPU with the window open (page polling once a second)" "$cpu_seconds"
  echo "tray VmRSS with the window open: $(rss_kib) KiB"
  close_window
  for _ in 1 2; do
    open_from_menu
    sleep 2
    close_window
  done
  sleep 3
  after_rss=$(rss_kib)
  echo "tray VmRSS after the window was opened and closed three times: $after_rss KiB ($(((after_rss - idle))) KiB from idle)"
  if no_helper; then echo "window helper left running: none"; else echo "window helper left running: $(helper_pid)"; fi
  exit 0
fi

build="${1:-build}"
cpu_seconds=60
if [ "${2:-}" = "--cpu-seconds" ]; then
  cpu_seconds="$3"
fi
build="$(cd "$build" && pwd)"
"$repo/scripts/xvfb-tray.sh" "$build/bench/bench_window_open" "$build/velto-tray-window" 6 2>/dev/null
"$repo/scripts/xvfb-tray.sh" "$0" --inside "$build" "$cpu_seconds" 2>/dev/null
