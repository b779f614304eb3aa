#!/usr/bin/python3
"""The QGIS plugin's Processing provider in a QGIS without a window (PyQGIS,
offscreen): it loads as QGIS loads a plugin, and each algorithm's output,
read back, is what gkconv writes for the same points (its layers read by
GDAL): the digits, the fields, the CRS, the frames' corners and the grid's
vertices.
Usage: plugin_test.py GKCONV SOURCE_DIR BUILD_PYTHON_DIR"""
import os
import subprocess
import sys
import tempfile

GKCONV, SOURCE, MODULE = sys.argv[1:4]
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
sys.path[:0] = [MODULE, os.path.join(SOURCE, "qgis"), "/usr/share/qgis/python/plugins"]

from osgeo import ogr  # noqa: E402
from qgis.core import (QgsApplication, QgsFeature, QgsField, QgsGeometry,  # noqa: E402
                       QgsPointXY, QgsProject, QgsVectorFileWriter, QgsVectorLayer,
                       QgsCoordinateReferenceSystem, QgsCoordinateTransformContext)
from qgis.PyQt.QtCore import QVariant  # noqa: E402

app = QgsApplication([], False)
app.initQgis()
from processing.core.Processing import Processing  # noqa: E402
import processing  # noqa: E402
Processing.initialize()

import gkcoord_processing  # noqa: E402  (as QGIS imports a plugin: its folder's name)


class Iface:  # what classFactory is given; the provider needs none of it
    pass


plugin = gkcoord_processing.classFactory(Iface())
plugin.initGui()
provider = QgsApplication.processingRegistry().providerById("gkcoord")
assert provider is not None, "the provider is not registered"
ids = sorted(a.id() for a in provider.algorithms())
assert ids == ["gkcoord:fit_keys", "gkcoord:forward", "gkcoord:inverse", "gkcoord:kilometre_grid",
               "gkcoord:local_system", "gkcoord:sheet_frames", "gkcoord:use_epsg_5044"], ids
for algorithm in provider.algorithms():
    text = algorithm.shortHelpString()
    assert "<br><br>" in text and any("а" <= c <= "я" for c in text), algorithm.id()

work = tempfile.mkdtemp()
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  plugin {got!r}\n  gkconv {want!r}")


def gkconv(*args, stdin=None):
    run = subprocess.run([GKCONV, *args], input=stdin, capture_output=True, text=True,
                         env={**os.environ, "LC_ALL": "C"})
    assert run.returncode == 0, (args, run.stderr)
    return run.stdout


def read(path):
    """A layer's CRS code, fields and features (values and geometry WKT), by GDAL."""
    ds = ogr.Open(path)
    layers = []
    for layer in ds:
        srs = layer.GetSpatialRef()
        code = srs.GetAuthorityCode(None) if srs is not None else None
        defn = layer.GetLayerDefn()
        names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
        rows = [({n: f.GetField(n) for n in names}, f.GetGeometryRef().ExportToIsoWkt())
                for f in layer]
        layers.append((code, names, rows))
    return layers


def points_layer(name, crs, points, fields=("id", "note")):
    """A GeoPackage of points with text fields, as a user's layer."""
    layer = QgsVectorLayer(f"Point?crs={crs}", name, "memory")
    layer.dataProvider().addAttributes([QgsField(f, QVariant.String) for f in fields])
    layer.updateFields()
    for values, (x, y) in points:
        feature = QgsFeature(layer.fields())
        feature.setAttributes(list(values))
        feature.setGeometry(QgsGeometry.fromPointXY(QgsPointXY(x, y)))
        layer.dataProvider().addFeature(feature)
    path = os.path.join(work, name + ".gpkg")
    options = QgsVectorFileWriter.SaveVectorOptions()
    options.driverName = "GPKG"
    QgsVectorFileWriter.writeAsVectorFormatV3(layer, path, QgsCoordinateTransformContext(), options)
    return path


