#!/usr/bin/env bash
# Runs every example command of the README and of gkconv's man page and
# compares its output with the lines shown under it ("..." after them: the
# output starts with them). README commands run in a folder that holds
# examples/ (as in the source tree), the man page's beside the example files.
# A command must exit 0 unless what is shown under it is gkconv's error.
# Usage: doc_examples.sh GKCONV SOURCE_DIR [GEODESY GDAL]   (ON or OFF: what
# the build has; without them it is found out from gkconv)
set -uo pipefail
gkconv=$(realpath "$1") src=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/readme" "$work/man"
ln -s "$src/examples" "$work/readme/examples"
for f in "$src"/examples/*; do ln -s "$f" "$work/man/"; done
mkdir -p "$work/bin"
ln -s "$gkconv" "$work/bin/gkconv"
export PATH="$work/bin:$PATH" LC_ALL=C
commands=0 failures=0
# A build without GeographicLib and PROJ refuses the rigorous method and the
# datum shift: their examples are left out there; without GDAL there are no
# layers, and their examples are left out too. What the build has is said
# by its options; a rigorous command that fails in a build with them fails.
transforms=true layers=true
if [ $# -ge 4 ]; then
  [ "$3" = ON ] || transforms=false
  [ "$4" = ON ] || layers=false
else
  gkconv forward --method rigorous 51 38 43.9023 24 02 13.1360 21 6 >/dev/null 2>&1 ||
    transforms=false
  gkconv --help | grep -q 'kml|gpkg' || layers=false
fi

# check DIR COMMAND EXPECTED PREFIX: runs COMMAND in DIR
check() {
  if ! $transforms && [[ $2 == *rigorous* || $2 == *wgs84* || $2 == *helmert* ]]; then return; fi
  if ! $layers && [[ $2 == *.gpkg* || $2 == *.dxf* || $2 == ogrinfo* || $2 == *--batch*.gpx* ]]; then
    return
  fi
  local out status
  out=$(cd "$1" && bash -c "$2" 2>&1)
  status=$?
  commands=$((commands + 1))
  if [ "$status" -ne 0 ] && ! grep -q '^gkconv: ' <<<"$3"; then
    failures=$((failures + 1))
    echo "FAIL (exit $status): $2"
    printf '%s\n' "$out" | head -3
    return
  fi
  if [ "$4" = 1 ]; then out=$(printf '%s\n' "$out" | head -n "$(printf '%s' "$3" | grep -c '')"); fi
  if [ -n "$3" ] && [ "$out" != "$3" ]; then
    failures=$((failures + 1))
    echo "FAIL: $2"
    diff <(printf '%s\n' "$3") <(printf '%s\n' "$out") | head -6
  fi
}

# The README: "$ build/bin/gkconv ..." lines in its sh blocks.
run_blocks() {  # run_blocks DIR < lines of "cmd\x1fexpected\x1fprefix" records
  while IFS=$'\x1f' read -r -d $'\x1e' cmd expected prefix; do
    check "$1" "$cmd" "$expected" "$prefix"
  done
}
run_blocks "$work/readme" < <(awk '
  function flush() { if (cmd != "") printf "%s\x1f%s\x1f%d\x1e", cmd, want, prefix; cmd = ""; want = ""; prefix = 0 }
  /^```sh/ { inblock = 1; next }
  /^```/ { if (inblock) flush(); inblock = 0; next }
  !inblock { next }
  /^\$ / { flush(); cmd = substr($0, 3); gsub(/build\/bin\/gkconv/, "gkconv", cmd); next }
  /^#/ { flush(); next }
  /^\.\.\.$/ { prefix = 1; next }
  cmd != "" { want = want (want == "" ? "" : "\n") $0 }
' "$src/README.md")

# The man page: "$ gkconv ..." lines in its .nf blocks, "\e" continuing a line.
run_blocks "$work/man" < <(awk '
  function unescape(s) {
    gsub(/\\-/, "-", s); gsub(/\\\(aq/, "\047", s); gsub(/\\\(dq/, "\"", s); gsub(/\\&/, "", s); gsub(/\\\(de/, "°", s)
    gsub(/\\e/, "\\", s); return s
  }
  function flush() { if (cmd != "") printf "%s\x1f%s\x1f%d\x1e", cmd, want, prefix; cmd = ""; want = ""; prefix = 0 }
  /^\.nf/ { inblock = 1; next }
  /^\.fi/ { flush(); inblock = 0; next }
  !inblock || /^\.R[SE]/ { next }
  { line = unescape($0) }
  cont { cmd = cmd " " line; sub(/[ \t]+/, " ", cmd); cont = (cmd ~ /\\$/); if (cont) sub(/ *\\$/, "", cmd); next }
  line ~ /^\$ / { flush(); cmd = substr(line, 3); cont = (cmd ~ /\\$/); if (cont) sub(/ *\\$/, "", cmd); next }
  line == "..." { prefix = 1; next }
  cmd != "" { want = want (want == "" ? "" : "\n") line }
' "$src/dist/gkconv.1")

echo "doc_examples: $commands commands, $failures failed"
[ "$failures" -eq 0 ] && [ "$commands" -gt 10 ]
