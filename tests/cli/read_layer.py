#!/usr/bin/python3
"""Prints a GIS file as GDAL's Python bindings read it back: each layer's
name, CRS authority code and fields with their types, then each feature's
values and point (or the WKT of an area), one line each."""
import sys

from osgeo import ogr, osr

ogr.UseExceptions()
ds = ogr.Open(sys.argv[1])
for layer in ds:
    srs = layer.GetSpatialRef()
    code = srs.GetAuthorityCode(None) if srs is not None else None
    defn = layer.GetLayerDefn()
    fields = [defn.GetFieldDefn(i) for i in range(defn.GetFieldCount())]
    print(f"layer {layer.GetName()} EPSG:{code} {layer.GetFeatureCount()} features")
    print(" ".join(f"{f.GetName()}:{f.GetTypeName()}" for f in fields))
    for feature in layer:
        g = feature.GetGeometryRef()
        if g is None:
            point = "-"
        elif g.GetGeometryType() in (ogr.wkbPoint, ogr.wkbPoint25D):
            point = f"{g.GetX():.3f} {g.GetY():.3f}"
        else:  # an area: its points, as read
            point = g.ExportToIsoWkt()
        values = "|".join(str(feature.GetField(i)) for i in range(len(fields)))
        print(f"{values} @ {point}")
