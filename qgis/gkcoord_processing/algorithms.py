"""The algorithms of the gkcoord provider. Every number and text comes from
the gkcoord module, as gkconv writes it; the layers are gkconv's layers in
fields, CRS and geometry."""
import math

import gkcoord
from qgis.core import (QgsCoordinateReferenceSystem, QgsFeature, QgsFeatureSink, QgsField,
                       QgsFields, QgsGeometry, QgsPointXY, QgsProcessing, QgsProcessingAlgorithm,
                       QgsProcessingException, QgsProcessingOutputString,
                       QgsProcessingParameterEnum, QgsProcessingParameterExtent,
                       QgsProcessingParameterFeatureSink, QgsProcessingParameterFeatureSource,
                       QgsProcessingParameterBoolean, QgsProcessingParameterField,
                       QgsProcessingParameterFile, QgsProcessingParameterFileDestination,
                       QgsProcessingParameterNumber, QgsProcessingParameterString, QgsProject,
                       QgsWkbTypes)
from qgis.PyQt.QtCore import QVariant

from .crs import SK42, WGS84, ToSk42, gauss_kruger_of, local_crs, sk42_wgs84_operation, zone_crs

SCALES = [1000000, 500000, 200000, 100000, 50000, 25000, 10000, 5000, 2000]
DECIMALS = [",", "."]


def _number(text):
    return float(text.replace(",", ".").replace(" ", ""))


def _degrees(dms):
    """'55 47 30.5809' (as the module writes an angle) in degrees."""
    d, m, s = (float(v.replace(",", ".")) for v in dms.split())
    sign = -1 if dms.lstrip().startswith("-") else 1
    return sign * (abs(d) + m / 60 + s / 3600)


def _meridian(text, feedback_name="central meridian"):
    """A typed central meridian: None for 'auto', else degrees (or 'D M S')."""
    text = (text or "").strip()
    if text.lower() in ("", "auto"):
        return None
    try:
        return _degrees(text) if " " in text else float(text.replace(",", "."))
    except ValueError:
        raise QgsProcessingException(f"the {feedback_name} is degrees or 'D M S', not '{text}'")


def _result_fields(source_fields, results):
    """The input's fields and the results after them; an input field of a
    result's name (case aside) is renamed column_N, as gkconv does."""
    taken = {name.lower() for name, _ in results}
    fields = QgsFields()
    for i, field in enumerate(source_fields):
        copy = QgsField(field)
        if field.name().lower() in taken:
            copy.setName(f"column_{i + 1}")
        fields.append(copy)
    for name, kind in results:
        fields.append(QgsField(name, kind))
    return fields


class Base(QgsProcessingAlgorithm):
    """An algorithm's name, its title and its help (English, then Russian)
    are its class's NAME, DISPLAY and HELP."""
    NAME = DISPLAY = ""
    HELP = ("", "")

    def createInstance(self):  # noqa: N802
        return type(self)()

    def name(self):
        return self.NAME

    def displayName(self):  # noqa: N802
        return self.DISPLAY

    def shortHelpString(self):  # noqa: N802
        return f"{self.HELP[0]}<br><br>{self.HELP[1]}"

    def _report_failures(self, feedback, failed, total):
        if failed:
            feedback.reportError(f"{failed} of {total} points did not convert and are not in "
                                 "the output")

    def group(self):
        return "SK-42 Gauss-Krüger"

    def groupId(self):  # noqa: N802
        return "sk42"

    def _points(self, source, feedback):
        """Each feature with its point, or the reason it has none, and each
        point's SK-42 (longitude, latitude) ((0, 0) where it has none)."""
        to_sk42 = ToSk42(source.sourceCrs(), QgsProject.instance().transformContext())
        feedback.pushInfo(f"To SK-42 latitude and longitude: {to_sk42.how}")
        out = []
        for feature in source.getFeatures():
            geometry = feature.geometry()
            if geometry.isEmpty() or QgsWkbTypes.geometryType(geometry.wkbType()) != QgsWkbTypes.PointGeometry:
                out.append((feature, None, "the feature has no point"))
                continue
            if geometry.isMultipart():
                parts = geometry.asMultiPoint()
                if len(parts) != 1:
                    out.append((feature, None, f"the feature has {len(parts)} points, not one"))
                    continue
                point = parts[0]
            else:
                point = geometry.asPoint()
            out.append((feature, point, ""))
        geographic = [to_sk42(p.x(), p.y()) if p is not None else (0.0, 0.0) for _, p, _ in out]
        return out, geographic


