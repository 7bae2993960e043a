#!/usr/bin/env bash
# The Debian package as a person gets it: made by cpack from this build folder, checked by lintian as
# Debian checks its own, unpacked, its files checked against what a desktop reads (with the desktop's
# own validators), and the unpacked program run. Usage: package.sh BUILD_DIR VERSION LIBDIR
# cpack builds nothing first in a Ninja build folder (only Makefiles have a preinstall step), so this
# packs what the test command already built.
set -euo pipefail
build="$1"
version="$2"
libdir="$3"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "package: $*" >&2
  failures=$((failures + 1))
}

if ! (cd "$build" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "package: cpack failed" >&2
  exit 1
fi
deb="$scratch/out/velto-tray_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
  ls "$scratch/out" >&2
  echo "package: cpack made no $(basename "$deb")" >&2
  exit 1
fi
root="$scratch/root"
dpkg -x "$deb" "$root"

# lintian, as Debian checks its own packages: no error and no warning. Its info and pedantic notes
# stay out of the failure; they are printed for a person to read. As root (the tests in a container)
# lintian says it should not be; told that it may, it says nothing more and checks the same.
lintian_options=(--display-info --pedantic)
if [ "$(id -u)" = 0 ]; then
  lintian_options+=(--allow-root)
fi
status=0
lintian "${lintian_options[@]}" "$deb" >"$scratch/lintian.out" 2>&1 || status=$?
if grep -E '^[EW]: ' "$scratch/lintian.out" >&2; then
  fail "lintian reported errors or warnings (above)"
elif [ "$status" != 0 ]; then
  cat "$scratch/lintian.out" >&2
  fail "lintian exited $status"
fi
grep -Ev '^[EW]: ' "$scratch/lintian.out" >&2 || true
# No maintainer script: nothing to run at installation (the shell library's private folder needs no
# ldconfig).
control_files="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | LC_ALL=C sort | tr '\n' ' ')"
[ "$control_files" = "control md5sums " ] || fail "the control archive holds $control_files"
[ "$(dpkg-deb -f "$deb" Section)" = net ] || fail "Section: $(dpkg-deb -f "$deb" Section)"

# Every file, and nothing else: no demo daemon, no icon tool, no test or benchmark program.
id=com.velto.tray
expected="usr/bin/velto-tray
usr/$libdir/velto-tray/libvelto-shell.so
usr/libexec/velto-tray/velto-tray-window
usr/share/applications/$id.desktop
usr/share/bash-completion/completions/velto-tray
usr/share/doc/velto-tray/changelog.gz
usr/share/doc/velto-tray/copyright
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/man/man1/velto-tray.1.gz
usr/share/metainfo/$id.metainfo.xml"
sizes=(16 32 48 64 128 256)
for size in "${sizes[@]}"; do
  expected+=$'\n'"usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
done
# A catalogue for each translated language; the pseudo-language of the tests stays out.
while read -r language; do
  case "$language" in '' | '#'*) continue ;; esac
  expected+=$'\n'"usr/share/locale/$language/LC_MESSAGES/velto-tray.mo"
done <"$(dirname "$0")/../../po/LINGUAS"
actual="$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)"
if [ "$actual" != "$(LC_ALL=C sort <<<"$expected")" ]; then
  fail "the package's files differ from those expected (- expected, + packed):"
  diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") >&2 || true
fi

# The icons are PNG pictures of their size, with alpha: the signature, then IHDR's width, height,
# bit depth 8 and colour type 6 (RGBA); deflated, so a few bytes a pixel at most (stored, the
# 256-pixel one took 262,488 bytes, deflated a few thousand).
be32() { printf '%d %d %d %d' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)); }
for size in "${sizes[@]}"; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$icon" ] || continue
  header="$(od -An -tu1 -N26 "$icon" | tr -s ' \n' ' ')"
  want=" 137 80 78 71 13 10 26 10 0 0 0 13 73 72 68 82 $(be32 "$size") $(be32 "$size") 8 6 "
  [ "$header" = "$want" ] || fail "${size}x${size} icon: header$header, expected$want"
done
icon_bytes="$(stat -c %s "$root/usr/share/icons/hicolor/256x256/apps/$id.png" 2>/dev/null || echo missing)"
[ "$icon_bytes" != missing ] && ((icon_bytes < 20000)) || fail "the 256x256 icon is not deflated: $icon_bytes bytes"
# The scalable icon is an SVG document an XML parser reads, drawn in the 64-unit design.
svg="$root/usr/share/icons/hicolor/scalable/apps/$id.svg"
python3 - "$svg" <<'PYTHON' || fail "$svg is not a 64 x 64 SVG document"
import sys
import xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
sys.exit(root.tag != "{http://www.w3.org/2000/svg}svg" or root.get("viewBox") != "0 0 64 64")
PYTHON

# Depends: xdg-utils as set, and what dpkg-shlibdeps found the programs and libraries link.
depends="$(dpkg-deb -f "$deb" Depends)"
for wanted in xdg-utils libc6 libqt6widgets6 libqt6webenginewidgets6; do
  grep -Eq "(^|, )$wanted( |,|$)" <<<"$depends" || fail "Depends lacks $wanted: $depends"
done
recommends="$(dpkg-deb -f "$deb" Recommends)"
[ "$recommends" = "qt6-wayland, wl-clipboard | xclip" ] || fail "Recommends: $recommends"
[ "$(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)" = "velto-tray $version" ] ||
  fail "Package and Version: $(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)"

