#!/usr/bin/env python3
"""Writes the pseudo-language en@pseudo from the template: every text wrapped in ⟦ ⟧, a third longer,
and with no plain Latin letter left (each has an accent), its {placeholders} kept. A screen in this
language shows at once a text that escaped translation (its letters are plain) and one cut short by a
layout (it lost its closing bracket).

usage: pseudo.py TEMPLATE.pot OUTPUT.po
"""

import re
import sys

PLAIN = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
ACCENTED = "áƀçďéƒĝĥíĵķĺɱñóƥʠŕšţúṽŵẋýžÁƁÇĎÉƑĜĤÍĴĶĹṀÑÓƤɊŔŠŢÚṼŴẊÝŽ"
ACCENT = str.maketrans(PLAIN, ACCENTED)
PLACEHOLDER = re.compile(r"(\{[A-Za-z_][A-Za-z0-9_]*\}|\{\{|\}\})")


def unquote(line):
    text = line[line.index('"') + 1 : line.rindex('"')]
    return re.sub(r'\\(.)', lambda m: {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}.get(m.group(1), m.group(0)), text)


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\t", "\\t") + '"'


def entries(lines):
    """Yields dicts of msgctxt/msgid/msgid_plural from a .pot, header included."""
    entry, key = {}, None
    for line in lines + [""]:
        line = line.rstrip("\n")
        if not line.strip():
            if "msgid" in entry:
                yield entry
            entry, key = {}, None
        elif line.startswith("#"):
            continue
        elif line.startswith('"'):
            if key:
                entry[key] += unquote(line)
        else:
            key = line.split(" ", 1)[0]
            if key.startswith("msgstr"):
                key = None
            else:
                entry[key] = unquote(line)


def pseudo(text):
    if not text:
        return text
    parts = PLACEHOLDER.split(text)
    words = "".join(part for part in parts if not PLACEHOLDER.fullmatch(part))
    padding = "·" * max(1, (len(words) + 2) // 3)
    accented = "".join(part if PLACEHOLDER.fullmatch(part) else part.translate(ACCENT) for part in parts)
    return "⟦" + accented + padding + "⟧"


def main():
    template, output = sys.argv[1], sys.argv[2]
    with open(template, encoding="utf-8") as file:
        lines = file.readlines()
    out = [
        'msgid ""',
        'msgstr ""',
        quote("Project-Id-Version: velto-tray\n"),
        quote("PO-Revision-Date: 2026-01-01 00:00+0000\n"),
        quote("Last-Translator: the build\n"),
        quote("Language-Team: none\n"),
        quote("MIME-Version: 1.0\n"),
        quote("Content-Type: text/plain; charset=UTF-8\n"),
        quote("Content-Transfer-Encoding: 8bit\n"),
        quote("Language: en@pseudo\n"),
        quote("Plural-Forms: nplurals=2; plural=(n != 1);\n"),
        "",
    ]
    for entry in entries(lines):
        if entry["msgid"] == "" and "msgctxt" not in entry:
            continue
        if "msgctxt" in entry:
            out.append("msgctxt " + quote(entry["msgctxt"]))
        out.append("msgid " + quote(entry["msgid"]))
        if "msgid_plural" in entry:
            out.append("msgid_plural " + quote(entry["msgid_plural"]))
            out.append("msgstr[0] " + quote(pseudo(entry["msgid"])))
            out.append("msgstr[1] " + quote(pseudo(entry["msgid_plural"])))
        else:
            out.append("msgstr " + quote(pseudo(entry["msgid"])))
        out.append("")
    with open(output, "w", encoding="utf-8") as file:
        file.write("\n".join(out))


if __name__ == "__main__":
    main()