class Forward(Base):
    INPUT, ZONE_TYPE, CM, DECIMAL, OUTPUT = "INPUT", "ZONE_TYPE", "CM", "DECIMAL", "OUTPUT"

    NAME = "forward"
    DISPLAY = "Latitude, longitude to X, Y (геодезические в прямоугольные)"
    HELP = (
            "Points of any CRS to SK-42 Gauss-Krüger X, Y by the classic closed formulas, digit "
            "for digit as gkconv and the survey records: the points are taken to SK-42 latitude "
            "and longitude (WGS 84 by EPSG:5044, as gkconv --datum wgs84; the log says which "
            "transformation), converted in the 6-degree zone that holds each (central meridian "
            "auto) or in the zone typed, and written in the zone's CRS with every input field "
            "and X, Y (metres; Y without the zone digits), zone, X_text and Y_text (as the "
            "window prints them). Points of other zones keep their own X, Y in the fields and "
            "are drawn in the layer's zone.",
            "Точки в любой системе координат в прямоугольные X, Y СК-42 по классическим "
            "формулам, цифра в цифру как gkconv и каталоги: точки пересчитываются в широту и "
            "долготу СК-42 (из WGS 84 по EPSG:5044, как gkconv --datum wgs84; преобразование "
            "указано в журнале), переводятся в 6-градусной зоне точки (осевой меридиан auto) "
            "или в заданной зоне и записываются в системе координат зоны со всеми полями "
            "входного слоя и X, Y (метры; Y без номера зоны), zone, X_text, Y_text.")

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterFeatureSource(
            self.INPUT, "Points", [QgsProcessing.TypeVectorPoint]))
        self.addParameter(QgsProcessingParameterEnum(
            self.ZONE_TYPE, "Zone type", options=["6-degree", "3-degree"], defaultValue=0))
        self.addParameter(QgsProcessingParameterString(
            self.CM, "Central meridian (degrees or D M S; auto: the point's 6-degree zone)",
            defaultValue="auto"))
        self.addParameter(QgsProcessingParameterEnum(
            self.DECIMAL, "Decimal separator of X_text, Y_text", options=DECIMALS, defaultValue=0))
        self.addParameter(QgsProcessingParameterFeatureSink(
            self.OUTPUT, "Gauss-Krüger points", QgsProcessing.TypeVectorPoint))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        source = self.parameterAsSource(parameters, self.INPUT, context)
        six = self.parameterAsEnum(parameters, self.ZONE_TYPE, context) == 0
        cm = _meridian(self.parameterAsString(parameters, self.CM, context))
        decimal = DECIMALS[self.parameterAsEnum(parameters, self.DECIMAL, context)]
        if not six and cm is None:
            raise QgsProcessingException("a 3-degree zone needs its central meridian")
        points, geographic = self._points(source, feedback)
        zone_type = 6 if six else 3
        texts = gkcoord.forward_texts([g[1] for g in geographic], [g[0] for g in geographic],
                                      cm=cm, zone_type=zone_type, decimal=decimal, errors="none")
        converted = [t for (f, p, why), t in zip(points, texts) if p is not None and t]
        if not converted:
            raise QgsProcessingException("no point of the layer converts")
        # The layer's zone: the one typed, else the first point's.
        layer_zone = converted[0][2] if six else 0
        layer_cm = cm if cm is not None else 6 * layer_zone - 3
        crs, easting = zone_crs(layer_zone, layer_cm)
        feedback.pushInfo(f"The layer's CRS: {crs.authid() or crs.toProj()}")
        fields = _result_fields(source.fields(), [
            ("X", QVariant.Double), ("Y", QVariant.Double), ("zone", QVariant.Int),
            ("X_text", QVariant.String), ("Y_text", QVariant.String)])
        sink, dest = self.parameterAsSink(parameters, self.OUTPUT, context, fields,
                                          QgsWkbTypes.Point, crs)
        failed = other_zones = 0
        for (feature, point, why), (lon, lat), text in zip(points, geographic, texts):
            if feedback.isCanceled():
                break
            if point is not None and text is None:
                try:
                    gkcoord.forward_texts([lat], [lon], cm=cm, zone_type=zone_type)
                except gkcoord.Error as e:
                    why = str(e).split(": ", 1)[-1]
            if why:
                failed += 1
                feedback.reportError(f"feature {feature.id()}: {why}; it is left out")
                continue
            x_text, y_text, zone = text
            y_plain = y_text.split()[-1]
            if six and zone != layer_zone:
                other_zones += 1
                # Drawn in the layer's zone; its fields keep its own.
                x_draw, y_draw, _ = gkcoord.forward_texts([lat], [lon], cm=layer_cm)[0]
            else:
                x_draw, y_draw = x_text, y_text
            out = QgsFeature(fields)
            out.setAttributes(feature.attributes() + [_number(x_text), _number(y_plain), zone,
                                                      x_text, y_text])
            out.setGeometry(QgsGeometry.fromPointXY(
                QgsPointXY(_number(y_draw) + easting, _number(x_draw))))
            sink.addFeature(out, QgsFeatureSink.FastInsert)
        if other_zones:
            feedback.pushWarning(f"{other_zones} points are in other zones than the layer's "
                                 f"{layer_zone}: their fields hold their own zone's X, Y")
        self._report_failures(feedback, failed, len(points))
        return {self.OUTPUT: dest}