def run(algorithm, **parameters):
    out = os.path.join(work, algorithm.split(":")[1] + ".gpkg")
    if os.path.exists(out):
        os.remove(out)
    result = processing.run(algorithm, {**parameters, "OUTPUT": out})
    return read(result["OUTPUT"].split("|")[0])


def features(layers):
    return [row for _, _, rows in layers for row in rows]


# Forward: SK-42 points of two zones, and WGS 84 points (EPSG:5044).
sk42 = points_layer("sk42", "EPSG:4284", [(("P1", "найден"), (37.4125, 55.7915)),
                                          (("P2", ""), (37.5218, 55.8209)),
                                          (("P3", "zone 8"), (45.0, 56.0))])
wgs = points_layer("wgs", "EPSG:4326", [(("W1", "гps"), (37.4104, 55.7914)),
                                        (("W2", ""), (39.7, 47.2))])
for source, extra in ((sk42, []), (wgs, [])):
    got = run("gkcoord:forward", INPUT=source, DECIMAL=1)
    want_path = os.path.join(work, "want_forward.gpkg")
    if os.path.exists(want_path):
        os.remove(want_path)
    gkconv("forward", "--batch", source, "-o", want_path, *extra)
    want = read(want_path)
    check(f"forward {source}: CRS", got[0][0], want[0][0])
    names = ["id", "note", "X", "Y", "zone", "X_text", "Y_text"]
    check(f"forward {source}: fields", [n for n in got[0][1] if n != "fid"], names)
    got_rows = sorted(((r["id"], r["X_text"], r["Y_text"], r["X"], r["Y"], r["zone"])
                       for r, _ in features(got)))
    want_rows = sorted(((r["id"], r["X_text"], r["Y_text"], r["X"], r["Y"], r["zone"])
                        for r, _ in features(want)))
    check(f"forward {source}: values", got_rows, want_rows)
    # The points of the layer's zone where gkconv's layer of that zone has them.
    want_geometry = {r["id"]: g for r, g in want[0][2]}
    for r, g in got[0][2]:
        if r["id"] in want_geometry:
            check(f"forward {source} {r['id']}: point", g, want_geometry[r["id"]])

# 3-degree zone about 39.
got = run("gkcoord:forward", INPUT=sk42, ZONE_TYPE=1, CM="39", DECIMAL=1)
want_path = os.path.join(work, "want_forward3.gpkg")
gkconv("forward", "--batch", sk42, "--zone3", "39", "-o", want_path)
want = read(want_path)
check("forward 3-degree: CRS", got[0][0], want[0][0])
check("forward 3-degree: values", sorted((r["id"], r["X_text"], r["Y_text"]) for r, _ in features(got)),
      sorted((r["id"], r["X_text"], r["Y_text"]) for r, _ in features(want)))
check("forward 3-degree: points", sorted(g for _, g in features(got)), sorted(g for _, g in features(want)))

# Inverse: from the points of a Gauss-Krüger layer, and from X, Y fields.
zone7 = os.path.join(work, "zone7.gpkg")
gkconv("forward", "--batch", sk42, "--cm", "39", "-o", zone7)
got = run("gkcoord:inverse", INPUT=zone7)
want_path = os.path.join(work, "want_inverse.gpkg")
text = "".join(f"{r['X_text']} {r['Y_text'].replace(' ', '')}\n" for r, _ in features(read(zone7)))
want_lines = gkconv("inverse", "--batch", "--format", "table", stdin=text).splitlines()
check("inverse: CRS", got[0][0], "4284")
check("inverse: texts", [f"{r['B_text']} {r['L_text']}" for r, _ in features(got)],
      [" ".join(line.split()[2:]) for line in want_lines])
table = points_layer("table", "EPSG:4284", [(("1", "6186634.674", "7400423.090"), (0, 0))],
                     fields=("n", "X", "Y"))
