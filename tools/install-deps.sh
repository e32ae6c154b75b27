#!/usr/bin/env bash
# Installs the Debian packages that are missing; does nothing when all are there.
#   tools/install-deps.sh        what building and running the editor need
#   tools/install-deps.sh --test that, and everything the tests use
# The names exist on Debian 12 and Debian 13 alike.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-translations-l10n libgl-dev libxcb1-dev
  libcups2-dev
  fonts-liberation2
  # For run-editor.sh without a display of its own.
  xvfb xauth x11-utils xdotool imagemagick openbox
)
if [ "${1:-}" = --test ]; then
  packages+=(
    clang clang-format clang-tidy libclang-rt-dev
    cups cups-bsd cups-ppdc cups-common poppler-utils
    fonts-dejavu-core fonts-dejavu-extra
    libsm-dev
    util-linux acl attr e2fsprogs strace
    dbus at-spi2-core python3-pyatspi
    desktop-file-utils appstream groff-base
    lintian dpkg-dev fakeroot file
    weston xwayland qt6-wayland
  )
fi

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
