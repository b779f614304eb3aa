#!/usr/bin/python3
"""Prints a layer as QGIS (PyQGIS, without a window) opens it, its default
style (NAME.qml beside it) loaded: whether it is valid, its CRS and count,
each field as name=the name QGIS shows, then each feature's values and
point, one line each."""
import os
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
from qgis.core import QgsApplication, QgsVectorLayer  # noqa: E402

app = QgsApplication([], False)
app.initQgis()
layer = QgsVectorLayer(sys.argv[1], "layer", "ogr")
print(f"valid {layer.isValid()} crs {layer.crs().authid()} features {layer.featureCount()}")
print(" ".join(f"{f.name()}={layer.attributeDisplayName(i)}" for i, f in enumerate(layer.fields())))
for feature in layer.getFeatures():
    point = feature.geometry().asPoint()
    values = "|".join(str(v) for v in feature.attributes())
    print(f"{values} @ {point.x():.3f} {point.y():.3f}")
app.exitQgis()
