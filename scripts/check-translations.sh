#!/usr/bin/env bash
# Checks every translation named in po/LINGUAS with msgfmt (formats, plural forms, header) and that
# it is complete: nothing untranslated and nothing fuzzy, so that no English shows in its language.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
while read -r language; do
  case "$language" in '' | '#'*) continue ;; esac
  if ! statistics="$(LC_ALL=C msgfmt --check --statistics -o /dev/null "po/$language.po" 2>&1)"; then
    echo "$statistics" >&2
    status=1
  elif [[ "$statistics" == *untranslated* || "$statistics" == *fuzzy* ]]; then
    echo "po/$language.po is not complete: $statistics" >&2
    status=1
  fi
  # Every text of the template, and no other, so that a new text is not missed.
  if ! LC_ALL=C msgcmp --use-untranslated "po/$language.po" po/velto-tray.pot 2>&1; then
    status=1
  fi
done <po/LINGUAS
exit "$status"
