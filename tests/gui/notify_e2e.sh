#!/usr/bin/env bash
# The desktop notifications end to end, on the private session bus scripts/xvfb-tray.sh gives: first
# with no notification service (one line in the log, the tray carries on), then with a stand-in
# service (tests/gui/notify_server.py) that records each notification. A root in error and an update
# waiting at start are not told of; the root's daemon stopping gives one "is not syncing"; started
# again in error, one "needs attention" with its headline, escaped as the service reads markup;
# choosing that notification opens the window at Problems. A new update that comes to wait is told at
# once.
# usage: tests/gui/notify_e2e.sh BUILD_DIR   (on a display with a tray host: scripts/xvfb-tray.sh)
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
driver="$here/../page/window_e2e.mjs"
source "$here/window_session.sh"
server=
stop_server() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
}
trap 'stop_server; cleanup' EXIT
export VELTO_USER_DIR="$work/user"
record="$work/notifications.jsonl"
log="$work/user/tray.log"
stop_tray() { kill "$tray"; wait "$tray" 2>/dev/null || true; tray=; }
told() { grep -c "$1" "$record" 2>/dev/null || true; }
has_helper() { [[ -n "$(pgrep -P "$tray" -f '/velto-tray-window --link-fd' || true)" ]]; }

# The daemon of alpha answers and syncs; beta's reports an error from the start.
mkdir -p "$work/beta" "$work/user"
"$build/velto-demo-daemon" "$work/beta" --user-dir "$work/user" --round-seconds 0.2 --settle-seconds 0.1 \
  --state error --detail "it was broken before" >"$work/beta.log" 2>&1 &
daemons+=($!)
start_daemons test-desk alpha
alpha=${daemons[-1]}

# No service on the bus: one line, and the tray runs on.
start_tray
wait_for grep -q "no desktop notification service" "$log" || fail "no line tells that no service answers"
sleep 1
kill -0 "$tray" 2>/dev/null || fail "the tray ended without a notification service"
[[ "$(grep -c "no desktop notification service" "$log")" == 1 ]] || fail "the missing service was logged twice"
stop_tray

ready="$work/server.ready"
/usr/bin/python3 "$here/notify_server.py" "$record" >"$ready" &
server=$!
wait_for grep -q ready "$ready" || fail "the stand-in notification service did not start"
# An update already waits when the tray starts.
printf '{"policy": "notify"}\n' >"$work/user/update-settings.json"
cp "$here/../data/update/state_full.json" "$work/user/update-state.json"
start_tray
# The start-up state (beta in error, the update) is the baseline; give the tray time to see both roots.
sleep 3
[[ ! -s "$record" ]] || fail "something was told at start-up: $(cat "$record")"

kill "$alpha"
wait "$alpha" 2>/dev/null || true
wait_for bash -c "grep -q 'alpha is not syncing' '$record'" || fail "no \"alpha is not syncing\""

"$build/velto-demo-daemon" "$work/alpha" --user-dir "$work/user" --round-seconds 0.2 --settle-seconds 0.1 \
  --state error --detail "the disk <b>is</b> full & <a href='https://x.example/'>here</a>" \
  >"$work/alpha-again.log" 2>&1 &
daemons+=($!)
wait_for bash -c "grep -q 'alpha needs attention' '$record'" || fail "no \"alpha needs attention\""
sleep 2
[[ "$(told 'alpha is not syncing')" == 1 ]] || fail "not one \"is not syncing\": $(cat "$record")"
[[ "$(told 'alpha needs attention')" == 1 ]] || fail "not one \"needs attention\": $(cat "$record")"
[[ "$(wc -l <"$record")" == 2 ]] || fail "more was told than the two: $(cat "$record")"
attention=$(grep 'alpha needs attention' "$record")
python3 - "$attention" <<'PY' || fail "the attention notification is not as it should be: $attention"
import json, sys
line = json.loads(sys.argv[1])
assert line["body"] == ("sync failed: the disk &lt;b&gt;is&lt;/b&gt; full &amp; "
                        "&lt;a href=&#39;https://x.example/&#39;&gt;here&lt;/a&gt;"), line
assert line["app_name"] == "Velto" and line["actions"] == ["default", "Open"], line
assert line["expire_timeout"] == -1 and line["image"] == [64, 64, 64 * 64 * 4], line
PY

# Choosing it opens the window at Problems.
id=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["id"])' "$attention")
gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
  --method org.velto.test.Notifications.Invoke "$id" default >/dev/null
wait_for has_helper || fail "choosing the notification opened no window"
selected() {
  [[ "$(node "$driver" eval "$port" \
    "document.querySelector('[data-tab][aria-selected=\"true\"]')?.dataset.tab ?? null" 2>/dev/null)" == '"problems"' ]]
}
wait_for selected || fail "the window did not open at Problems"

# An update the updater finds waiting is told as soon as its state is renamed into place: the tray
# watches the updater's files rather than reading them on a timer.
sed 's/"available": "0.1.22"/"available": "9.8.7"/' "$here/../data/update/state_full.json" >"$work/user/state.new"
mv "$work/user/state.new" "$work/user/update-state.json"
wait_for bash -c "grep -q 'Velto 9.8.7 is available' '$record'" || fail "no \"Velto 9.8.7 is available\" within 20 s"
echo "notify_e2e: passed"
