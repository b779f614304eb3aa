#!/usr/bin/env bash
# Installs, from Debian's packages, everything gkcoord needs to build, run and
# test: compiler and CMake, GoogleTest and Google Benchmark, Qt 6 Widgets, the
# window font, Xvfb for the window tests, and the ru_RU.UTF-8 locale (whose
# decimal separator is ",") for the locale tests. Packages already present are
# left alone, so a second run is quick.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev libxcb1-dev qt6-translations-l10n
  fonts-liberation2 xvfb xauth icewm xdotool x11-utils imagemagick
  locales
  desktop-file-utils man-db dpkg-dev
  libgeographiclib-dev libproj-dev proj-bin libcsv-dev
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  echo "setup: generating the ru_RU.UTF-8 locale"
  $sudo sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