class Inverse(Base):
    INPUT, X_FIELD, Y_FIELD, ZONE_TYPE, CM, OUTPUT = (
        "INPUT", "X_FIELD", "Y_FIELD", "ZONE_TYPE", "CM", "OUTPUT")
    ZONE_TYPES = ["from the layer's CRS", "6-degree (the zone digits in Y)", "3-degree"]

    NAME = "inverse"
    DISPLAY = "X, Y to latitude, longitude (прямоугольные в геодезические)"
    HELP = (
            "SK-42 Gauss-Krüger X, Y to latitude and longitude by the classic formulas: from the "
            "points of a layer in an SK-42 Gauss-Krüger CRS (its zone from the CRS), or from "
            "X and Y fields of any layer or table with the zone type (a 6-degree Y carries its "
            "zone digits; a 3-degree zone needs its central meridian). The output is a layer in "
            "EPSG:4284 with every input field and B, L (decimal degrees) and B_text, L_text "
            "(degrees, minutes and seconds), as gkconv writes them.",
            "Прямоугольные X, Y СК-42 в широту и долготу по классическим формулам: из точек "
            "слоя в системе координат зоны Гаусса-Крюгера СК-42 (зона из системы координат) "
            "или из полей X и Y любого слоя или таблицы с типом зоны. Результат: слой в "
            "EPSG:4284 со всеми полями и B, L (градусы) и B_text, L_text (градусы, минуты, "
            "секунды), как их пишет gkconv.")

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterFeatureSource(
            self.INPUT, "Points or table", [QgsProcessing.TypeVector]))
        self.addParameter(QgsProcessingParameterField(
            self.X_FIELD, "X field (empty: the points' own)", parentLayerParameterName=self.INPUT,
            optional=True))
        self.addParameter(QgsProcessingParameterField(
            self.Y_FIELD, "Y field", parentLayerParameterName=self.INPUT, optional=True))
        self.addParameter(QgsProcessingParameterEnum(
            self.ZONE_TYPE, "Zone", options=self.ZONE_TYPES, defaultValue=0))
        self.addParameter(QgsProcessingParameterString(
            self.CM, "Central meridian of a 3-degree zone", optional=True, defaultValue=""))
        self.addParameter(QgsProcessingParameterFeatureSink(
            self.OUTPUT, "Geographic points", QgsProcessing.TypeVectorPoint))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        source = self.parameterAsSource(parameters, self.INPUT, context)
        x_field = self.parameterAsString(parameters, self.X_FIELD, context)
        y_field = self.parameterAsString(parameters, self.Y_FIELD, context)
        zone_kind = self.parameterAsEnum(parameters, self.ZONE_TYPE, context)
        cm = _meridian(self.parameterAsString(parameters, self.CM, context))
        if bool(x_field) != bool(y_field):
            raise QgsProcessingException("give both the X and the Y field, or neither")
        easting = 0
        if zone_kind == 0:
            if x_field:
                raise QgsProcessingException("X and Y from fields need the zone type: 6 or 3")
            zone = gauss_kruger_of(source.sourceCrs())
            if zone is None:
                raise QgsProcessingException(
                    f"the layer's CRS ({source.sourceCrs().authid() or source.sourceCrs().description()}) "
                    "is no SK-42 Gauss-Krüger zone: give the X and Y fields and the zone type")
            zone_type, cm, easting = (6, None, 0) if zone[0] == 6 else (3, zone[1], zone[2])
        else:
            zone_type = 6 if zone_kind == 1 else 3
            if zone_type == 3 and cm is None:
                raise QgsProcessingException("a 3-degree zone needs its central meridian")
            if zone_type == 6:
                cm = None
        rows = []
        for feature in source.getFeatures():
            try:
                if x_field:
                    x, y = _number(str(feature[x_field])), _number(str(feature[y_field]))
                else:
                    point = feature.geometry().asPoint()
                    x, y = point.y(), point.x() - easting
                rows.append((feature, x, y, ""))
            except (ValueError, TypeError):
                rows.append((feature, 0.0, 0.0, "X or Y is no number"))
        xs, ys = [r[1] for r in rows], [r[2] for r in rows]
        dms = gkcoord.inverse_texts(xs, ys, cm=cm, zone_type=zone_type, errors="none")
        dd = gkcoord.inverse_texts(xs, ys, cm=cm, zone_type=zone_type, errors="none", dd=True)
        fields = _result_fields(source.fields(), [
            ("B", QVariant.Double), ("L", QVariant.Double),
            ("B_text", QVariant.String), ("L_text", QVariant.String)])
        sink, dest = self.parameterAsSink(parameters, self.OUTPUT, context, fields,
                                          QgsWkbTypes.Point, QgsCoordinateReferenceSystem(SK42))
        failed = 0
        for (feature, x, y, why), text, degrees in zip(rows, dms, dd):
            if not why and text is None:
                try:
                    gkcoord.inverse_texts([x], [y], cm=cm, zone_type=zone_type)
                except gkcoord.Error as e:
                    why = str(e).split(": ", 1)[-1]
            if why:
                failed += 1
                feedback.reportError(f"feature {feature.id()}: {why}; it is left out")
                continue
            b, lon = float(degrees[0]), float(degrees[1])
            out = QgsFeature(fields)
            out.setAttributes(feature.attributes() + [b, lon, text[0], text[1]])
            # Within -180 to 180, as GIS readers take a longitude.
            out.setGeometry(QgsGeometry.fromPointXY(QgsPointXY(math.remainder(lon, 360.0), b)))
            sink.addFeature(out, QgsFeatureSink.FastInsert)
        self._report_failures(feedback, failed, len(rows))
        return {self.OUTPUT: dest}


