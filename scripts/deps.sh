#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing velmora need.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev sqlite3 libfontconfig-dev
  libzip-dev
  fonts-wine fonts-dejavu-core
  xvfb xauth xdotool x11-xkb-utils x11-utils libx11-dev imagemagick pngquant
  poppler-utils
  desktop-file-utils appstream
  at-spi2-core python3-pyatspi dbus-x11
  binutils-mingw-w64-x86-64
  clang-format
  python3
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
