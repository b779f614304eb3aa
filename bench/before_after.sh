#!/usr/bin/env bash
# Two gkconv builds side by side on the same points, taking turns: the
# seconds of each batch at -j 1 and -j N (legacy lines, a delimited table,
# a GeoJSON document, the map sheets), as median (range) over RUNS runs, and
# new / old; every output compared byte for byte. For a change that must
# cost no speed. Build both the same way (a Release build of each tree).
# A row whose outputs differ (a change of output made on purpose between
# the two) is timed all the same and marked "differs"; the script goes on
# to the next row, and ends with exit 1 if any did.
# Usage: bench/before_after.sh OLD_GKCONV NEW_GKCONV [POINTS]   (default 3000000)
#   RUNS=N  runs of each command (default 7)
set -euo pipefail
old=$1 new=$2
points="${3:-3000000}"
runs="${RUNS:-7}"
here="$(cd "$(dirname "$0")/.." && pwd)"
make_points="${MAKE_POINTS:-$here/build/bin/make_points}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
"$make_points" "$points" "$work/forward.txt" "$work/forward.dd"
"$new" forward -j "$cores" --batch "$work/forward.txt" |
  awk '{ printf "%s %s%s\n", $7, $8, $9 }' > "$work/inverse.txt"
awk '{ printf "P%d;%s;%s\n", NR, $1, $2 }' "$work/inverse.txt" > "$work/inverse.csv"
awk 'NR % 5 == 1 { print $1, $2, $3, $4, $5, $6 }' "$work/forward.txt" > "$work/sheet.txt"

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
range() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { printf "%s-%s", a[1], a[NR] }'; }
seconds() {  # the wall-clock seconds of a command, to the millisecond
  local TIMEFORMAT=%3R
  { time "$@" > "$work/out" 2> /dev/null; } 2>&1
}

echo "points: $points, cores: $cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "each command $runs times, old and new taking turns (each first in every other run);"
echo "seconds as median (range)"
printf '%-40s %20s %20s %8s\n' "batch" "old" "new" "new/old"
run() {  # run NAME ARGS...
  local name=$1 same=yes; shift
  local -a to=() tn=()
  # Which goes first changes from run to run: neither gets the warmer turn.
  for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 1 ]; then
      to+=("$(seconds "$old" "$@")"); mv "$work/out" "$work/old.out"
      tn+=("$(seconds "$new" "$@")"); mv "$work/out" "$work/new.out"
    else
      tn+=("$(seconds "$new" "$@")"); mv "$work/out" "$work/new.out"
      to+=("$(seconds "$old" "$@")"); mv "$work/out" "$work/old.out"
    fi
    cmp -s "$work/new.out" "$work/old.out" || same=no
  done
  local mo mn
  mo=$(median "${to[@]}"); mn=$(median "${tn[@]}")
  printf '%-40s %6s (%11s) %6s (%11s) %8s\n' "$name" "$mo" "$(range "${to[@]}")" "$mn" \
    "$(range "${tn[@]}")" "$(awk -v a="$mo" -v b="$mn" 'BEGIN { printf "%.3f", b / a }')"
  if [ "$same" = no ]; then
    echo "  differs: the two builds' outputs are not the same"
    differ=$((differ + 1))
  fi
}
differ=0
for j in 1 "$cores"; do
  run "forward -j $j" forward -j "$j" -d . --batch "$work/forward.txt"
  run "inverse -j $j" inverse -j "$j" -d . --batch "$work/inverse.txt"
  run "inverse -j $j --format table -t ';'" inverse -j "$j" -d . -t ';' --skip 0 \
    --columns x=2,y=3 --format table --batch "$work/inverse.csv"
  run "inverse -j $j --format geojson" inverse -j "$j" -d . --datum wgs84 --format geojson \
    --batch "$work/inverse.txt"
  run "sheet -j $j ($((points / 5)) points)" sheet -j "$j" -d . --batch "$work/sheet.txt"
done
[ "$differ" -eq 0 ] || { echo "$differ rows with outputs that differ"; exit 1; }
