#!/usr/bin/env bash
# The tray in the pseudo-language, whose every text is in brackets with accented letters: its tooltip
# and menu (read as a StatusNotifierItem host reads them), a notification (recorded by a stand-in
# notification service) and every tab of its window (read over DevTools) hold no plain English word,
# only the names and paths of the roots it shows. A text that escaped translation fails here.
# usage: tests/gui/pseudo_language.sh BUILD_DIR   (in scripts/xvfb-tray.sh, under tests/gui/sni_session.sh)
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/window_session.sh"

export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_DATA_HOME" "$work/user"
export VELTO_USER_DIR="$work/user"
unset LC_ALL LC_MESSAGES
# An English locale: gettext ignores LANGUAGE in C and C.UTF-8.
export LANG=en_US.UTF-8 LANGUAGE=en@pseudo

mkdir -p "$work/Notes" "$work/Photos"
echo "a list" >"$work/Notes/todo.txt"
echo "sand and sea" >"$work/Photos/beach.jpg"
start_daemons desk Notes Photos
synced() { "$build/velto-tray" --probe 2>/dev/null | grep -c '^  synced: ' | grep -qx 2; }
wait_for synced || fail "the roots never synced"
# Something for the deleted files' tab.
rm "$work/Photos/beach.jpg"

record="$work/notifications.jsonl"
/usr/bin/python3 "$here/notify_server.py" "$record" >"$work/server.ready" &
daemons+=($!)
wait_for grep -q ready "$work/server.ready" || fail "the stand-in notification service did not start"
start_tray status

# Plain Latin words left once the names and paths of this world are taken out: English that escaped.
english_in() {
  python3 -c '
import re, sys
work = sys.argv[1]
allowed = {"Notes", "Photos", "desk", "laptop", "todo", "beach", "jpg", "txt", "conflict", "from", "demo",
           "Velto", "velto"}
for line in sys.stdin.read().splitlines():
    text = line.replace(work, "")
    # Paths, file names, addresses and times are values from outside.
    text = re.sub(r"\S*[/.@:]\S*", " ", text)
    words = [w for w in re.findall(r"[A-Za-z]{2,}", text) if w not in allowed]
    if words:
        print(repr(line) + ": " + " ".join(words))
' "$work"
}

menu_ready() {
  texts="$(/usr/bin/python3 "$here/sni_texts.py" 2>/dev/null)" && [[ "$(grep -c 'Notes\|Photos' <<<"$texts")" -ge 2 ]]
}
wait_for menu_ready || fail "the menu never showed both roots"
left="$(english_in <<<"$texts")"
[[ -z "$left" ]] || fail "English in the tooltip or menu:
$left
the whole menu:
$texts"
echo "pseudo_language: the tooltip and the menu are translated ($(wc -l <<<"$texts") texts)"

# A conflict copy made while the tray runs is told, and is there for the conflicts' tab.
echo "sand, sea and a dog" >"$work/Notes/todo (conflict from laptop $(date +%F)).txt"
wait_for test -s "$record" || fail "no notification of the conflict copy"
told="$(python3 -c 'import json, sys
for line in open(sys.argv[1]):
    n = json.loads(line)
    print(n["summary"]); print(n["body"])
    print("\n".join(str(a) for a in n.get("actions", [])[1::2]))' "$record")"
left="$(english_in <<<"$told")"
[[ -z "$left" ]] || fail "English in a notification:
$left"

driver="$here/../page/window_e2e.mjs"
for tab in $(sed -n "s/.*TABS = \[\(.*\)\];/\1/p" "$build/page/tabs.js" | tr -d "',"); do
  node "$driver" eval "$port" "document.querySelector('[data-tab=\"$tab\"]').click()" >/dev/null ||
    fail "cannot open the tab $tab"
  sleep 1
  page="$(node "$driver" eval "$port" "document.body.innerText" |
    python3 -c 'import json, sys; print(json.loads(sys.stdin.read()))')" || fail "cannot read the tab $tab"
  left="$(english_in <<<"$page")"
  [[ -z "$left" ]] || fail "English in the tab $tab:
$left"
done
kill -0 "$tray" 2>/dev/null || fail "the tray ended"
echo "pseudo_language: passed"
