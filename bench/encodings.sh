#!/usr/bin/env bash
# The cost of decoding: the same table of points (an ID in Cyrillic, X, Y,
# semicolons) in UTF-8, in Windows-1251 and in UTF-16 with its byte order
# mark, each through the same gkconv at -j 1 and -j N, taking turns; the
# outputs must be byte for byte the same. Seconds as median (range) over
# RUNS runs, and each encoding against UTF-8.
# Usage: bench/encodings.sh [GKCONV] [POINTS]   (default build/bin/gkconv, 2000000)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
gkconv="${1:-$here/build/bin/gkconv}"
points="${2:-2000000}"
runs="${RUNS:-7}"
make_points="${MAKE_POINTS:-$here/build/bin/make_points}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_points" "$points" "$work/forward.txt" "$work/forward.dd"
"$gkconv" forward -j "$(nproc)" --batch "$work/forward.txt" |
  awk '{ printf "Пункт %d;%s;%s%s\n", NR, $7, $8, $9 }' > "$work/utf-8"
iconv -f utf-8 -t cp1251 "$work/utf-8" > "$work/cp1251"
iconv -f utf-8 -t utf-16 "$work/utf-8" > "$work/utf-16"

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
range() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { printf "%s-%s", a[1], a[NR] }'; }
seconds() {  # seconds INPUT JOBS: the wall-clock seconds, to the millisecond
  local TIMEFORMAT=%3R
  { time "$gkconv" inverse -j "$2" -t ';' --columns id=1,x=2,y=3 --format table \
      --batch "$work/$1" > "$work/$1.out" 2> /dev/null; } 2>&1
}
echo "points: $points, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs); $runs runs each,"
echo "the encodings taking turns; seconds as median (range)"
encodings=(utf-8 cp1251 utf-16)
for j in 1 "$(nproc)"; do
  declare -A t=()
  for i in $(seq "$runs"); do
    # A different encoding goes first in each run.
    for k in 0 1 2; do
      e=${encodings[$(( (i + k) % 3 ))]}
      t[$e]+=" $(seconds "$e" "$j")"
    done
    for e in cp1251 utf-16; do
      cmp -s "$work/utf-8.out" "$work/$e.out" || { echo "FAIL: $e output differs"; exit 1; }
    done
  done
  # shellcheck disable=SC2086
  base=$(median ${t[utf-8]})
  for e in "${encodings[@]}"; do
    # shellcheck disable=SC2086
    m=$(median ${t[$e]}); r=$(range ${t[$e]})
    printf '  -j %-3s %-7s %6s s (%s)  %s x UTF-8\n' "$j" "$e" "$m" "$r" \
      "$(awk -v a="$base" -v b="$m" 'BEGIN { printf "%.2f", b / a }')"
  done
  unset t
done
