#!/usr/bin/env bash
# gkconv's own GeoJSON and GPX writers against GDAL's drivers, on the same
# 1 million points: gkconv converts each point (WGS 84 latitude and
# longitude to X, Y: the datum shift and the series) and writes the
# document; ogr2ogr only copies the same points with their texts from a CSV
# into the document (no conversion at all). RUNS runs each, taking turns;
# medians (ranges) and GDAL / gkconv.
# Usage: bench/documents.sh [GKCONV] [POINTS]    RUNS=N (default 3)
set -euo pipefail
gkconv=$(realpath "${1:-build/bin/gkconv}")
points=${2:-1000000}
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v n="$points" 'BEGIN { print "id,lat,lon,X,Y"
  for (i = 1; i <= n; i++) printf "P%d,%.6f,%.6f,6189455.544,7 420919.619\n", i, 50 + (i % 9973) / 1000, 36 + (i % 6007) / 1000 }' \
  > "$work/points.csv"
awk -F, 'NR > 1 { print $1, $2, $3, "auto", 6 }' "$work/points.csv" > "$work/points.txt"
seconds() {  # the wall-clock seconds of a command, to the millisecond
  local TIMEFORMAT=%3R
  { time "$@" > /dev/null 2>&1; } 2>&1
}
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
range() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { printf "%s-%s", a[1], a[NR] }'; }
declare -A times
for ((r = 0; r < runs; r++)); do
  for format in geojson gpx; do
    times[gk_$format]+=" $(seconds "$gkconv" forward --datum wgs84 --format "$format" -j 1 \
      --batch "$work/points.txt" --columns id=1,lat=2,lon=3,cm=4,zone=5 -o "$work/gk.$format")"
    rm -f "$work/gdal.$format"
    options=(); [ "$format" = gpx ] && options=(-dsco GPX_USE_EXTENSIONS=YES)
    times[gdal_$format]+=" $(seconds ogr2ogr -f "${format/geojson/GeoJSON}" "${options[@]}" \
      "$work/gdal.$format" "$work/points.csv" -oo X_POSSIBLE_NAMES=lon -oo Y_POSSIBLE_NAMES=lat)"
    rm -f "$work/gdal.$format" "$work/gk.$format"
  done
done
echo "$points points, $runs runs each, taking turns; seconds, median (range)"
for format in geojson gpx; do
  gk=$(median ${times[gk_$format]}) gdal=$(median ${times[gdal_$format]})
  printf '%-8s gkconv (converting) %s (%s)   GDAL (copying) %s (%s)   GDAL / gkconv %.2f\n' \
    "$format" "$gk" "$(range ${times[gk_$format]})" "$gdal" "$(range ${times[gdal_$format]})" \
    "$(awk "BEGIN { print $gdal / $gk }")"
done
