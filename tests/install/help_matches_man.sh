#!/usr/bin/env bash
# gkconv --help and its man page name the same options: every option in one
# is in the other.
# Usage: help_matches_man.sh GKCONV MAN_PAGE
set -euo pipefail
gkconv=$1 page=$2
options() { grep -oE '(^|[ ,(])--?[a-z][a-z0-9-]*' | sed -E 's/^[ ,(]//' | grep -vE '^-(51|,5)$' | sort -u; }
help=$("$gkconv" --help | options)
man=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | sed 's/‐/-/g' | options)
if [ "$help" != "$man" ]; then
  echo "FAIL: options differ (< --help, > man page):"
  diff <(echo "$help") <(echo "$man") || true
  exit 1
fi
echo "help and man page agree: $(echo $help)"