def _sk42_box(algorithm, parameters, name, context, feedback):
    """An extent parameter as the box of its corners in SK-42 degrees."""
    extent = algorithm.parameterAsExtent(parameters, name, context)
    crs = algorithm.parameterAsExtentCrs(parameters, name, context)
    if extent.isEmpty():
        raise QgsProcessingException("the extent is empty")
    to_sk42 = ToSk42(crs, QgsProject.instance().transformContext())
    feedback.pushInfo(f"The extent to SK-42: {to_sk42.how}")
    corners = [to_sk42(x, y) for x in (extent.xMinimum(), extent.xMaximum())
               for y in (extent.yMinimum(), extent.yMaximum())]
    lons, lats = [c[0] for c in corners], [c[1] for c in corners]
    return min(lats), min(lons), max(lats), max(lons)


class SheetFrames(Base):
    EXTENT, SCALE, OUTPUT = "EXTENT", "SCALE", "OUTPUT"

    NAME = "sheet_frames"
    DISPLAY = "Map sheet frames (рамки листов)"
    HELP = (
            "The frames of the topographic map sheets of a scale (1:1,000,000 to 1:2,000) that "
            "meet an extent, as areas in EPSG:4284 named as the sheets are (north of 60 degrees "
            "the sheets published side by side under one name), with the zone, its central "
            "meridian and each corner's latitude, longitude and X, Y as gkconv sheet writes them.",
            "Рамки листов топографических карт масштаба (1:1 000 000 — 1:2 000), которые "
            "пересекают заданный охват: полигоны в EPSG:4284 с номенклатурой листа (севернее "
            "60° сдвоенные листы), зоной, осевым меридианом и широтой, долготой и X, Y каждого "
            "угла, как их пишет gkconv sheet.")

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterExtent(self.EXTENT, "Extent"))
        self.addParameter(QgsProcessingParameterEnum(
            self.SCALE, "Scale", options=[f"1:{s:,}".replace(",", " ") for s in SCALES],
            defaultValue=3))
        self.addParameter(QgsProcessingParameterFeatureSink(
            self.OUTPUT, "Sheet frames", QgsProcessing.TypeVectorPolygon))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        scale = SCALES[self.parameterAsEnum(parameters, self.SCALE, context)]
        south, west, north, east = _sk42_box(self, parameters, self.EXTENT, context, feedback)
        try:
            names = gkcoord.region_sheets(south, west, north, east, scale=scale)
        except gkcoord.Error as e:
            raise QgsProcessingException(str(e))
        corners = ["NW", "NE", "SE", "SW"]
        results = [("name", QVariant.String), ("scale", QVariant.Int), ("zone", QVariant.Int),
                   ("central_meridian", QVariant.Int)]
        for c in corners:
            results += [(f"{c}_B", QVariant.String), (f"{c}_L", QVariant.String),
                        (f"{c}_X", QVariant.Double), (f"{c}_Y", QVariant.Double),
                        (f"{c}_Y_text", QVariant.String)]
        fields = _result_fields(QgsFields(), results)
        sink, dest = self.parameterAsSink(parameters, self.OUTPUT, context, fields,
                                          QgsWkbTypes.Polygon, QgsCoordinateReferenceSystem(SK42))
        for name in names:
            if feedback.isCanceled():
                break
            frame = gkcoord.frame(name)
            values = [name, frame["scale"], frame["zone"], int(frame["central_meridian"])]
            ring = []
            for c in corners:
                corner = frame["corners"][c]
                values += [corner["lat"], corner["lon"], _number(corner["x_text"]),
                           _number(corner["y_text"].split()[-1]), corner["y_text"]]
                ring.append(QgsPointXY(math.remainder(_degrees(corner["lon"]), 360.0),
                                       _degrees(corner["lat"])))
            out = QgsFeature(fields)
            out.setAttributes(values)
            out.setGeometry(QgsGeometry.fromPolygonXY([ring + [ring[0]]]))
            sink.addFeature(out, QgsFeatureSink.FastInsert)
        feedback.pushInfo(f"{len(names)} sheets of 1:{scale}")
        return {self.OUTPUT: dest}


