#!/usr/bin/env bash
# The Debian package as a person gets it: made by cpack from this build folder, unpacked, its files
# checked against what a desktop reads (with the desktop's own validators), and the unpacked program
# run. Usage: package.sh BUILD_DIR VERSION LIBDIR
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

# Every file, and nothing else: no demo daemon, no icon tool, no test or benchmark program.
expected="usr/bin/velto-tray
usr/$libdir/velto-tray/libvelto-shell.so
usr/libexec/velto-tray/velto-tray-window
usr/share/applications/velto-tray.desktop
usr/share/doc/velto-tray/copyright
usr/share/man/man1/velto-tray.1.gz
usr/share/metainfo/velto-tray.metainfo.xml"
sizes=(16 32 48 64 128 256)
for size in "${sizes[@]}"; do
  expected+=$'\n'"usr/share/icons/hicolor/${size}x${size}/apps/velto-tray.png"
done
actual="$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)"
if [ "$actual" != "$(LC_ALL=C sort <<<"$expected")" ]; then
  fail "the package's files differ from those expected (- expected, + packed):"
  diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") >&2 || true
fi

# The icons are PNG pictures of their size, with alpha: the signature, then IHDR's width, height,
# bit depth 8 and colour type 6 (RGBA).
be32() { printf '%d %d %d %d' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)); }
for size in "${sizes[@]}"; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/velto-tray.png"
  [ -f "$icon" ] || continue
  header="$(od -An -tu1 -N26 "$icon" | tr -s ' \n' ' ')"
  want=" 137 80 78 71 13 10 26 10 0 0 0 13 73 72 68 82 $(be32 "$size") $(be32 "$size") 8 6 "
  [ "$header" = "$want" ] || fail "${size}x${size} icon: header$header, expected$want"
done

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
want="registry: no roots on this device yet: $home/Library/Application Support/Velto/roots.json is not there"
[ "$status" = 2 ] && [ "$out" = "$want" ] && [ ! -s "$scratch/probe.err" ] ||
  fail "--probe exited $status and printed: $out $(cat "$scratch/probe.err")"

# The launcher entry and the autostart entry the program writes both pass the validator, name an
# icon the package installs, and start a program it installs.
launcher="$root/usr/share/applications/velto-tray.desktop"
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
exec_program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$launcher")"
[ -f "$root/usr/bin/$exec_program" ] || fail "the launcher starts $exec_program, which is not installed"
out="$(run --login off)" || fail "--login off exited $?"
[ ! -e "$autostart" ] || fail "--login off left $autostart"

# The software centre's description: no errors (the one warning left is the id, which is not a
# reverse domain name, because it must match the launcher entry's file name), and this version.
metainfo="$root/usr/share/metainfo/velto-tray.metainfo.xml"
report="$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1)" || true
if grep -q '^E:' <<<"$report" || ! grep -q 'Validation \(was successful\|failed: warnings\)' <<<"$report"; then
  fail "appstreamcli refused the metainfo: $report"
fi
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
grep -q '<launchable type="desktop-id">velto-tray.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch velto-tray.desktop"
grep -q '^License: MIT$' "$root/usr/share/doc/velto-tray/copyright" || fail "the copyright file names no MIT licence"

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
