#!/usr/bin/env bash
# With -o a GIS or CAD layer, what the conversion threads give: each layer
# format written from the same points with -j 1 and with the default -j
# (all cores), taking turns, RUNS times; seconds as median (range) and
# default / -j 1. The layer's writer (GDAL) is one thread either way.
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
echo "points: $points, cores: $(nproc); each command $runs times, -j 1 and the default taking turns"
printf '%-8s %20s %20s %10s\n' "layer" "-j 1" "default -j" "default/1"
for ext in gpkg shp fgb csv dxf; do
  declare -a one=() all=()
  for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 1 ]; then
      one+=("$(seconds -j 1 -o "$work/out/points.$ext")"); all+=("$(seconds -o "$work/out/points.$ext")")
    else
      all+=("$(seconds -o "$work/out/points.$ext")"); one+=("$(seconds -j 1 -o "$work/out/points.$ext")")
    fi
  done
  m1=$(median "${one[@]}"); ma=$(median "${all[@]}")
  printf '%-8s %7s (%11s) %7s (%11s) %10s\n' "$ext" "$m1" "$(range "${one[@]}")" "$ma" \
    "$(range "${all[@]}")" "$(awk -v a="$m1" -v b="$ma" 'BEGIN { printf "%.2f", b / a }')"
done
