#!/usr/bin/env bash
# The memory of the tray with its window open, and the window's times, on the real programs on a
# display of their own (Xvfb with trayer), with 20 answering demo roots:
#   - each run: `velto-tray --open status` started, and 10 s later every process of its tree (the
#     tray, the window's helper and the web engine's processes) with its proportional set size (PSS,
#     shared pages divided among the processes that map them) split into private memory (anonymous),
#     mapped files (libraries, fonts) and shared memory, and their sum; the largest mappings over
#     the tree; then whether the helper loaded an OpenGL driver. The median of the sums over the runs closes the list.
#   - then, in one more run with the engine's DevTools port open (not counted above, as the port costs
#     memory of its own), bench/window_page_times.mjs: the first drawing, a tab switch and a
#     keystroke in the Recently deleted search over 90,000 entries.
# The helper draws as the tray decides (on the processor where no graphics processor is usable);
# QT_QUICK_BACKEND=rhi in the environment makes it draw through OpenGL as before, for comparison.
#
# usage: bench/window_memory_figures.sh [BUILD_DIR] [--runs N] [--user NAME] [--no-times]
#   BUILD_DIR  where velto-tray, velto-tray-window and velto-demo-daemon were built (default: build)
#   --runs     how many memory runs (default 3; 0 for the times alone)
#   --user     run everything as this ordinary user (as root only; the web engine's sandbox is then
#              on, as for people; the user is made when missing)
#   --no-times leave out the run with the DevTools port
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" = "--inside" ]; then
  build="$2"
  runs="$3"
  times="$4"
  # The scratch folder and its cleanup, wait_for and the demo daemons are the window tests' own.
  source "$repo/tests/gui/window_session.sh"
  stop_tray() {
    if [[ -n "$tray" ]]; then kill "$tray" 2>/dev/null || true; wait "$tray" 2>/dev/null || true; fi
    tray=
  }
  helper_pid() { pgrep -P "$tray" -f '/velto-tray-window --link-fd' || true; }
  has_helper() { [[ -n "$(helper_pid)" ]]; }
  # The tray and every process below it.
  tree() {
    local pid="$1" child
    echo "$pid"
    for child in $(pgrep -P "$pid" || true); do tree "$child"; done
  }
  kind() {
    local command
    command=$(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null || true)
    case "$command" in
      *--type=zygote*) echo "zygote" ;;
      *--type=renderer*) echo "renderer" ;;
      *--type=gpu-process*) echo "GPU process" ;;
      *--type=utility*) echo "utility" ;;
      *velto-tray-window*) echo "window helper" ;;
      *velto-tray*) echo "tray" ;;
      *) echo "${command%% *}" ;;
    esac
  }
  start_tray() {
    "$@" "$build/velto-tray" --open status 2>>"$work/tray.err" &
    tray=$!
    wait_for has_helper || { echo "the window's helper did not start" >&2; cat "$work/tray.err" >&2; exit 1; }
  }

  roots=()
  for index in $(seq 20); do
    mkdir -p "$work/root$index"
    for file in $(seq 20); do echo "$file" >"$work/root$index/file-$file.txt"; done
    roots+=("root$index")
  done
  export VELTO_USER_DIR="$work/user"
  start_daemons bench-desk "${roots[@]}"

  echo "as $(id -un), Qt $(qtpaths6 --qt-version 2>/dev/null || echo '?'), QT_QUICK_BACKEND=${QT_QUICK_BACKEND:-unset, the tray chooses}"
  sums=()
  for run in $(seq "$runs"); do
    start_tray env
    sleep 10
    echo "run $run, 10 s after opening (PSS in MiB: all = private + files + shared memory):"
    total=0
    for pid in $(tree "$tray"); do
      [ -r "/proc/$pid/smaps_rollup" ] || continue
      pss=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup")
      total=$((total + pss))
      awk -v kind="$(kind "$pid")" -v pid="$pid" '/^Pss:/ { p = $2 } /^Pss_Anon:/ { a = $2 }
        /^Pss_File:/ { f = $2 } /^Pss_Shmem:/ { s = $2 }
        END { printf "  %-14s %7s  all %6.1f = %6.1f + %6.1f + %5.1f\n", kind, pid, p / 1024, a / 1024, f / 1024, s / 1024 }' \
        "/proc/$pid/smaps_rollup"
    done
    # Where the tree's memory goes, by what is mapped (a file, [heap], [anon] for anonymous mappings,
    # [stack], …), summed over the tree: the eight largest.
    echo "  the largest mappings over the tree (PSS in MiB):"
    for pid in $(tree "$tray"); do cat "/proc/$pid/smaps" 2>/dev/null || true; done | awk '
      /^[0-9a-f]+-[0-9a-f]+ / { name = NF >= 6 ? $6 : "[anon]"; next }
      /^Pss:/ { pss[name] += $2 }
      END { for (name in pss) printf "%d %s\n", pss[name], name }' | sort -rn | head -8 |
      awk '{ printf "    %6.1f  %s\n", $1 / 1024, $2 }'
    # The drivers, not the small dispatch libraries (libGLX, libEGL) that Qt's own libraries link.
    gl=$(grep -oE '/[^ ]*(_dri\.so|libgallium|libGLX_mesa|libEGL_mesa|libvulkan)[^ ]*' "/proc/$(helper_pid)/maps" \
      2>/dev/null | sort -u | xargs -r -n1 basename | tr '\n' ' ' || true)
    awk -v kib="$total" -v gl="${gl:-none loaded}" 'BEGIN { printf "  the whole tree: %.1f MiB PSS; OpenGL drivers in the helper: %s\n", kib / 1024, gl }'
    sums+=("$total")
    stop_tray
    sleep 1
  done
  if ((runs > 0)); then
    median=$(printf '%s\n' "${sums[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    awk -v kib="$median" -v runs="$runs" 'BEGIN { printf "whole tree with the window open: median %.1f MiB PSS of %d runs\n", kib / 1024, runs }'
  fi

  if [ "$times" = yes ]; then
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    start_tray env QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$port"
    node "$repo/bench/window_page_times.mjs" "$port"
    stop_tray
  fi
  exit 0
fi

build=build
runs=3
user=
times=yes
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --user) user="$2"; shift 2 ;;
    --no-times) times=no; shift ;;
    -*) echo "usage: bench/window_memory_figures.sh [BUILD_DIR] [--runs N] [--user NAME] [--no-times]" >&2; exit 64 ;;
    *) build="$1"; shift ;;
  esac
done
build="$(cd "$build" && pwd)"
if [ -z "$user" ]; then
  exec "$repo/scripts/xvfb-tray.sh" "$0" --inside "$build" "$runs" "$times"
fi
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
exec runuser -u "$user" -- env -i HOME="$home" PATH="$PATH" LANG="${LANG:-C.UTF-8}" ${QT_QUICK_BACKEND:+QT_QUICK_BACKEND="$QT_QUICK_BACKEND"} \
  "$repo/scripts/xvfb-tray.sh" "$0" --inside "$build" "$runs" "$times"
