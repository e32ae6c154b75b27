#!/usr/bin/env bash
# Runs a command in a fresh Debian 13 (trixie) chroot with a copy of this work tree, as CI
# does after the run on the machine's own release:
#   tools/debian13-chroot.sh ./run-tests.sh
# The chroot is unpacked anew for every run from a base made once by debootstrap; the base
# and the downloaded packages are kept in QUILLORA_CHROOT_CACHE (/var/cache/quillora-chroot
# by default) so that a second run need not fetch them again. Needs root (or sudo) for
# chroot and the mounts.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=QUILLORA_CHROOT_CACHE,QUILLORA_CHROOT_USER,QUILLORA_CHROOT_KEEP,FUZZ_SECONDS,CC,CXX \
    "$0" "$@"
fi
[ $# -gt 0 ] || set -- ./run-tests.sh

suite=trixie
mirror=${QUILLORA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${QUILLORA_CHROOT_CACHE:-/var/cache/quillora-chroot}
base=$cache/$suite-base.tar
archives=$cache/$suite-archives
mkdir -p "$cache" "$archives/partial"

if ! command -v debootstrap >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q --no-install-recommends debootstrap ||
    { apt-get update -q && apt-get install -y -q --no-install-recommends debootstrap; }
fi

if [ ! -s "$base" ]; then
  echo "Making the $suite base with debootstrap (once; kept in $cache)."
  staging=$(mktemp -d "$cache/base.XXXXXX")
  trap 'rm -rf "$staging"' EXIT
  debootstrap --variant=minbase --include=sudo,ca-certificates,git \
    --cache-dir="$archives" "$suite" "$staging" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -20 "$cache/debootstrap.log"; exit 1; }
  cat >"$staging/etc/apt/sources.list" <<SOURCES
deb $mirror $suite main
deb $mirror $suite-updates main
deb ${mirror%/debian}/debian-security $suite-security main
SOURCES
  tar -C "$staging" -cf "$base.partial" .
  mv "$base.partial" "$base"
  rm -rf "$staging"
  trap - EXIT
fi

# QUILLORA_CHROOT_KEEP=DIR keeps the chroot in DIR for the next run, to look into a failure
# (what was installed stays; the work tree is copied anew); otherwise each run is fresh.
keep=${QUILLORA_CHROOT_KEEP:-}
if [ -n "$keep" ]; then
  root=$keep
  mkdir -p "$root"
else
  root=$(mktemp -d "$cache/run.XXXXXX")
fi
chmod 755 "$root"
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[$i]}" 2>/dev/null || true
  done
  [ -n "$keep" ] || rm -rf --one-file-system "$root"
}
trap cleanup EXIT
[ -e "$root/etc/debian_version" ] || tar -C "$root" -xf "$base"

bind() { # source target [options]
  mkdir -p "$root$2"
  mount --rbind "$1" "$root$2"
  mount --make-rslave "$root$2"
  mounted+=("$root$2")
}
bind /proc /proc
bind /sys /sys
bind /dev /dev
mkdir -p "$root/dev/shm" "$root/run"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm" && mounted+=("$root/dev/shm")
bind "$archives" /var/cache/apt/archives
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# The apt cache is kept: the packages a run downloads are there for the next.
rm -f "$root/etc/apt/apt.conf.d/docker-clean"

# The work tree as it is, committed or not, without build folders or anything ignored.
work=/home/builder/quillora
# Build folders survive in a kept chroot; the sources are copied anew.
if [ -d "$root$work" ]; then
  find "$root$work" -mindepth 1 -maxdepth 1 ! -name 'build*' -exec rm -rf {} +
fi
mkdir -p "$root$work"
git -C "$source" ls-files -z --cached --others --exclude-standard |
  (cd "$source" && xargs -0 tar --no-recursion -cf - 2>/dev/null) | tar -C "$root$work" -xf -

user=${QUILLORA_CHROOT_USER:-root}
if [ "$user" != root ]; then
  chroot "$root" id "$user" >/dev/null 2>&1 || chroot "$root" useradd --create-home --shell /bin/bash "$user"
  echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
  chroot "$root" chown -R "$user:" "$work"
fi
echo "Running in a fresh Debian 13 chroot as $user: $*"
chroot "$root" /usr/bin/env -i HOME="$([ "$user" = root ] && echo /root || echo "/home/$user")" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  FUZZ_SECONDS="${FUZZ_SECONDS:-30}" CI="${CI:-}" ${CC:+CC="$CC"} ${CXX:+CXX="$CXX"} \
  /usr/sbin/runuser -u "$user" -- /bin/bash -c 'cd "$1" && shift && exec "$@"' chroot "$work" "$@"
