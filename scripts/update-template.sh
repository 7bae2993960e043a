#!/usr/bin/env bash
# Extracts every translatable text into po/velto-tray.pot: from the C++ (tr, trn, trp) and from the
# window's page (t, nt, pt). With --check, extracts into a temporary file and fails when the template
# in the tree differs from it, so that a text added without updating the template is noticed.
# usage: scripts/update-template.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
template=po/velto-tray.pot
out="$template"
if [ "${1:-}" = "--check" ]; then
  out="$(mktemp)"
  trap 'rm -f "$out"' EXIT
fi
mapfile -t cpp < <(git ls-files 'protocol/*.cpp' 'protocol/*.hpp' 'src/*.cpp' 'src/*.hpp' | sort)
mapfile -t page < <(git ls-files 'web/*.js' | sort)
common=(--force-po --from-code=UTF-8 --add-comments=TRANSLATORS: --add-location=file --sort-by-file
  --package-name=velto-tray --msgid-bugs-address=https://velto.invalid/ --no-wrap)
# Placeholders are {name}; a % in a text is a per cent sign, never a printf directive.
flags=()
for keyword in marked:1 tr:1 trn:1 trn:2 trp:2 t:1 nt:1 nt:2 pt:2; do
  flags+=("--flag=$keyword:no-c-format")
done
xgettext "${common[@]}" "${flags[@]}" --language=C++ --keyword= --keyword=tr --keyword=trn:1,2 \
  --keyword=trp:1c,2 --keyword=marked -o "$out.cpp" "${cpp[@]}"
xgettext "${common[@]}" --language=JavaScript --keyword= --keyword=t --keyword=nt:1,2 --keyword=pt:1c,2 \
  -o "$out.page" "${page[@]}"
# The texts are UTF-8, as the code is.
sed -i 's/charset=CHARSET/charset=UTF-8/' "$out.cpp" "$out.page"
msgcat --force-po --no-wrap --use-first -o "$out" "$out.cpp" "$out.page"
rm -f "$out.cpp" "$out.page"
# No creation date: the template changes only when a text does.
sed -i '/^"POT-Creation-Date: /d' "$out"
if [ "$out" != "$template" ] && ! diff -u "$template" "$out"; then
  echo "update-template: po/velto-tray.pot is not current: run scripts/update-template.sh" >&2
  exit 1
fi
