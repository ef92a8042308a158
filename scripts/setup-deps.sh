#!/usr/bin/env bash
# Installs the Debian packages the player and its tests need, only those missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache clang libclang-rt-14-dev pkg-config
  libsdl2-dev libx11-dev libxi-dev libxkbcommon-dev libxfixes-dev libxtst-dev libfreetype-dev libfontconfig-dev fonts-ipafont-gothic libimgui-dev
  libvorbis-dev libfluidsynth-dev timgm6mb-soundfont libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xserver-xephyr openbox twm fluxbox xfwm4 metacity icewm
  ibus ibus-anthy dbus-x11 dconf-service libglib2.0-bin fcitx5 fcitx5-anthy fcitx5-frontend-gtk3
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