class KilometreGrid(Base):
    EXTENT, STEP, ZONE_TYPE, CM, CLIP, OUTPUT = "EXTENT", "STEP", "ZONE_TYPE", "CM", "CLIP", "OUTPUT"

    NAME = "kilometre_grid"
    DISPLAY = "Kilometre grid (километровая сетка)"
    HELP = (
            "The kilometre grid of an SK-42 Gauss-Krüger zone over an extent: lines of constant "
            "X and of constant Y every step kilometres, in EPSG:4284, each with its axis, value "
            "(metres; a 6-degree Y with its zone digits), kilometres and the label a map's "
            "margin prints (the last two digits), as gkconv grid draws them: each line's points "
            "within 0.1 m of the true line. Clip 'box' ends the lines at the extent; 'plane' "
            "fills the zone's plane rectangle around it.",
            "Километровая сетка зоны СК-42 над охватом: линии постоянных X и Y через заданный "
            "шаг в километрах, в EPSG:4284, с осью, значением, километрами и подписью (две "
            "последние цифры), как их строит gkconv grid.")

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterExtent(self.EXTENT, "Extent"))
        self.addParameter(QgsProcessingParameterNumber(
            self.STEP, "Step (km)", QgsProcessingParameterNumber.Integer, defaultValue=1,
            minValue=1, maxValue=1000))
        self.addParameter(QgsProcessingParameterEnum(
            self.ZONE_TYPE, "Zone type", options=["6-degree", "3-degree"], defaultValue=0))
        self.addParameter(QgsProcessingParameterString(
            self.CM, "Central meridian (auto: the 6-degree zone of the extent's centre)",
            defaultValue="auto"))
        self.addParameter(QgsProcessingParameterEnum(
            self.CLIP, "Clip", options=["box", "plane"], defaultValue=0))
        self.addParameter(QgsProcessingParameterFeatureSink(
            self.OUTPUT, "Kilometre grid", QgsProcessing.TypeVectorLine))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        step = self.parameterAsInt(parameters, self.STEP, context)
        zone_type = 6 if self.parameterAsEnum(parameters, self.ZONE_TYPE, context) == 0 else 3
        cm = _meridian(self.parameterAsString(parameters, self.CM, context))
        clip = ["box", "plane"][self.parameterAsEnum(parameters, self.CLIP, context)]
        south, west, north, east = _sk42_box(self, parameters, self.EXTENT, context, feedback)
        try:
            lines = gkcoord.grid(south, west, north, east, step=step, cm=cm, zone_type=zone_type,
                                 clip=clip)
        except (gkcoord.Error, ValueError) as e:
            raise QgsProcessingException(str(e))
        fields = _result_fields(QgsFields(), [
            ("axis", QVariant.String), ("value", QVariant.Double), ("km", QVariant.Int),
            ("label", QVariant.String)])
        sink, dest = self.parameterAsSink(parameters, self.OUTPUT, context, fields,
                                          QgsWkbTypes.LineString, QgsCoordinateReferenceSystem(SK42))
        for line in lines:
            out = QgsFeature(fields)
            out.setAttributes([line["axis"], line["value"], line["km"], line["label"]])
            out.setGeometry(QgsGeometry.fromPolylineXY(
                [QgsPointXY(math.remainder(lon, 360.0), lat) for lat, lon in line["points"]]))
            sink.addFeature(out, QgsFeatureSink.FastInsert)
        feedback.pushInfo(f"{len(lines)} lines every {step} km")
        return {self.OUTPUT: dest}


