#!/usr/bin/env python3
"""Writes one language's catalogue for the window's page from its .po file: an ES module whose
default export is

  {"language": "de", "plural_forms": "nplurals=2; plural=(n != 1);",
   "messages": {"msgid": "msgstr", "singular": ["form 0", "form 1"], "context\\u0004msgid": ...}}

The page imports it as a script: its content-security policy lets it load scripts of its own
origin and connect nowhere, so a .json file could not be fetched. Untranslated, fuzzy and obsolete
entries are left out, so that the page shows their English text, as gettext does.

usage: page_catalogue.py LANGUAGE INPUT.po OUTPUT.js
"""

import json
import os
import re
import sys

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v", '"': '"', "\\": "\\"}
ESCAPE = re.compile(r"\\(?:([0-7]{1,3})|x([0-9A-Fa-f]{1,2})|(.))")
KEYWORD = re.compile(r"^(msgctxt|msgid|msgid_plural|msgstr(?:\[(\d+)\])?)\s+(\".*)$")
# The plural rule English has, which gettext also takes where a catalogue names none.
ENGLISH_PLURALS = "nplurals=2; plural=(n != 1);"


class PoError(Exception):
    pass


def unescape(text, where):
    def one(match):
        octal, hexadecimal, char = match.groups()
        if octal is not None:
            return chr(int(octal, 8))
        if hexadecimal is not None:
            return chr(int(hexadecimal, 16))
        if char in ESCAPES:
            return ESCAPES[char]
        raise PoError(f"{where}: unknown escape \\{char}")

    return ESCAPE.sub(one, text)


def quoted(rest, where):
    rest = rest.strip()
    if len(rest) < 2 or not rest.startswith('"') or not rest.endswith('"'):
        raise PoError(f"{where}: expected a quoted string")
    return unescape(rest[1:-1], where)


def entries(lines, path):
    """Yields each entry as a dict: msgctxt, msgid, msgid_plural, msgstr (a list of forms), fuzzy."""
    entry, field = {}, None

    def finished():
        if "msgid" in entry and "msgstr" not in entry:
            raise PoError(f"{path}: the entry {entry['msgid']!r} has no msgstr")
        return "msgstr" in entry

    for number, line in enumerate(lines, 1):
        where = f"{path}:{number}"
        stripped = line.strip()
        if stripped.startswith("#~"):
            # Obsolete: kept for translators, never shown.
            continue
        match = KEYWORD.match(stripped)
        starts = stripped == "" or stripped.startswith("#") or (match and match.group(1) in ("msgctxt", "msgid"))
        if starts and "msgstr" in entry:
            # A blank line, a comment or a new msgctxt/msgid after the msgstr ends an entry.
            yield entry
            entry, field = {}, None
        if stripped == "":
            finished()
            field = None
            continue
        if stripped.startswith("#"):
            if stripped.startswith("#,") and "fuzzy" in [flag.strip() for flag in stripped[2:].split(",")]:
                entry["fuzzy"] = True
            continue
        if stripped.startswith('"'):
            if field is None:
                raise PoError(f"{where}: a string that continues nothing")
            text = quoted(stripped, where)
            if field[0] == "msgstr":
                entry["msgstr"][field[1]] += text
            else:
                entry[field[0]] += text
            continue
        if not match:
            raise PoError(f"{where}: cannot read {stripped!r}")
        keyword, index, rest = match.groups()
        text = quoted(rest, where)
        if keyword.startswith("msgstr"):
            if "msgid" not in entry:
                raise PoError(f"{where}: a msgstr without a msgid")
            forms = entry.setdefault("msgstr", [])
            position = int(index) if index is not None else 0
            if position != len(forms) or (index is None) != ("msgid_plural" not in entry):
                raise PoError(f"{where}: {keyword} does not follow the entry's msgid")
            forms.append(text)
            field = ("msgstr", position)
        else:
            if keyword in entry:
                raise PoError(f"{where}: a second {keyword} in one entry")
            entry[keyword] = text
            field = (keyword, None)
    if finished():
        yield entry


def header_field(header, name):
    for line in header.split("\n"):
        if line.startswith(name + ":"):
            return line[len(name) + 1 :].strip()
    return None


def catalogue(language, path):
    with open(path, encoding="utf-8") as file:
        lines = file.readlines()
    header = None
    messages = {}
    for entry in entries(lines, path):
        if entry["msgid"] == "" and "msgctxt" not in entry:
            header = entry["msgstr"][0]
            continue
        forms = entry["msgstr"]
        if entry.get("fuzzy") or any(form == "" for form in forms):
            continue
        key = entry["msgid"] if "msgctxt" not in entry else entry["msgctxt"] + "\u0004" + entry["msgid"]
        messages[key] = forms if "msgid_plural" in entry else forms[0]
    if header is None:
        raise PoError(f"{path}: no header (the entry with the empty msgid)")
    named = header_field(header, "Language")
    if named != language:
        raise PoError(f"{path}: its header names the language {named!r}, not {language!r}")
    plural_forms = header_field(header, "Plural-Forms") or ENGLISH_PLURALS
    count = re.search(r"nplurals\s*=\s*(\d+)", plural_forms)
    if not count:
        raise PoError(f"{path}: Plural-Forms names no nplurals: {plural_forms!r}")
    for key, value in messages.items():
        if isinstance(value, list) and len(value) != int(count.group(1)):
            raise PoError(f"{path}: {key!r} has {len(value)} plural forms, Plural-Forms says {count.group(1)}")
    return {"language": language, "plural_forms": plural_forms, "messages": dict(sorted(messages.items()))}


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    language, source, output = sys.argv[1:]
    try:
        made = catalogue(language, source)
    except (OSError, UnicodeDecodeError, PoError) as error:
        sys.exit(f"page_catalogue: {error}")
    # ASCII with \\u escapes: the module reads the same whatever character set it is served as.
    text = (
        f"// Made by the build from {os.path.basename(source)}: the page's texts in {language}.\n"
        f"export default {json.dumps(made, ensure_ascii=True, separators=(',', ':'))};\n"
    )
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    temporary = output + ".tmp"
    with open(temporary, "w", encoding="ascii") as file:
        file.write(text)
    os.replace(temporary, output)


if __name__ == "__main__":
    main()