program="$root/usr/bin/velto-tray"
home="$scratch/home"
mkdir -p "$home"
run() { env -u VELTO_USER_DIR -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$program" "$@"; }

out="$(run --version)" || fail "--version exited $?"
[ "$out" = "velto-tray $version" ] || fail "--version printed: $out"

# With no roots on this device, the probe says so and exits 2: the registry cannot be read.
status=0
out="$(run --probe 2>"$scratch/probe.err")" || status=$?
want="registry: no roots on this device yet: $home/.local/share/velto/roots.json is not there"
[ "$status" = 2 ] && [ "$out" = "$want" ] && [ ! -s "$scratch/probe.err" ] ||
  fail "--probe exited $status and printed: $out $(cat "$scratch/probe.err")"

# The launcher entry and the autostart entry the program writes both pass the validator, name an
# icon the package installs, and start a program it installs.
launcher="$root/usr/share/applications/$id.desktop"
out="$(run --login on)" || fail "--login on exited $?"
[ "$out" = "start at login: on" ] || fail "--login on printed: $out"
autostart="$home/.config/autostart/com.velto.tray.desktop"
for entry in "$launcher" "$autostart"; do
  [ -f "$entry" ] || { fail "no $entry"; continue; }
  desktop-file-validate "$entry" >&2 || fail "desktop-file-validate refused $entry"
  icon="$(sed -n 's/^Icon=//p' "$entry")"
  [ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "$entry: no installed icon $icon"
done
[ "$(sed -n 's/^Exec=//p' "$autostart")" = "$program" ] || fail "autostart Exec= is not $program"
for exec_program in $(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$launcher" | sort -u); do
  [ -f "$root/usr/bin/$exec_program" ] || fail "the launcher starts $exec_program, which is not installed"
done
# The launcher's actions open the window at a tab or quit the running tray; the window's helper is
# the program whose windows the desktop matches to this entry.
[ "$(sed -n 's/^Actions=//p' "$launcher")" = "Problems;Conflicts;Settings;Quit;" ] ||
  fail "the launcher's actions: $(sed -n 's/^Actions=//p' "$launcher")"
for action in "Problems=velto-tray --open problems" "Conflicts=velto-tray --open conflicts" \
  "Settings=velto-tray --open settings" "Quit=velto-tray --quit"; do
  name="${action%%=*}"
  exec_line="$(sed -n "/^\[Desktop Action $name\]/,/^\[/s/^Exec=//p" "$launcher")"
  [ "$exec_line" = "${action#*=}" ] || fail "the launcher's action $name runs '$exec_line'"
done
[ "$(sed -n 's/^StartupWMClass=//p' "$launcher")" = velto-tray-window ] || fail "the launcher's StartupWMClass"
[ -f "$root/usr/libexec/velto-tray/$(sed -n 's/^StartupWMClass=//p' "$launcher")" ] ||
  fail "StartupWMClass names no installed program"
out="$(run --login off)" || fail "--login off exited $?"
[ ! -e "$autostart" ] || fail "--login off left $autostart"

# The software centre's description: no error and no warning, its id the launcher's, and this
# version.
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
status=0
report="$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1)" || status=$?
if [ "$status" != 0 ] || grep -Eq '^[EW]: |[Ww]arning' <<<"$report"; then
  fail "appstreamcli validate exited $status: $report"
fi
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
grep -q '^License: MIT$' "$root/usr/share/doc/velto-tray/copyright" || fail "the copyright file names no MIT licence"
# The changelog of a native package: this version first, signed by the package's maintainer.
zcat "$root/usr/share/doc/velto-tray/changelog.gz" | head -1 | grep -q "^velto-tray ($version) " ||
  fail "the changelog does not start with version $version"
zcat "$root/usr/share/doc/velto-tray/changelog.gz" | grep -qF " -- $(dpkg-deb -f "$deb" Maintainer)  " ||
  fail "the changelog is not signed by the Maintainer, $(dpkg-deb -f "$deb" Maintainer)"

# The shell's completion is found where bash-completion looks for the command's name.
grep -q '^complete -F _velto_tray velto-tray$' "$root/usr/share/bash-completion/completions/velto-tray" ||
  fail "the completion file does not complete velto-tray"

# The manual page renders without a warning, and names every option the program's usage names.
page="$root/usr/share/man/man1/velto-tray.1.gz"
zcat "$page" | groff -man -Tutf8 -ww -z 2>"$scratch/groff.err" || fail "groff failed on the manual page"
[ ! -s "$scratch/groff.err" ] || fail "groff warned: $(cat "$scratch/groff.err")"
rendered="$(MANPAGER=cat MANWIDTH=200 LC_ALL=C.UTF-8 man -l "$page" 2>"$scratch/man.err")" || fail "man -l failed"
[ ! -s "$scratch/man.err" ] || fail "man -l complained: $(cat "$scratch/man.err")"
grep -q "velto-tray $version" <<<"$rendered" || fail "the manual page does not name version $version"
for option in $(run --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$option" <<<"$rendered" || fail "the manual page does not describe $option"
done

if ((failures)); then
  echo "package: $failures checks failed on $(basename "$deb")" >&2
  exit 1
fi
echo "package: $(basename "$deb") passed"
