#!/usr/bin/env bash
# Checks one Debian release the way a new user meets it: a clean root file system of that suite made
# with mmdebstrap, the current commit cloned into it, and there, as root:
#   1. scripts/demo.sh --once         (sets everything up, builds, runs the demo and takes its pictures)
#   2. scripts/test.sh                (every test)
#   3. scripts/test-sanitizers.sh     (the tests again under the sanitizers, and fuzzing)
#   4. the Debian package as the README makes it, installed with apt-get, and the installed program's
#      --version and --probe (on the demo world, with its daemons running)
# Prints each step's time and stops at the first step that fails, with a non-zero status.
#
#   scripts/check-release.sh SUITE [--keep] [--dir DIR] [--mirror URL]
#     SUITE     bookworm, trixie, forky, sid, … (any suite the mirror has)
#     --keep    keep the root file system afterwards (it is removed by default) and print where it is
#     --dir     where to make it (default: a new folder under /var/tmp)
#     --mirror  the Debian mirror (default: http://deb.debian.org/debian)
#
# Needs root (mmdebstrap, chroot, mounts) and installs mmdebstrap when it is missing. Everything runs in a
# mount and process namespace of its own: whatever is mounted or started inside ends with it, also when
# the check is interrupted, so nothing stays mounted or running afterwards. Only committed work is
# checked.
set -euo pipefail

# Inside the namespaces: mounts what the programs need and runs each step in the
# chroot with a clean environment, as a fresh login would have it.
if [ "${1:-}" = "--inside" ]; then
  root="$2"
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  run_step() {
    local name="$1" from=$SECONDS
    echo "check-release: $name"
    # CI switches warnings to errors in the builds, as on this machine.
    if ! chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      ${CI:+CI="$CI"} ${http_proxy:+http_proxy="$http_proxy"} ${https_proxy:+https_proxy="$https_proxy"} \
      ${NODE_EXTRA_CA_CERTS:+NODE_EXTRA_CA_CERTS=/etc/ssl/velto-check-host-ca.crt} \
      CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" \
      bash -euo pipefail -c "cd /root/velto-tray && $2"; then
      echo "check-release: $name failed after $((SECONDS - from)) s" >&2
      exit 1
    fi
    echo "check-release: $name took $((SECONDS - from)) s"
  }
  run_step "demo (scripts/demo.sh --once)" "scripts/demo.sh --once"
  run_step "tests (scripts/test.sh)" "scripts/test.sh"
  run_step "sanitizers and fuzzing (scripts/test-sanitizers.sh)" "scripts/test-sanitizers.sh"
  # The package as the README's Install section makes it, then the installed program on the demo world.
  run_step "package (cpack, apt-get install, the installed program)" '
    cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVELTO_BUILD_TESTS=OFF -DVELTO_BUILD_BENCH=OFF >/dev/null
    cmake --build build-release >/dev/null
    (cd build-release && cpack -G DEB >/dev/null)
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./build-release/velto-tray_*.deb >/dev/null
    dpkg-query -W -f="installed: \${Package} \${Version}\n" velto-tray
    command -v velto-tray
    velto-tray --version
    world=$(mktemp -d)
    scripts/demo-world.sh build --background --world "$world" >/dev/null
    status=0
    VELTO_USER_DIR="$world/user" velto-tray --probe || status=$?
    scripts/demo-world.sh --stop --world "$world" >/dev/null
    [ "$status" -eq 0 ] || { echo "the installed velto-tray --probe exited $status" >&2; exit 1; }'
  exit 0
fi

usage() {
  echo "usage: scripts/check-release.sh SUITE [--keep] [--dir DIR] [--mirror URL]" >&2
  exit 64
}
[ $# -ge 1 ] || usage
suite="$1"
shift
keep=0
dir=""
mirror="http://deb.debian.org/debian"
while [ $# -gt 0 ]; do
  case "$1" in
  --keep) keep=1 ;;
  --dir) [ $# -ge 2 ] || usage; dir="$2"; shift ;;
  --mirror) [ $# -ge 2 ] || usage; mirror="$2"; shift ;;
  *) usage ;;
  esac
  shift
done
case "$suite" in
"" | -* | */*) usage ;;
esac
if [ "$(id -u)" -ne 0 ]; then
  echo "check-release: needs root (mmdebstrap, chroot and mounts); run it with sudo" >&2
  exit 1
fi

self="$(realpath "$0")"
repo="$(cd "$(dirname "$self")/.." && pwd)"
commit="$(git -C "$repo" rev-parse HEAD)"
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "check-release: the work tree has uncommitted changes; only commit ${commit:0:12} is checked"
fi
started=$SECONDS
step() {
  local name="$1" from=$SECONDS
  shift
  echo "check-release: $name"
  "$@"
  echo "check-release: $name took $((SECONDS - from)) s"
}

if ! command -v mmdebstrap >/dev/null 2>&1; then
  step "installing mmdebstrap" sh -c 'DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null'
fi

if [ -z "$dir" ]; then
  dir="$(mktemp -d "/var/tmp/velto-check-$suite.XXXXXX")"
else
  mkdir -p "$dir"
fi
root="$dir/root"
namespace=""
# Removes the root file system unless it is kept, but never while anything is mounted below it: the
# namespace's mounts end with it, and a mount seen here would mean a path into the host's own files.
finish() {
  local status=$?
  trap - EXIT INT TERM
  if [ -n "$namespace" ]; then
    kill "$namespace" 2>/dev/null || true
    wait "$namespace" 2>/dev/null || true
  fi
  if findmnt -rn -o TARGET | grep -q "^$root\(/\|$\)"; then
    echo "check-release: something is still mounted under $root; it is left as it is" >&2
  elif ((keep)); then
    echo "check-release: the root file system is kept in $root"
  else
    rm -rf --one-file-system "$dir"
  fi
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "check-release: checking commit ${commit:0:12} on Debian $suite in $root"
step "root file system (mmdebstrap $suite)" \
  mmdebstrap --quiet --variant=apt --include=git,ca-certificates "$suite" "$root" "$mirror"
step "clone" sh -c 'git clone -q --no-hardlinks "$1" "$2" && git -C "$2" checkout -q --detach "$3"' \
  sh "$repo" "$root/root/velto-tray" "$commit"
# This machine's own certificate authorities: a registry reached through a proxy of its own is trusted
# here and not by a fresh system's bundle.
if [ -n "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f "$NODE_EXTRA_CA_CERTS" ]; then
  cp "$NODE_EXTRA_CA_CERTS" "$root/etc/ssl/velto-check-host-ca.crt"
fi
# The host's name resolution, for apt and npm inside.
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# --kill-child: should this script die, the namespace's first process and so everything in it dies too.
unshare --mount --pid --fork --kill-child --propagation private "$self" --inside "$root" &
namespace=$!
wait "$namespace"
namespace=""
echo "check-release: Debian $suite passed in $((SECONDS - started)) s"
