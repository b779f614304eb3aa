#!/usr/bin/env bash
# Draws the README's picture of the overlays: the 1:100,000 sheets that meet
# a region around Moscow (their frames, blue) and the 1 km grid of zone 7
# over it (grey), in WGS 84, as gkconv writes them, burnt into a PNG by
# GDAL's own tools (gdal_rasterize; the frames twice more, a pixel aside,
# to be wider). Usage: scripts/overlay_picture.sh [GKCONV] [OUT.png]
#   default: build/bin/gkconv, docs/overlay.png
set -euo pipefail
cd "$(dirname "$0")/.."
gkconv=$(realpath "${1:-build/bin/gkconv}")
out=$(realpath -m "${2:-docs/overlay.png}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
region=(55.55 37.35 55.95 37.85)
"$gkconv" sheet --scale 100000 --region "${region[@]}" --datum wgs84 --format geojson > sheets.geojson
"$gkconv" grid --datum wgs84 --format geojson "${region[@]}" > grid.geojson
# 1.16 by 0.77 degrees: degrees of longitude are cos(55.7°) = 0.564 of those
# of latitude there, so the picture is 0.654 by 0.77, 680 by 800 pixels.
extent=(36.92 55.28 38.08 56.05) width=680 height=800
pixel_x=$(awk "BEGIN { print 1.16 / $width }") pixel_y=$(awk "BEGIN { print 0.77 / $height }")
gdal_rasterize -q -init 255 -burn 185 -burn 185 -burn 185 -ot Byte -of GTiff \
  -te "${extent[@]}" -ts "$width" "$height" -a_srs EPSG:4326 grid.geojson picture.tif
ogr2ogr -f GeoJSON frames.geojson sheets.geojson -nlt MULTILINESTRING
for shift in "0 0" "$pixel_x 0" "0 $pixel_y"; do
  set -- $shift
  ogr2ogr -f GeoJSON shifted.geojson frames.geojson -dialect sqlite \
    -sql "SELECT ShiftCoords(geometry, $1, $2) AS geometry FROM sheets"
  gdal_rasterize -q -b 1 -b 2 -b 3 -burn 30 -burn 70 -burn 200 shifted.geojson picture.tif
  rm -f shifted.geojson
done
gdal_translate -q -of PNG picture.tif "$out"
rm -f "$out.aux.xml"
echo "$out: the frames of $(grep -o '"name":"N-[^"]*"' sheets.geojson | cut -d'"' -f4 | tr '\n' ' ')and" \
     "$(grep -c '"axis"' grid.geojson || true) grid lines"
