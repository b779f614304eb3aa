#!/usr/bin/python3
"""Draws the README's picture of the QGIS plugin at work: in a QGIS without
a window (PyQGIS, offscreen), the provider's 1:100,000 sheet frames (blue,
named) and 1 km grid of zone 7 (grey) over a region around Moscow, and the
README's points (examples/points.csv) converted by its forward algorithm
(red, with their X), rendered in SK-42 (EPSG:4284) to a PNG.
Usage: scripts/qgis_picture.py [BUILD_PYTHON_DIR] [OUT.png]
  default: build/python, docs/qgis.png"""
import os
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.dirname(here)
module = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(source, "build", "python"))
out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(source, "docs", "qgis.png"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
sys.path[:0] = [module, os.path.join(source, "qgis"), "/usr/share/qgis/python/plugins"]

from qgis.core import (QgsApplication, QgsCoordinateReferenceSystem, QgsMapRendererParallelJob,  # noqa: E402
                       QgsMapSettings, QgsPalLayerSettings, QgsRectangle, QgsTextFormat,
                       QgsVectorLayer, QgsVectorLayerSimpleLabeling)
from qgis.PyQt.QtCore import QSize  # noqa: E402
from qgis.PyQt.QtGui import QColor, QFont  # noqa: E402

app = QgsApplication([], False)
app.initQgis()
from processing.core.Processing import Processing  # noqa: E402
import processing  # noqa: E402
Processing.initialize()
import gkcoord_processing  # noqa: E402

plugin = gkcoord_processing.classFactory(None)
plugin.initProcessing()
work = tempfile.mkdtemp()
region = "37.3,37.95,55.55,55.95 [EPSG:4284]"
frames = processing.run("gkcoord:sheet_frames", {"EXTENT": region, "SCALE": 3,
                                                  "OUTPUT": os.path.join(work, "frames.gpkg")})["OUTPUT"]
grid = processing.run("gkcoord:kilometre_grid", {"EXTENT": region, "STEP": 1,
                                                 "OUTPUT": os.path.join(work, "grid.gpkg")})["OUTPUT"]
csv = os.path.join(source, "examples", "points.csv")
# The points' angles are "D M S" texts: the layer of their degrees.
memory = QgsVectorLayer("Point?crs=EPSG:4284&field=id:string", "points", "memory")
from qgis.core import QgsFeature, QgsGeometry, QgsPointXY  # noqa: E402
features = []
for f in QgsVectorLayer(f"file://{csv}?delimiter=,&geomType=none", "t", "delimitedtext").getFeatures():
    d = lambda t: sum(float(v) / 60 ** i for i, v in enumerate(str(t).split()))  # noqa: E731
    feature = QgsFeature(memory.fields())
    feature.setAttributes([f["id"]])
    feature.setGeometry(QgsGeometry.fromPointXY(QgsPointXY(d(f["lon"]), d(f["lat"]))))
    features.append(feature)
memory.dataProvider().addFeatures(features)
converted = processing.run("gkcoord:forward", {"INPUT": memory,
                                               "OUTPUT": os.path.join(work, "points.gpkg")})["OUTPUT"]

layers = []
for path, name, color, width, label in ((converted, "points", "#d62728", 0, "X_text"),
                                        (frames, "frames", "#1f4fb4", 0.8, "name"),
                                        (grid, "grid", "#9a9a9a", 0.2, None)):
    layer = QgsVectorLayer(path, name, "ogr")
    symbol = layer.renderer().symbol()
    if name == "points":
        symbol.setColor(QColor(color))
        symbol.setSize(2.4)
    elif name == "frames":
        symbol.symbolLayer(0).setFillColor(QColor(0, 0, 0, 0))
        symbol.symbolLayer(0).setStrokeColor(QColor(color))
        symbol.symbolLayer(0).setStrokeWidth(width)
    else:
        symbol.setColor(QColor(color))
        symbol.setWidth(width)
    if label:
        settings = QgsPalLayerSettings()
        settings.fieldName = label
        text = QgsTextFormat()
        text.setFont(QFont("Liberation Sans"))
        text.setSize(7 if name == "points" else 12)
        text.setColor(QColor(color))
        settings.setFormat(text)
        layer.setLabeling(QgsVectorLayerSimpleLabeling(settings))
        layer.setLabelsEnabled(True)
    layers.append(layer)

settings = QgsMapSettings()
settings.setLayers(layers)
settings.setDestinationCrs(QgsCoordinateReferenceSystem("EPSG:4284"))
settings.setBackgroundColor(QColor("white"))
# Degrees of longitude are cos(55.75) = 0.563 of those of latitude there.
settings.setExtent(QgsRectangle(37.24, 55.50, 38.01, 56.00))
settings.setOutputSize(QSize(760, 880))
job = QgsMapRendererParallelJob(settings)
job.start()
job.waitForFinished()
os.makedirs(os.path.dirname(out), exist_ok=True)
job.renderedImage().save(out, "png")
print(f"qgis_picture: {out}")
app.exitQgis()
