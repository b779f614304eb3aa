#!/usr/bin/env bash
# Installs, from Debian's packages, what gkcoord needs.
# Usage: scripts/setup.sh [run|package|test]
#   run      what the program needs to build and run (scripts/run.sh): compiler
#            and CMake, Qt 6 Widgets and Qt's translations, the window font,
#            Xvfb (for a machine without a display), libcsv, GeographicLib,
#            PROJ, GDAL and expat
#   package  that and dpkg-dev, and pybind11 and numpy for the Python module,
#            to build the whole Debian package
#   test     (the default) everything the tests need besides: GoogleTest and
#            Google Benchmark, a window manager and X tools for the window
#            tests, the readers of gkconv's files (ogrinfo, GDAL's Python
#            bindings, gpsbabel, ezdxf, PyQGIS), pybind11 and numpy for the
#            Python module, lintian, mount (for the tests' own mount namespaces),
#            and the ru_RU.UTF-8 locale (whose decimal
#            separator is ",") for the locale tests
# Packages already present are left alone, so a second run is quick and quiet.
# As root it installs them; as a user, through sudo (which asks for the
# password where there is a terminal). A user who cannot (no sudo, not in the
# sudoers, a wrong password, a password but no terminal) is told why, with
# the missing packages and the command for root, and setup exits 1. apt's
# output goes to a log that is shown only when apt fails.
set -euo pipefail

profile=${1:-test}
run_packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev libxcb1-dev qt6-translations-l10n fonts-liberation2 xvfb xauth
  libgeographiclib-dev libproj-dev libcsv-dev libgdal-dev libexpat1-dev
)
test_packages=(
  dpkg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  icewm xdotool x11-utils imagemagick locales desktop-file-utils man-db lintian mount
  proj-bin gdal-bin gpsbabel python3-gdal
  python3-dev pybind11-dev python3-numpy python3-pytest python3-pyproj python3-ezdxf python3-qgis
)
case $profile in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" dpkg-dev python3-dev pybind11-dev python3-numpy) ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [run|package|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
need_locale=false
if [ "$profile" = test ]; then
  locale -a 2>/dev/null | grep -qix 'ru_RU.utf8' || need_locale=true
fi
[ "${#missing[@]}" -gt 0 ] || $need_locale || exit 0

# cannot REASON: this user cannot install; say why, what is missing and
# what root should run.
cannot() {
  echo "setup: these Debian packages are missing and this user cannot install them: $1" >&2
  [ "${#missing[@]}" -eq 0 ] || echo "  ${missing[*]}" >&2
  $need_locale && echo "  and the ru_RU.UTF-8 locale" >&2
  echo "Ask root to run (for example after su -):" >&2
  [ "${#missing[@]}" -eq 0 ] ||
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  $need_locale &&
    echo "  sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen && locale-gen" >&2
  echo "then run this again." >&2
  exit 1
}

# How to run a command as root: directly, through sudo, or not at all.
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif ! command -v sudo >/dev/null 2>&1; then
  cannot "it is not root, and sudo is not installed"
elif sudo -n true 2>/dev/null; then
  as_root=(sudo)  # no password asked
elif { : </dev/tty; } 2>/dev/null; then
  # sudo asks at the terminal; what it says (a wrong password, not in the
  # sudoers) is shown as it comes and kept for the reason.
  echo "setup: ${#missing[@]} packages to install; sudo asks for $(id -un)'s password"
  said=$(mktemp "${TMPDIR:-/tmp}/gkcoord-sudo.XXXXXX")
  set +e
  sudo -v 2>&1 >/dev/null | tee "$said" >&2
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -eq 0 ]; then
    rm -f "$said"
    as_root=(sudo)
  else
    reason=$(grep -v '^\[sudo\]' "$said" | tail -n 1 | sed 's/^sudo: //')
    rm -f "$said"
    cannot "sudo refused (${reason:-no reason given})"
  fi
else
  reason=$(sudo -n true 2>&1 | tail -n 1 | sed 's/^sudo: //') || true
  cannot "sudo would ask for a password (\"${reason:-a password is required}\") and there is no terminal to type it at"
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
started=$SECONDS
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${#missing[@]} packages (and what they depend on): ${missing[*]}"
  echo "setup: 1/2 apt-get update"
  run "apt-get update" apt-get update
  echo "setup: 2/2 apt-get install (downloads and unpacks; this is the long step)"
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
echo "setup: done in $((SECONDS - started)) s"
