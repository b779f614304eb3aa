#!/usr/bin/env bash
# Peak resident memory of gkconv --batch at -j 1, 8, 15 and 24 over inputs
# made to use memory: 10 million ordinary points, 20 million lines that each
# give an error ("x"), 3 million that each give a warning and a line, and
# 200 lines of 1 MiB (a field of a million digits, good and bad).
# Usage: bench/memory.sh [GKCONV]     (default build/bin/gkconv)
set -euo pipefail
cd "$(dirname "$0")/.."
gkconv="${1:-build/bin/gkconv}"
[ -x "$gkconv" ] || { scripts/setup.sh; scripts/build.sh >/dev/null; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bin/make_points 10000000 "$work/points" "$work/points.dd"
awk 'BEGIN { for (i = 0; i < 20000000; i++) print "x" }' > "$work/errors"
awk 'BEGIN { for (i = 0; i < 3000000; i++) print "5728374.726 710198.207" }' > "$work/warnings"
digits=$(head -c 1048500 /dev/zero | tr '\0' 1)
for _ in $(seq 100); do printf '5728374.726 %s\nx%s 1\n' "$digits" "$digits"; done > "$work/long"
printf '%-30s' "input"
for j in 1 8 15 24; do printf '%10s' "-j $j"; done
echo "   (peak RSS, MiB)"
for input in points errors warnings long; do
  direction=inverse
  [ "$input" = points ] && direction=forward
  printf '%-30s' "$input ($(wc -l < "$work/$input") lines)"
  for j in 1 8 15 24; do
    /usr/bin/time -o "$work/rss" -f %M "$gkconv" "$direction" --batch "$work/$input" -j "$j" \
      > /dev/null 2>&1 || true
    printf '%10s' "$(( $(tail -1 "$work/rss") / 1024 ))"
  done
  echo
done
