#!/usr/bin/env bash
# gkconv --help and its man page name the same options, and the same values
# of the options that list them (--format A|B|...): every one in one is in
# the other.
# Usage: help_matches_man.sh GKCONV MAN_PAGE
set -euo pipefail
gkconv=$1 page=$2
options() { grep -oE '(^|[ ,(])--?[a-z][a-z0-9-]*' | sed -E 's/^[ ,(]//' | grep -vE '^-(51|,5)$' | sort -u; }
values() { grep -oE -- '^ +--(format|method|datum|model|errors)[ =][a-z0-9]+(\|[a-z0-9.-]+)+' | sed -E 's/^ +//; s/=/ /' | sort -u; }
values_but_layers() { values | sed -E 's/\|gpkg\|shp\|fgb\|csv\|dxf$//'; }
# agree WHAT LIST_FUNCTION: the list from --help is the list from the man page.
agree() {
  local help man
  help=$("$gkconv" --help | "$2")
  man=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | sed 's/‐/-/g' | "$2")
  if [ "$help" != "$man" ]; then
    echo "FAIL: $1 differ (< --help, > man page):"
    diff <(echo "$help") <(echo "$man") || true
    exit 1
  fi
}
agree "options" options
if "$gkconv" --help | grep -qE -- '^  --format [a-z|]*gpkg'; then
  agree "the values of an option" values
else
  # A build without GDAL writes no layers: its --format names fewer.
  agree "the values of an option" values_but_layers
fi
echo "help and man page agree: $("$gkconv" --help | options | tr '\n' ' ')"
