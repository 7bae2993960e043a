#!/usr/bin/env bash
# The tray at a thousand roots under a desktop session's limit of 1,024 open files: the real tray on
# a display of its own (Xvfb with trayer, a private D-Bus session), a fresh user directory and 1,010
# answering roots, served by one process (bench_many_daemons) rather than a thousand. It runs twice:
#   - soft and hard limit 1024 (prlimit): raising the soft limit gains nothing, so the descriptors
#     kept back for the window must do the work; not every root can have its connection then, and
#     the honest result is that the window opens and the roots beyond the reserve name the tray's
#     own limit;
#   - soft 1024, hard 4096: the tray raises its limit, every root answers, and the window opens.
# Each run prints: roots answering (subscriptions the daemons hold open, and the roots the window's
# snapshot shows answering), roots told the tray's limit (the snapshot's headlines), the seconds until
# every root answered (or until the count stopped moving for 15 s), whether the window opened (the
# helper process started and its window shows; it is asked for with `velto-tray --open status`),
# the tray's RSS, threads and open descriptors, and the lines of tray.log about the limit.
#
# usage: bench/file_limit_figures.sh [BUILD_DIR] [--roots N]
#   BUILD_DIR  where velto-tray, velto-tray-window, libvelto-shell.so and bench/bench_many_daemons
#              were built (default: build)
#   --roots N  how many roots (default 1010)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

# ---- inside the display: one run with one limit ----
if [ "${1:-}" = "--inside" ]; then
  build="$2"
  limit="$3"
  roots="$4"
  work="$(mktemp -d /tmp/velto-file-limit-XXXXXX)"
  user="$work/user"
  server=
  tray=
  cleanup() {
    if [[ -n "$tray" ]]; then kill "$tray" 2>/dev/null || true; wait "$tray" 2>/dev/null || true; fi
    if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
    rm -rf "$work"
  }
  trap cleanup EXIT

  "$build/bench/bench_many_daemons" "$user" "$roots" "$work/subscribed" >"$work/server.out" 2>&1 &
  server=$!
  for _ in $(seq 600); do
    grep -q ready "$work/server.out" 2>/dev/null && break
    sleep 0.1
  done
  grep -q ready "$work/server.out" || { echo "the daemons did not start:"; cat "$work/server.out"; exit 1; }

  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  start=$EPOCHREALTIME
  VELTO_USER_DIR="$user" QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$port" \
    prlimit --nofile="$limit" -- "$build/velto-tray" >>"$work/tray.out" 2>&1 &
  tray=$!
  subscribed() { cat "$work/subscribed" 2>/dev/null || echo 0; }
  # Until every root answers, or the count has not moved for 15 s (at most 5 minutes).
  all_at=""
  last=-1
  still_since=$EPOCHREALTIME
  for _ in $(seq 3000); do
    now="$(subscribed)"
    if ((now >= roots)); then
      all_at=$EPOCHREALTIME
      break
    fi
    if ((now != last)); then
      last=$now
      still_since=$EPOCHREALTIME
    elif awk -v a="$still_since" -v b="$EPOCHREALTIME" 'BEGIN { exit !(b - a > 15) }'; then
      break
    fi
    kill -0 "$tray" 2>/dev/null || break
    sleep 0.1
  done
  settled=$EPOCHREALTIME

  # The window, asked for as a person starting the program again would.
  VELTO_USER_DIR="$user" "$build/velto-tray" --open status >>"$work/open.out" 2>&1 || true
  helper=""
  shown=no
  for _ in $(seq 900); do
    helper="$(pgrep -P "$tray" -f 'velto-tray-window' | head -1 || true)"
    if [[ -n "$helper" ]] && xdotool search --onlyvisible --pid "$helper" >/dev/null 2>&1; then
      shown=yes
      break
    fi
    kill -0 "$tray" 2>/dev/null || break
    sleep 0.1
  done
  # What the tray shows for its roots, as the window's page has it: the snapshot through the bridge.
  counts="(no window to ask)"
  if [[ "$shown" == yes ]]; then
    for _ in $(seq 30); do
      counts="$(node "$repo/tests/page/window_e2e.mjs" eval "$port" "(async () => {
        const snapshot = await velto.invoke('snapshot', {});
        const limit = snapshot.roots.filter((root) => root.headline.includes('the tray has no open files'));
        return snapshot.roots.filter((root) => root.up).length + ' ' + limit.length + ' ' +
          snapshot.roots.length + ' ' + (limit[0] ? limit[0].headline : '-');
      })()" 2>"$work/drive.err" | tr -d '"')" && break
      sleep 1
    done
  fi
  answering_after_window="$(subscribed)"

  field() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$tray/status" 2>/dev/null; }
  rss="$(field VmRSS)"
  threads="$(field Threads)"
  fds="$(ls "/proc/$tray/fd" 2>/dev/null | wc -l)"
  seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

  read -r window_up window_limit window_roots window_headline <<<"$counts" || true
  echo "limit (soft:hard) $limit, $roots roots"
  echo "  roots answering (subscriptions the daemons hold): $(subscribed) of $roots"
  echo "  roots answering (the window's snapshot):          ${window_up:-?} of ${window_roots:-?}"
  echo "  roots told the tray's limit (the window's snapshot): ${window_limit:-?}"
  echo "  their headline:                                   ${window_headline:-(none)}"
  if [[ -n "$all_at" ]]; then
    echo "  seconds to all answering:                         $(seconds "$start" "$all_at")"
  else
    echo "  seconds to all answering:                         never (the count stopped at $last, $(seconds "$start" "$settled") s after the start)"
  fi
  echo "  window opened:                                    $shown (helper ${helper:-not started})"
  echo "  roots answering with the window open:             $answering_after_window"
  echo "  tray RSS:                                         $((${rss:-0} / 1024)) MiB"
  echo "  tray threads:                                     ${threads:-?}"
  echo "  tray open descriptors:                            $fds"
  echo "  tray.log about the limit and the window:"
  grep -E 'open-file limit|open files|the window|Too many open files' "$user/tray.log" 2>/dev/null |
    sed 's/^/    /' | head -10 || true
  exit 0
fi

build="build"
roots=1010
while [ $# -gt 0 ]; do
  case "$1" in
  --roots)
    [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || { echo "file_limit_figures: --roots takes a number" >&2; exit 64; }
    roots="$2"
    shift
    ;;
  -h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  -*) echo "file_limit_figures: unknown option $1" >&2; exit 64 ;;
  *) build="$1" ;;
  esac
  shift
done
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
for file in "$build/velto-tray" "$build/velto-tray-window" "$build/libvelto-shell.so" "$build/bench/bench_many_daemons"; do
  [ -e "$file" ] || { echo "file_limit_figures: $file is not built" >&2; exit 1; }
done
for tool in prlimit xdotool pgrep python3 node; do
  command -v "$tool" >/dev/null || { echo "file_limit_figures: $tool is missing" >&2; exit 1; }
done

# A fresh HOME, so that nothing of the person running this is read.
home="$(mktemp -d /tmp/velto-file-limit-home-XXXXXX)"
trap 'rm -rf "$home"' EXIT
export HOME="$home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME

for limit in 1024:1024 1024:4096; do
  "$repo/scripts/xvfb-tray.sh" "$0" --inside "$build" "$limit" "$roots" 2> >(grep -v 'Failed to set fd limit' >&2)
  echo
done
