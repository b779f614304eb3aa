#!/usr/bin/env bash
# With -o a GIS or CAD layer, what the conversion threads give: each layer
# format written from the same points with -j 1, -j 2 and -j on all cores,
# taking turns, RUNS times; seconds as median (range) and the ratios to
# -j 1. The layer's writer (GDAL) is one thread whatever -j.
# Usage: bench/layer_jobs.sh [GKCONV] [POINTS]   (default: build/bin/gkconv, 300000)
#   RUNS=N  runs of each command (default 5)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
gkconv=$(realpath "${1:-$here/build/bin/gkconv}")
points="${2:-300000}"
runs="${RUNS:-5}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/build/bin/make_points" "$points" "$work/forward.txt" "$work/forward.dd"
# An ID and the point, as a survey's file has them.
awk '{ print "P" NR, $0 }' "$work/forward.txt" > "$work/points.txt"
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
range() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { printf "%s-%s", a[1], a[NR] }'; }
seconds() {
  local TIMEFORMAT=%3R
  rm -rf "$work/out"; mkdir "$work/out"
  { time "$gkconv" forward --batch "$work/points.txt" \
      --columns id=1,latd=2,latm=3,lats=4,lond=5,lonm=6,lons=7,cm=8,zone=9 "$@" >/dev/null 2>&1; } 2>&1
}
cores=$(nproc)
echo "points: $points, cores: $cores; each command $runs times, -j 1, -j 2 and -j $cores taking turns"
printf '%-6s %20s %20s %20s %8s %8s\n' "layer" "-j 1" "-j 2" "-j $cores" "2/1" "$cores/1"
for ext in gpkg shp fgb csv dxf; do
  declare -a t1=() t2=() tn=()
  for i in $(seq "$runs"); do
    # Who goes first turns round from run to run.
    for j in $( [ $((i % 2)) -eq 1 ] && echo "1 2 $cores" || echo "$cores 2 1"); do
      t=$(seconds -j "$j" -o "$work/out/points.$ext")
      case $j in 1) t1+=("$t") ;; 2) t2+=("$t") ;; *) tn+=("$t") ;; esac
    done
  done
  m1=$(median "${t1[@]}"); m2=$(median "${t2[@]}"); mn=$(median "${tn[@]}")
  printf '%-6s %7s (%11s) %7s (%11s) %7s (%11s) %8s %8s\n' "$ext" "$m1" "$(range "${t1[@]}")" \
    "$m2" "$(range "${t2[@]}")" "$mn" "$(range "${tn[@]}")" \
    "$(awk -v a="$m1" -v b="$m2" 'BEGIN { printf "%.2f", b / a }')" \
    "$(awk -v a="$m1" -v b="$mn" 'BEGIN { printf "%.2f", b / a }')"
done