class ApplyKeys(Base):
    INPUT, KEYS, OUTPUT = "INPUT", "KEYS", "OUTPUT"

    NAME = "local_system"
    DISPLAY = "Points to a local system by its keys (в местную систему по ключам)"
    HELP = (
            "Points of any CRS to the local x, y of a local system given by its keys file (as "
            "gkconv --keys reads it): SK-42 latitude and longitude, the classic X, Y in the keys' "
            "3-degree zone, then the keys' shift, rotation and scale. The output is in the local "
            "plane (an engineering CRS named as the keys) with every input field and X, Y, "
            "X_text, Y_text, as gkconv writes them.",
            "Точки в местную систему координат по файлу ключей (как его читает gkconv --keys): "
            "широта и долгота СК-42, классические X, Y в 3-градусной зоне ключей, затем сдвиг, "
            "поворот и масштаб ключей. Результат в плоскости местной системы со всеми полями и "
            "X, Y, X_text, Y_text.")

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterFeatureSource(
            self.INPUT, "Points", [QgsProcessing.TypeVectorPoint]))
        self.addParameter(QgsProcessingParameterFile(self.KEYS, "Keys file"))
        self.addParameter(QgsProcessingParameterFeatureSink(
            self.OUTPUT, "Local points", QgsProcessing.TypeVectorPoint))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        source = self.parameterAsSource(parameters, self.INPUT, context)
        path = self.parameterAsFile(parameters, self.KEYS, context)
        try:
            keys = gkcoord.Keys.read(path)
        except (gkcoord.Error, OSError) as e:
            raise QgsProcessingException(f"{path}: {e}")
        points, geographic = self._points(source, feedback)
        texts = gkcoord.forward_texts([g[1] for g in geographic], [g[0] for g in geographic],
                                      keys=keys, errors="none")
        fields = _result_fields(source.fields(), [
            ("X", QVariant.Double), ("Y", QVariant.Double),
            ("X_text", QVariant.String), ("Y_text", QVariant.String)])
        sink, dest = self.parameterAsSink(parameters, self.OUTPUT, context, fields,
                                          QgsWkbTypes.Point, local_crs(keys.name))
        failed = 0
        for (feature, point, why), text in zip(points, texts):
            if not why and text is None:
                why = "the point does not convert in the keys' zone"
            if why:
                failed += 1
                feedback.reportError(f"feature {feature.id()}: {why}; it is left out")
                continue
            x_text, y_text, _ = text
            out = QgsFeature(fields)
            out.setAttributes(feature.attributes() + [_number(x_text), _number(y_text),
                                                      x_text, y_text])
            out.setGeometry(QgsGeometry.fromPointXY(QgsPointXY(_number(y_text), _number(x_text))))
            sink.addFeature(out, QgsFeatureSink.FastInsert)
        self._report_failures(feedback, failed, len(points))
        return {self.OUTPUT: dest}