got = run("gkcoord:inverse", INPUT=table, X_FIELD="X", Y_FIELD="Y", ZONE_TYPE=1)
check("inverse from fields", [(r["X"], r["B_text"], r["L_text"], r["B"]) for r, _ in features(got)],
      [("6186634.674", "55 47 30.5809", "37 24 45.0194", 55.79182804)])

# Sheet frames and the kilometre grid over an extent, against gkconv's layers.
extent = "37.4,37.8,55.6,55.9 [EPSG:4284]"
got = run("gkcoord:sheet_frames", EXTENT=extent, SCALE=3)
want_path = os.path.join(work, "want_sheets.gpkg")
gkconv("sheet", "--region", "--scale", "100000", "55.6", "37.4", "55.9", "37.8", "-o", want_path)
want = read(want_path)
check("sheet frames: fields", [n for n in got[0][1] if n != "fid"], want[0][1])
check("sheet frames: names and corners", [r for r, _ in features(got)],
      [r for r, _ in features(want)])
check("sheet frames: outlines", [g for _, g in features(got)], [g for _, g in features(want)])

got = run("gkcoord:kilometre_grid", EXTENT="37.4,37.6,55.9,56.0 [EPSG:4284]", STEP=5)
want_path = os.path.join(work, "want_grid.gpkg")
gkconv("grid", "--step", "5", "55.9", "37.4", "56", "37.6", "-o", want_path)
want = read(want_path)
check("grid: lines", [r for r, _ in features(got)], [r for r, _ in features(want)])
check("grid: vertices", [g for _, g in features(got)], [g for _, g in features(want)])

# A local system by its keys.
keys = os.path.join(SOURCE, "examples", "msk50.keys")
got = run("gkcoord:local_system", INPUT=sk42, KEYS=keys)
want_path = os.path.join(work, "want_local.gpkg")
gkconv("forward", "--batch", sk42, "--keys", keys, "-o", want_path)
check("local system", sorted((r["id"], r["X_text"], r["Y_text"]) for r, _ in features(got)),
      sorted((r["id"], r["X_text"], r["Y_text"]) for r, _ in features(read(want_path))))

# Keys from common points: the keys file gkconv fit writes for the same points.
with open(os.path.join(SOURCE, "examples", "common_points.csv"), encoding="utf-8") as f:
    rows = [line.split(";") for line in f.read().splitlines()[1:]]
common = points_layer("common", "EPSG:4284", [(r, (0, 0)) for r in rows],
                      fields=("id", "X", "Y", "x_local", "y_local"))
keys_out = os.path.join(work, "fitted.keys")
processing.run("gkcoord:fit_keys", {"INPUT": common, "ID_FIELD": "id", "X_FIELD": "X",
                                    "Y_FIELD": "Y", "X_LOCAL": "x_local", "Y_LOCAL": "y_local",
                                    "CM": "38 29 0", "OUTPUT": keys_out})
want = gkconv("fit", "--batch", os.path.join(SOURCE, "examples", "common_points.csv"), "-t", ";",
              "-d", ",", "--skip", "1", "--cm", "38 29 0")
with open(keys_out, encoding="utf-8") as f:
    check("fitted keys", f.read(), want)

# The project's SK-42 to WGS 84 transformation.
result = processing.run("gkcoord:use_epsg_5044", {})
now = QgsProject.instance().transformContext().calculateCoordinateOperation(
    QgsCoordinateReferenceSystem("EPSG:4284"), QgsCoordinateReferenceSystem("EPSG:4326"))
check("EPSG:5044 set", "+x=23.57" in now and "+y=-140.95" in now, True)
check("the one before said", bool(result["PREVIOUS"]), True)

plugin.unload()
check("unloaded", QgsApplication.processingRegistry().providerById("gkcoord"), None)
app.exitQgis()
if failures:
    print("FAIL:\n" + "\n".join(failures))
    sys.exit(1)
print("the QGIS provider gives gkconv's layers")
