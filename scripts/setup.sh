#!/usr/bin/env bash
# Installs what building and testing velto-tray needs on Debian 12 or 13, and nothing that is already there.
# Packages are named without versions where the version differs between releases (clang is 14 on 12,
# 19 on 13).
set -euo pipefail

packages=(
  g++             # the C++20 compiler (g++ 12)
  cmake           # the build
  ninja-build     # fast incremental builds
  pkg-config
  nlohmann-json3-dev  # JSON reading and writing
  libglib2.0-dev  # GIO: the desktop's Trash for settling conflicts (velto_platform only)
  zlib1g-dev      # zlib: deflates the icons' PNG files (the icon tool only)
  libgtest-dev    # unit tests
  libgmock-dev
  libbenchmark-dev    # bench/
  util-linux      # flock(1), used by the tests' helper scripts
  procps          # ps/pkill for the demo script
  clang           # a second compiler, and libFuzzer's
  lld             # LLVM's linker: links the test programs several times faster
  libclang-rt-dev # libFuzzer and the sanitizer runtimes for clang
  clang-format-19 # the format check: the one version both releases have, so both read the tree alike
  clang-tidy-19   # the static check, the same version for the same reason
  qt6-base-dev    # the tray's icon and menu (Qt 6 Widgets), in a library opened only in tray mode
  qt6-webengine-dev   # the window's web view, in its own helper program
  qt6-webchannel-dev  # the page's bridge to the host commands
  qt6-wayland     # Qt's Wayland platform: the tray and its window on a Wayland desktop
  chromium        # headless browser for the page's tests (driven by playwright-core from npm)
  xvfb            # a display for the tray's tests and the demo's pictures
  trayer          # an XEmbed tray host under Xvfb
  weston          # a headless Wayland compositor for the tray's tests
  dbus            # a private session bus for the tray's tests
  gettext         # xgettext and msgfmt: the translations' template and catalogues
  locales         # localedef: en_US.UTF-8, the locale the translations' tests choose a language in
  python3         # the pseudo-language and the page's catalogues, made at build time
  python3-dbus    # the StatusNotifierItem host of the tray's tests (with python3-gi's main loop)
  python3-gi
  xclip           # the clipboard tool of an X session
  xdg-utils       # xdg-open
  x11-utils       # xwininfo/xprop for the tray's tests
  xauth           # a cookie for an X display that refuses those without one, in the tray's tests
  xdotool         # clicks and keys for the tray's tests under Xvfb
  imagemagick     # import: the demo's pictures of the tray
  dunst           # a notification daemon: the demo's picture of a notification as a desktop shows it
  dpkg-dev        # dpkg-shlibdeps: the Debian package's dependencies (cpack -G DEB)
  file            # cpack finds the programs and libraries to hand dpkg-shlibdeps with it
  desktop-file-utils  # desktop-file-validate: the package test checks the launcher and autostart entries
  appstream       # appstreamcli: the package test checks the software centre's description
  man-db          # man (with groff): the package test renders the manual page
  lintian         # the package test checks the Debian package as Debian checks its own
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

# The page's tests run on Node.js 18 or later with playwright-core (no browser download: they use Debian's
# Chromium). Debian's own Node.js (18 on Debian 12, 20 on 13) is enough; one from elsewhere is used as it
# is. Install Debian's only when there is none.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

# Says what is missing and the one command that installs it, for a user who can neither be root nor use
# sudo here.
cannot_install() {
  echo "setup: these Debian packages are missing: ${missing[*]}" >&2
  echo "setup: $1; install them as root with:" >&2
  echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
}

if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      cannot_install "you are not root and there is no sudo"
    fi
    sudo_cmd=(sudo)
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo_cmd[@]}" apt-get update -qq; then
    if ((${#sudo_cmd[@]})); then
      cannot_install "sudo apt-get failed"
    fi
    exit 1
  fi
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The translations' tests choose the language with LANGUAGE, which gettext follows in every locale but
# C (and C.UTF-8, which Debian 13's C library takes for C): they run in en_US.UTF-8, made here when the
# system has none.
if ! locale -a 2>/dev/null | grep -qix 'en_US.utf8'; then
  echo "setup: making the locale en_US.UTF-8"
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i en_US -c -f UTF-8 en_US.UTF-8
  else
    sudo localedef -i en_US -c -f UTF-8 en_US.UTF-8
  fi
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if ((node_major < 18)); then
  echo "setup: the page's tests need Node.js 18 or later (playwright-core); this one is $(node --version)" >&2
  exit 1
fi
(cd "$(dirname "$0")/../tests/page" && npm ci --no-audit --no-fund --silent)
