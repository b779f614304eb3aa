#!/usr/bin/env bash
# Installs, from Debian's packages, everything gkcoord needs to build, run and
# test: compiler and CMake, GoogleTest and Google Benchmark, Qt 6 Widgets and
# Qt's translations, the window font, Xvfb and a window manager for the window
# tests, libcsv, GeographicLib and PROJ, GDAL (its library for the layers
# gkconv writes; ogrinfo, its Python bindings and gpsbabel as readers of them), and the ru_RU.UTF-8 locale (whose decimal
# separator is ",") for the locale tests. Packages already present are
# left alone, so a second run is quick and quiet.
# As root it installs them; as a user, through sudo; without sudo (or with a
# sudo that asks for a password where no terminal can answer) it names what
# is missing and the command for root, and exits 1. apt's output goes to
# a log that is shown only when apt fails.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev libxcb1-dev qt6-translations-l10n
  fonts-liberation2 xvfb xauth icewm xdotool x11-utils imagemagick
  locales
  desktop-file-utils man-db dpkg-dev lintian
  libgeographiclib-dev libproj-dev proj-bin libcsv-dev gdal-bin gpsbabel libgdal-dev libexpat1-dev python3-gdal
  python3-dev pybind11-dev python3-numpy python3-pytest python3-pyproj python3-ezdxf python3-qgis
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
need_locale=false
locale -a 2>/dev/null | grep -qix 'ru_RU.utf8' || need_locale=true
[ "${#missing[@]}" -gt 0 ] || $need_locale || exit 0

# How to run a command as root: directly, through sudo, or not at all.
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
  as_root=(sudo)  # without a password, or with a terminal to type it at
else
  why="no sudo"
  command -v sudo >/dev/null 2>&1 && why="sudo asks for a password, and there is no terminal"
  echo "setup: these Debian packages are missing and this user cannot install them ($why):" >&2
  [ "${#missing[@]}" -eq 0 ] || echo "  ${missing[*]}" >&2
  echo "Ask root to run:" >&2
  [ "${#missing[@]}" -eq 0 ] ||
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  $need_locale &&
    echo "  sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen && locale-gen" >&2
  echo "then run this again." >&2
  exit 1
fi

log=$(mktemp "${TMPDIR:-/tmp}/gkcoord-setup.XXXXXX.log")
run() {  # run DESCRIPTION COMMAND...: its output to the log, shown if it fails
  if ! "${as_root[@]}" "${@:2}" >> "$log" 2>&1; then
    echo "setup: $1 failed; its output:" >&2
    cat "$log" >&2
    echo "(kept in $log)" >&2
    exit 1
  fi
}
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
  run "apt-get update" apt-get update
  run "apt-get install" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
if $need_locale; then
  echo "setup: generating the ru_RU.UTF-8 locale"
  run "enabling the locale" sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen ||
    run "enabling the locale" sh -c "echo 'ru_RU.UTF-8 UTF-8' >> /etc/locale.gen"
  run "locale-gen" locale-gen
fi
rm -f "$log"
