"""The coordinate systems of gkconv's layers, and the way from a layer's CRS
to SK-42 latitudes and longitudes (EPSG:4284)."""
import re

from qgis.core import (QgsCoordinateReferenceSystem, QgsCoordinateTransform,
                       QgsCoordinateTransformContext, QgsDatumTransform, QgsPointXY,
                       QgsProcessingException)

SK42 = "EPSG:4284"
WGS84 = "EPSG:4326"
# Pulkovo 1942 to WGS 84 (20), GOST R 51794-2008: gkconv's --datum wgs84.
SK42_WGS84_CODE = "5044"


def _parameter(proj, name):
    m = re.search(r"\+" + name + r"=([-0-9.eE+]+)", proj)
    return float(m.group(1)) if m else None


_three_degree = None


def three_degree_codes():
    """EPSG's Pulkovo 1942 3-degree Gauss-Kruger CRSs (false easting 500 km),
    by central meridian."""
    global _three_degree
    if _three_degree is None:
        _three_degree = {}
        for code in range(2582, 2641):
            crs = QgsCoordinateReferenceSystem(f"EPSG:{code}")
            if not crs.isValid() or not crs.description().startswith(
                    "Pulkovo 1942 / 3-degree Gauss-Kruger CM"):
                continue
            proj = crs.toProj()
            if _parameter(proj, "x_0") == 500000:
                _three_degree[_parameter(proj, "lon_0")] = code
    return _three_degree


# Transverse Mercator on EPSG:4284's own geographic CRS, for the zones and
# meridians EPSG has no code for: QGIS takes it to other datums as it takes
# EPSG's zones (a towgs84 of an unknown datum put points 1-2 m off).
_ON_SK42 = (
    'PROJCS["{name}",GEOGCS["Pulkovo 1942",DATUM["Pulkovo_1942",'
    'SPHEROID["Krassowsky 1940",6378245,298.3,AUTHORITY["EPSG","7024"]],AUTHORITY["EPSG","6284"]],'
    'PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],'
    'UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4284"]],'
    'PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],'
    'PARAMETER["central_meridian",{lon0}],PARAMETER["scale_factor",1],'
    'PARAMETER["false_easting",{x0}],PARAMETER["false_northing",0],'
    'UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Easting",EAST],AXIS["Northing",NORTH]]')


def zone_crs(zone, cm):
    """The CRS of a layer of a 6-degree zone (zone 1 to 60) or of the 3-degree
    zone about cm (zone 0), as gkconv chooses it, and the false easting that a
    3-degree Y (plain, from the meridian) takes in it: a 6-degree Y with its
    zone digits is the CRS's easting as it stands. Zones 2 and 3 are made on
    EPSG:4284 too: their EPSG codes are deprecated for Pulkovo 1942(58)'s."""
    if 4 <= zone <= 32:
        return QgsCoordinateReferenceSystem(f"EPSG:{28400 + zone}"), 0
    if zone == 0:
        meridian = float(cm)
        code = three_degree_codes().get(meridian - 360 if meridian > 180 else meridian)
        if code:
            return QgsCoordinateReferenceSystem(f"EPSG:{code}"), 500000
        wkt = _ON_SK42.format(name=f"Pulkovo 1942 / 3-degree Gauss-Kruger CM {meridian:.12g}",
                              lon0=f"{meridian:.12g}", x0=0)
        return QgsCoordinateReferenceSystem.fromWkt(wkt), 0
    wkt = _ON_SK42.format(name=f"Pulkovo 1942 / Gauss-Kruger zone {zone}", lon0=6 * zone - 3,
                          x0=zone * 1000000 + 500000)
    return QgsCoordinateReferenceSystem.fromWkt(wkt), 0


def gauss_kruger_of(crs):
    """What a layer's CRS says of its Gauss-Kruger zone on Krasovsky's
    ellipsoid: (6, zone, 0) for a 6-degree zone (the easting is Y with the
    zone digits), (3, cm, false easting) for a 3-degree one, or None."""
    proj = crs.toProj()
    if "+proj=tmerc" not in proj or "+ellps=krass" not in proj or _parameter(proj, "k") not in (1, None):
        return None
    lon0, x0 = _parameter(proj, "lon_0") or 0.0, _parameter(proj, "x_0") or 0.0
    if (_parameter(proj, "y_0") or 0.0) != 0 or (_parameter(proj, "lat_0") or 0.0) != 0:
        return None
    zone = round((lon0 + 3) / 6)
    if x0 == zone * 1000000 + 500000 and lon0 == 6 * zone - 3:
        return 6, zone, 0
    if x0 in (0, 500000):
        return 3, lon0, x0
    return None


def local_crs(name):
    """A local system's plane, as gkconv's layers hold it."""
    escaped = name.replace('"', '""')
    return QgsCoordinateReferenceSystem.fromWkt(
        f'ENGCRS["{escaped}",EDATUM[""],CS[Cartesian,2],'
        'AXIS["easting",east,ORDER[1],LENGTHUNIT["Meter",1]],'
        'AXIS["northing",north,ORDER[2],LENGTHUNIT["Meter",1]]]')


def sk42_wgs84_operation(source, destination):
    """The proj string of EPSG:5044 from source to destination (EPSG:4326 and
    EPSG:4284, either way)."""
    for operation in QgsDatumTransform.operations(source, destination):
        if operation.code == SK42_WGS84_CODE:
            return operation.proj
    raise QgsProcessingException("PROJ has no EPSG:5044 (Pulkovo 1942 to WGS 84 (20))")


class ToSk42:
    """Takes points of a CRS to SK-42 latitude and longitude: none for SK-42's
    own, EPSG:5044 for WGS 84's (the transformation gkconv --datum wgs84
    uses), the project's choice for any other datum. `how` says which."""

    def __init__(self, source, project_context):
        sk42 = QgsCoordinateReferenceSystem(SK42)
        wgs84 = QgsCoordinateReferenceSystem(WGS84)
        plain = QgsCoordinateTransformContext()
        geographic = source.geographicCrsAuthId()
        self.steps = []
        if geographic == SK42 or source == sk42:
            if source != sk42:
                self.steps.append(QgsCoordinateTransform(source, sk42, plain))
            self.how = "none: the layer is on SK-42 (Pulkovo 1942)"
        elif geographic == WGS84:
            if source != wgs84:
                self.steps.append(QgsCoordinateTransform(source, wgs84, plain))
            context = QgsCoordinateTransformContext()
            context.addCoordinateOperation(wgs84, sk42, sk42_wgs84_operation(wgs84, sk42), False)
            self.steps.append(QgsCoordinateTransform(wgs84, sk42, context))
            self.how = "EPSG:5044 Pulkovo 1942 to WGS 84 (20), GOST R 51794-2008, 3 m"
        else:
            transform = QgsCoordinateTransform(source, sk42, project_context)
            self.steps.append(transform)
            self.how = ("the project's for " + (source.authid() or source.description()) + ": " +
                        (transform.coordinateOperation() or "QGIS's default"))

    def __call__(self, x, y):
        point = QgsPointXY(x, y)
        for step in self.steps:
            point = step.transform(point)
        return point.x(), point.y()
