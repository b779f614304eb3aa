#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a user gets: the
# two programs, the desktop entry (desktop-file-validate says nothing), the
# icon, and man pages that render without a warning.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*"; exit 1; }
for f in bin/gkcoord bin/gkconv share/applications/gkcoord.desktop \
         share/icons/hicolor/scalable/apps/gkcoord.svg share/man/man1/gkconv.1.gz \
         share/man/man1/gkcoord.1.gz share/doc/gkcoord/copyright share/doc/gkcoord/changelog.gz; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
# With the Python module comes the QGIS plugin over it.
if compgen -G "$prefix/lib/python3/dist-packages/gkcoord*.so" >/dev/null; then
  for f in metadata.txt __init__.py algorithms.py crs.py plugin.py provider.py; do
    [ -e "$prefix/share/qgis/python/plugins/gkcoord_processing/$f" ] ||
      fail "the QGIS plugin's $f is not installed"
  done
fi
out=$(desktop-file-validate "$prefix/share/applications/gkcoord.desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
for page in gkconv gkcoord; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "SK-42" ||
    fail "man $page does not render its limitations"
  "$(dirname "$0")/man_locales.py" "$(dirname "$0")/../../dist/$page.1" \
    "$prefix/share/man/man1/$page.1.gz" >/dev/null || fail "man $page under the C locale"
done
got=$("$prefix/bin/gkconv" forward -d , 51 38 43,9023 24 02 13,1360 21 6)
[ "$got" = "51 38 43,9023  24 02 13,1360  5728374,724  4 710198,207" ] || fail "installed gkconv: $got"
echo "install OK"
