#!/usr/bin/env bash
# What a failing line costs beside a good one: the same million points,
# forward and inverse, good and spoiled in the usual ways (a text that is
# no number, a value out of range, a line short of fields), each file
# through gkconv -j 1 with its errors written to a file, the files of a
# direction taking turns. Seconds as median (range) over RUNS runs, and each
# file's time over the good file's (target: at most 5).
# Usage: bench/error_lines.sh [GKCONV] [POINTS]   (default build/bin/gkconv, 1000000)
#   OLD_GKCONV=PATH  another build timed in the same turns, its ratios beside
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
gkconv="${1:-$here/build/bin/gkconv}"
points="${2:-1000000}"
runs="${RUNS:-5}"
make_points="${MAKE_POINTS:-$here/build/bin/make_points}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_points" "$points" "$work/forward.good" "$work/forward.dd"
awk '{ $1 = "x"; print }' "$work/forward.good" > "$work/forward.text"     # no number
awk '{ $1 = 95; print }' "$work/forward.good" > "$work/forward.range"     # beyond 90
awk '{ $2 = 61; print }' "$work/forward.good" > "$work/forward.minutes"   # minutes 61
awk '{ print $1, $2, $3 }' "$work/forward.good" > "$work/forward.short"   # 3 of 8 fields
"$gkconv" forward -j "$(nproc)" --batch "$work/forward.good" |
  awk '{ printf "%s %s%s\n", $7, $8, $9 }' > "$work/inverse.good"
awk '{ print "x" $1, $2 }' "$work/inverse.good" > "$work/inverse.text"
awk '{ print $1, "99" $2 }' "$work/inverse.good" > "$work/inverse.range"  # zone digits 99..
awk '{ print "1" $1, $2 }' "$work/inverse.good" > "$work/inverse.minutes" # beyond the pole
awk '{ print $1 }' "$work/inverse.good" > "$work/inverse.short"

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
range() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { printf "%s-%s", a[1], a[NR] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
seconds() {  # seconds GKCONV DIRECTION FILE
  local TIMEFORMAT=%3R
  { time "$1" "$2" -j 1 --batch "$work/$2.$3" > "$work/out" 2> "$work/err" || true; } 2>&1
}
echo "points: $points, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs); $runs runs,"
echo "the files of a direction taking turns; seconds as median (range), ratio to the good file"
declare -A label=([good]="good" [text]="a text, no number" [range]="out of range"
                  [minutes]="minutes 61 / beyond the pole" [short]="short of fields")
kinds=(good text range minutes short)
for dir in forward inverse; do
  declare -A t=() o=()
  for i in $(seq "$runs"); do
    for k in 0 1 2 3 4; do
      kind=${kinds[$(( (i + k) % 5 ))]}
      t[$kind]+=" $(seconds "$gkconv" "$dir" "$kind")"
      [ -n "${OLD_GKCONV:-}" ] && o[$kind]+=" $(seconds "$OLD_GKCONV" "$dir" "$kind")"
    done
  done
  read -r -a g <<< "${t[good]}"
  good=$(median "${g[@]}")
  if [ -n "${OLD_GKCONV:-}" ]; then read -r -a g <<< "${o[good]}"; old_good=$(median "${g[@]}"); fi
  for kind in "${kinds[@]}"; do
    read -r -a v <<< "${t[$kind]}"
    m=$(median "${v[@]}")
    line=$(printf '  %-8s %-30s %7s s (%s)  %5sx' "$dir" "${label[$kind]}" "$m" "$(range "${v[@]}")" \
           "$(ratio "$m" "$good")")
    if [ -n "${OLD_GKCONV:-}" ]; then
      read -r -a v <<< "${o[$kind]}"
      om=$(median "${v[@]}")
      line+=$(printf '   OLD_GKCONV %7s s  %5sx' "$om" "$(ratio "$om" "$old_good")")
    fi
    echo "$line"
  done
  unset t o
done