class FitKeys(Base):
    INPUT, ID_FIELD, X_FIELD, Y_FIELD, X_LOCAL, Y_LOCAL = (
        "INPUT", "ID_FIELD", "X_FIELD", "Y_FIELD", "X_LOCAL", "Y_LOCAL")
    CM, MODEL, TOLERANCE, DROP, OUTPUT = "CM", "MODEL", "TOLERANCE", "DROP_OUTLIERS", "OUTPUT"
    MODELS = ["similarity", "affine"]
    NAME = "fit_keys"
    DISPLAY = "Keys of a local system from common points (ключи по общим точкам)"
    HELP = (
        "The keys of a local system fitted by least squares to points known in both systems, "
        "as gkconv fit fits them: a layer or table with each point's SK-42 X, Y (in the "
        "3-degree zone about the central meridian given) and local x, y. The keys file is "
        "written for gkconv --keys and the local system algorithm; the log gives each point's "
        "residuals in millimetres and the RMS. Model: similarity (shift, rotation, scale) or "
        "affine; an outlier is beyond the tolerance (0: three times the RMS of the others).",
        "Ключи местной системы координат по общим точкам методом наименьших квадратов, как "
        "gkconv fit: слой или таблица с X, Y СК-42 (в 3-градусной зоне заданного осевого "
        "меридиана) и местными x, y каждой точки. Файл ключей для gkconv --keys; в журнале "
        "невязки точек в миллиметрах и СКО.")

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterFeatureSource(
            self.INPUT, "Common points", [QgsProcessing.TypeVector]))
        self.addParameter(QgsProcessingParameterField(
            self.ID_FIELD, "ID field", parentLayerParameterName=self.INPUT, optional=True))
        for name, title in ((self.X_FIELD, "SK-42 X field"), (self.Y_FIELD, "SK-42 Y field"),
                            (self.X_LOCAL, "Local x field"), (self.Y_LOCAL, "Local y field")):
            self.addParameter(QgsProcessingParameterField(
                name, title, parentLayerParameterName=self.INPUT))
        self.addParameter(QgsProcessingParameterString(
            self.CM, "Central meridian of the 3-degree zone (degrees or D M S)"))
        self.addParameter(QgsProcessingParameterEnum(
            self.MODEL, "Model", options=self.MODELS, defaultValue=0))
        self.addParameter(QgsProcessingParameterNumber(
            self.TOLERANCE, "Outlier tolerance (m; 0: three times the others' RMS)",
            QgsProcessingParameterNumber.Double, defaultValue=0, minValue=0))
        self.addParameter(QgsProcessingParameterBoolean(
            self.DROP, "Leave the outliers out", defaultValue=False))
        self.addParameter(QgsProcessingParameterFileDestination(
            self.OUTPUT, "Keys file", "Keys (*.keys)"))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        source = self.parameterAsSource(parameters, self.INPUT, context)
        field = {k: self.parameterAsString(parameters, k, context)
                 for k in (self.ID_FIELD, self.X_FIELD, self.Y_FIELD, self.X_LOCAL, self.Y_LOCAL)}
        cm = self.parameterAsString(parameters, self.CM, context).strip()
        values = {k: [] for k in field}
        for n, feature in enumerate(source.getFeatures(), 1):
            values[self.ID_FIELD].append(str(feature[field[self.ID_FIELD]]) if field[self.ID_FIELD]
                                         else str(n))
            for k in (self.X_FIELD, self.Y_FIELD, self.X_LOCAL, self.Y_LOCAL):
                try:
                    values[k].append(_number(str(feature[field[k]])))
                except ValueError:
                    raise QgsProcessingException(
                        f"feature {feature.id()}: {field[k]} '{feature[field[k]]}' is no number")
        try:
            result = gkcoord.fit(values[self.X_FIELD], values[self.Y_FIELD], values[self.X_LOCAL],
                                 values[self.Y_LOCAL],
                                 model=self.MODELS[self.parameterAsEnum(parameters, self.MODEL, context)],
                                 cm=cm, tolerance=self.parameterAsDouble(parameters, self.TOLERANCE, context),
                                 drop_outliers=self.parameterAsBool(parameters, self.DROP, context),
                                 ids=values[self.ID_FIELD])
        except (gkcoord.Error, ValueError) as e:
            raise QgsProcessingException(str(e))
        path = self.parameterAsFileOutput(parameters, self.OUTPUT, context)
        with open(path, "w", encoding="utf-8") as out:
            out.write(result["keys"].text)
        feedback.pushInfo("id  dx_mm  dy_mm  d_mm")
        for r in result["residuals"]:
            mark = ("  outlier" if r["outlier"] else "") + ("" if r["used"] else ", left out")
            feedback.pushInfo(f"{r['id']}  {r['dx'] * 1000:.1f}  {r['dy'] * 1000:.1f}  "
                              f"{r['d'] * 1000:.1f}{mark}")
        feedback.pushInfo(f"RMS {result['rms'] * 1000:.1f} mm")
        return {self.OUTPUT: path}


