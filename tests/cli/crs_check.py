#!/usr/bin/python3
"""Every point of every layer of a file taken by GDAL from the layer's CRS to
EPSG:4284 (SK-42's geographic CRS), as QGIS takes it: the largest distance,
in metres, from the latitude and longitude of its fields lat and lon (decimal
degrees), and the geographic CRSs the layers are on.

Usage: crs_check.py FILE"""
import math
import sys

from osgeo import ogr, osr

osr.UseExceptions()
target = osr.SpatialReference()
target.ImportFromEPSG(4284)
target.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
worst, bases, count = 0.0, set(), 0
data = ogr.Open(sys.argv[1])
for layer in data:
    source = layer.GetSpatialRef()
    source.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    bases.add(source.GetAuthorityCode("GEOGCS"))
    to_sk42 = osr.CoordinateTransformation(source, target)
    for feature in layer:
        g = feature.GetGeometryRef()
        lon, lat, _ = to_sk42.TransformPoint(g.GetX(), g.GetY())
        want_lat, want_lon = float(feature["lat"]), float(feature["lon"])
        d_lon = (lon - want_lon + 180) % 360 - 180
        north = (lat - want_lat) * 111320
        east = d_lon * 111320 * math.cos(math.radians(want_lat))
        worst = max(worst, math.hypot(north, east))
        count += 1
print(f"{count} points, at most {worst:.2f} m, on {' '.join(sorted(map(str, bases)))}")
