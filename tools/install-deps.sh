#!/usr/bin/env bash
# Installs the Debian packages the build, the editor and the tests need; does nothing when all are there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-translations-l10n libgl-dev libxcb1-dev
  libcups2-dev cups cups-client cups-bsd cups-ppdc cups-common poppler-utils
  fonts-liberation2
  xvfb xauth x11-utils xdotool imagemagick openbox libsm-dev
  util-linux acl attr e2fsprogs strace
  clang libclang-rt-14-dev
  dbus at-spi2-core python3-pyatspi
  desktop-file-utils appstream groff-base
  lintian dpkg-dev fakeroot file
  weston xwayland qt6-wayland
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