class UseEpsg5044(Base):
    PREVIOUS = "PREVIOUS"

    NAME = "use_epsg_5044"
    DISPLAY = "Set the project's SK-42 to WGS 84 transformation to EPSG:5044"
    HELP = (
            "Sets the project's transformation between SK-42 (EPSG:4284) and WGS 84 "
            "(EPSG:4326), both ways, to EPSG:5044 \"Pulkovo 1942 to WGS 84 (20)\" (GOST R "
            "51794-2008, 3 m), the one gkconv --datum wgs84 uses, so that SK-42 and WGS 84 "
            "layers of the same points lie on each other. The log says what it was before.",
            "Задаёт в проекте преобразование между СК-42 (EPSG:4284) и WGS 84 (EPSG:4326) в "
            "обе стороны: EPSG:5044 (ГОСТ Р 51794-2008, 3 м), как gkconv --datum wgs84. В "
            "журнале указано прежнее преобразование.")

    def flags(self):
        return super().flags() | QgsProcessingAlgorithm.FlagNoThreading

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addOutput(QgsProcessingOutputString(self.PREVIOUS, "The transformation before"))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        project = context.project() or QgsProject.instance()
        sk42 = QgsCoordinateReferenceSystem(SK42)
        wgs84 = QgsCoordinateReferenceSystem(WGS84)
        transforms = project.transformContext()
        previous = transforms.calculateCoordinateOperation(sk42, wgs84) or "QGIS's default"
        transforms.addCoordinateOperation(sk42, wgs84, sk42_wgs84_operation(sk42, wgs84), False)
        transforms.addCoordinateOperation(wgs84, sk42, sk42_wgs84_operation(wgs84, sk42), False)
        project.setTransformContext(transforms)
        feedback.pushInfo(f"Before: {previous}")
        feedback.pushInfo("Now: EPSG:5044 Pulkovo 1942 to WGS 84 (20), both ways")
        return {self.PREVIOUS: previous}


ALL = [Forward, Inverse, SheetFrames, KilometreGrid, ApplyKeys, FitKeys, UseEpsg5044]
