// Reading a GIS layer through GDAL, in gkconv's layer module: its point
// features as tab-separated text (layer_input.hpp).

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <expat.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fields.hpp"
#include "layer_input.hpp"
#include "numtext.hpp"

namespace records {

namespace {

// The shortest text that reads back as the same double, with the decimal
// separator in force.
void AppendNumber(std::string& out, double v) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v);
  for (char* p = text; p != r.ptr; ++p)
    if (*p == '.') *p = gk::DecimalSeparator;
  out.append(text, r.ptr);
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A feature's text as a field of its line: the records are lines, so a
// line break in it (a receiver's comment of two lines) becomes a blank.
void AppendOneLine(std::string& text, const char* value) {
  std::string one(value);
  for (char& c : one)
    if (c == '\n' || c == '\r') c = ' ';
  AppendField(text, one, '\t');
}

// The drivers that may open a file of each kind: only the format its first
// bytes name, so that a file that looks like a GPX cannot be opened as
// another format GDAL has (an OGR VRT in it would read files never named).
std::vector<const char*> DriversOf(const std::string& kind) {
  if (kind == "GPX") return {"GPX"};
  if (kind == "KML") return {"LIBKML", "KML"};
  if (kind == "GeoJSON") return {"GeoJSON", "GeoJSONSeq"};
  if (kind == "GeoPackage") return {"GPKG"};
  if (kind == "Shapefile") return {"ESRI Shapefile"};
  if (kind == "FlatGeobuf") return {"FlatGeobuf"};
  if (kind == "DXF") return {"DXF"};
  if (kind == "XML") return {"GPX", "LIBKML", "KML"};
  return {};
}

// What GDAL says while it reads: the first failure, and each warning once.
struct Said {
  std::string failure;
  std::vector<std::string> warnings;
};

void CPL_STDCALL Collect(CPLErr level, CPLErrorNum, const char* message) {
  Said& said = *static_cast<Said*>(CPLGetErrorHandlerUserData());
  const std::string text = message ? message : "";
  if (level == CE_Failure || level == CE_Fatal) {
    if (said.failure.empty()) said.failure = text.empty() ? "it failed to read" : text;
  } else if (level == CE_Warning && said.warnings.size() < 20 &&
             std::find(said.warnings.begin(), said.warnings.end(), text) == said.warnings.end()) {
    said.warnings.push_back(text);
  }
}

// GDAL reads a GPX point's lat and lon as atof does ("abc" is 0, "55,5" is
// 55), and a KML point's coordinates a number at a time ("37,43,55,81" is
// 37, 43 at a height of 55; "abc,def" is no point, left out). A first pass
// with expat finds every such position; an XML fault is left for GDAL to
// name.
bool IsNumber(const char* s, const char* end) {
  while (s != end && std::strchr(" \t\r\n", *s)) ++s;
  while (end != s && std::strchr(" \t\r\n", end[-1])) --end;
  if (s != end && (*s == '+' || *s == '-')) ++s;
  int digits = 0;
  for (; s != end && *s >= '0' && *s <= '9'; ++s) ++digits;
  if (s != end && *s == '.')
    for (++s; s != end && *s >= '0' && *s <= '9'; ++s) ++digits;
  if (digits && s != end && (*s == 'e' || *s == 'E')) {
    ++s;
    if (s != end && (*s == '+' || *s == '-')) ++s;
    int exponent = 0;
    for (; s != end && *s >= '0' && *s <= '9'; ++s) ++exponent;
    if (!exponent) return false;
  }
  return digits && s == end;
}
bool IsNumber(const char* s) { return IsNumber(s, s + std::strlen(s)); }

// A KML point's coordinates: one tuple lon,lat[,alt] of numbers.
bool IsKmlPosition(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (text.find_first_of(" \t\r\n") != std::string_view::npos) return false;  // two tuples
  int parts = 0;
  for (std::size_t at = 0;; ++parts) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    if (!IsNumber(text.data() + at, text.data() + comma)) return false;
    if (comma == text.size()) return parts + 1 == 2 || parts + 1 == 3;
    at = comma + 1;
  }
}

struct PositionCheck {
  XML_Parser parser;
  std::string error;
  int in_point = 0;          // depth inside a KML <Point>
  bool in_coordinates = false;
  std::string coordinates;   // a KML point's text so far
};

const char* LocalName(const XML_Char* name) {
  const char* local = std::strrchr(name, ':');
  return local ? local + 1 : name;
}

void Fail(PositionCheck& check, const std::string& what) {
  check.error = "line " + std::to_string(XML_GetCurrentLineNumber(check.parser)) + ": " + what;
  XML_StopParser(check.parser, XML_FALSE);
}

void XMLCALL PositionStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  PositionCheck& check = *static_cast<PositionCheck*>(data);
  if (!check.error.empty()) return;
  const char* local = LocalName(name);
  if (!std::strcmp(local, "Point")) ++check.in_point;
  if (check.in_point && !std::strcmp(local, "coordinates")) {
    check.in_coordinates = true;
    check.coordinates.clear();
    return;
  }
  if (std::strcmp(local, "wpt") && std::strcmp(local, "rtept") && std::strcmp(local, "trkpt"))
    return;
  for (const char* wanted : {"lat", "lon"}) {
    const char* value = nullptr;
    for (const XML_Char** a = attributes; *a; a += 2)
      if (!std::strcmp(a[0], wanted)) value = a[1];
    if (!value || !IsNumber(value))
      return Fail(check, std::string("<") + local + "> has " +
                             (value ? std::string(wanted) + "=\"" + value + "\", which is no number"
                                    : std::string("no ") + wanted));
  }
}

void XMLCALL PositionText(void* data, const XML_Char* text, int length) {
  PositionCheck& check = *static_cast<PositionCheck*>(data);
  if (check.in_coordinates && check.coordinates.size() < 4096)
    check.coordinates.append(text, static_cast<std::size_t>(length));
}

void XMLCALL PositionEnd(void* data, const XML_Char* name) {
  PositionCheck& check = *static_cast<PositionCheck*>(data);
  if (!check.error.empty()) return;
  const char* local = LocalName(name);
  if (!std::strcmp(local, "Point") && check.in_point) --check.in_point;
  if (check.in_coordinates && !std::strcmp(local, "coordinates")) {
    check.in_coordinates = false;
    if (!IsKmlPosition(check.coordinates))
      Fail(check, "<Point> has the coordinates \"" + check.coordinates +
                      "\", which are no lon,lat[,height] of numbers with a decimal point");
  }
}

std::string CheckPositions(const std::string& path) {
  VSILFILE* file = VSIFOpenL(path.c_str(), "rb");
  if (!file) return "";  // GDAL says why
  PositionCheck check{XML_ParserCreate(nullptr), "", 0, false, ""};
  XML_SetUserData(check.parser, &check);
  XML_SetElementHandler(check.parser, PositionStart, PositionEnd);
  XML_SetCharacterDataHandler(check.parser, PositionText);
  char buffer[1 << 16];
  for (;;) {
    const std::size_t n = VSIFReadL(buffer, 1, sizeof buffer, file);
    if (XML_Parse(check.parser, buffer, static_cast<int>(n), n == 0) != XML_STATUS_OK || n == 0)
      break;
  }
  XML_ParserFree(check.parser);
  VSIFCloseL(file);
  return check.error;
}

// GDAL reads a DXF's numbers as atof does: a POINT at X "abc" is at 0. Every
// value of a group code that holds a real number (10-59, 110-149, 210-239,
// 1010-1059: coordinates, heights, sizes) must be one in an ASCII DXF.
std::string CheckDxfNumbers(const std::string& path) {
  VSILFILE* file = VSIFOpenL(path.c_str(), "rb");
  if (!file) return "";  // GDAL says why
  std::string error;
  long long line = 0;
  int code = -1;  // the group code whose value comes next, or -1 for a code line
  for (const char* text; error.empty() && (text = CPLReadLineL(file)) != nullptr;) {
    ++line;
    if (line == 1 && std::string_view(text).starts_with("AutoCAD Binary DXF")) break;
    if (code < 0) {
      char* end = nullptr;
      const long c = std::strtol(text, &end, 10);
      code = end != text ? static_cast<int>(c) : -2;
      continue;
    }
    const bool real = (code >= 10 && code <= 59) || (code >= 110 && code <= 149) ||
                      (code >= 210 && code <= 239) || (code >= 1010 && code <= 1059);
    if (real && !IsNumber(text))
      error = "line " + std::to_string(line) + ": the value of group code " +
              std::to_string(code) + " is \"" + text + "\", which is no number";
    code = -1;
  }
  VSIFCloseL(file);
  return error;
}

// A Shapefile's attributes are in its .dbf; GDAL reads the points alone
// when it is missing or empty.
std::string CheckDbf(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  const std::string stem = path.substr(0, dot);
  for (const char* ending : {".dbf", ".DBF", ".Dbf"}) {
    VSIStatBufL st;
    if (VSIStatL((stem + ending).c_str(), &st) == 0) {
      if (st.st_size >= 32) return "";  // a header at least; GDAL reads the rest
      return "its " + stem.substr(stem.rfind('/') + 1) + ending +
             " is empty: the attributes of its points are not there";
    }
  }
  return "it has no " + stem.substr(stem.rfind('/') + 1) +
         ".dbf beside it: the attributes of its points are not there";
}


// A DXF's TEXT and MTEXT entities, which GDAL reads as points with their
// words.
bool IsDxfText(OGRFeatureH f) {
  const int at = OGR_F_GetFieldIndex(f, "SubClasses");
  if (at < 0 || !OGR_F_IsFieldSetAndNotNull(f, at)) return false;
  const std::string classes = OGR_F_GetFieldAsString(f, at);
  return classes.find("AcDbText") != std::string::npos ||
         classes.find("AcDbMText") != std::string::npos;
}

// The layers read when none is named: those of points, or of geometries
// of any kind, as KML folders are; a GPX's route and track points belong
// to its routes and tracks (--layer names them).
bool OfPoints(OGRLayerH layer, const std::string& kind) {
  const OGRwkbGeometryType type = wkbFlatten(OGR_L_GetGeomType(layer));
  const std::string name = OGR_L_GetName(layer);
  if (kind == "GPX" && (name == "route_points" || name == "track_points")) return false;
  return type == wkbPoint || type == wkbUnknown;
}

// Whether the layer's points have heights: its type says so, or, for a
// layer of any geometry (KML), its first feature's.
bool HasHeights(OGRLayerH layer) {
  const OGRwkbGeometryType type = OGR_L_GetGeomType(layer);
  if (type != wkbUnknown) return OGR_GT_HasZ(type);
  OGR_L_ResetReading(layer);
  bool z = false;
  if (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
    if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) z = OGR_G_Is3D(g);
    OGR_F_Destroy(f);
  }
  OGR_L_ResetReading(layer);
  return z;
}

// The CRS of the layers read; they must agree.
void ReadCrs(OGRSpatialReferenceH srs, bool plane, LayerText& info) {
  if (!srs) {
    info.geographic = !plane;  // no CRS: what the command reads
    return;
  }
  info.has_crs = true;
  info.geographic = OSRIsGeographic(srs);
  const char* code = OSRGetAuthorityCode(srs, nullptr);
  const char* authority = OSRGetAuthorityName(srs, nullptr);
  if (code && authority && std::string(authority) == "EPSG") info.epsg = std::atoi(code);
  if (const char* n = OSRGetName(srs)) info.crs = n;
  if (!info.epsg && info.geographic) {
    // GPX and KML say WGS 84 without the code.
    OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(wgs84, 4326);
    if (OSRIsSame(srs, wgs84)) info.epsg = 4326;
    OSRRelease(wgs84);
  }
  // Gauss-Krueger on SK-42, by its parameters: EPSG's zones and meridians,
  // and the ones EPSG lacks as gkconv writes them.
  const char* base = OSRGetAuthorityCode(srs, "GEOGCS");
  const char* projection = OSRGetAttrValue(srs, "PROJECTION", 0);
  if (info.geographic || !base || std::string(base) != "4284" || !projection ||
      std::string(projection) != SRS_PT_TRANSVERSE_MERCATOR)
    return;
  OGRErr err = OGRERR_NONE;
  const auto parameter = [&](const char* name, double fallback) {
    return OSRGetProjParm(srs, name, fallback, &err);
  };
  if (parameter(SRS_PP_LATITUDE_OF_ORIGIN, 0) != 0 || parameter(SRS_PP_SCALE_FACTOR, 1) != 1 ||
      parameter(SRS_PP_FALSE_NORTHING, 0) != 0 || OSRGetLinearUnits(srs, nullptr) != 1)
    return;
  const double meridian = parameter(SRS_PP_CENTRAL_MERIDIAN, 0);
  const double easting = parameter(SRS_PP_FALSE_EASTING, 0);
  const double zone = (meridian + 3) / 6;
  if (zone == std::floor(zone) && zone >= 1 && zone <= 60 && easting == zone * 1e6 + 500000) {
    info.gk_zone = static_cast<int>(zone);
  } else if (easting == 0 || easting == 500000) {
    info.gk_three = true;
    info.gk_meridian = meridian;
    info.gk_false_easting = easting;
  }
}

}  // namespace

}  // namespace records

extern "C" bool gk_layer_read(const records::LayerQuery& query, int fd,
                              records::LayerText& info) {
  using namespace records;
  GDALAllRegister();
  Said said;
  CPLPushErrorHandlerEx(Collect, &said);
  struct Pop {
    ~Pop() { CPLPopErrorHandler(); }
  } pop;
  // KML's own names as written: LIBKML turns every letter out of ASCII
  // into "_" by default. These settings are for this reading only.
  CPLSetThreadLocalConfigOption("LIBKML_LAUNDER_FIELD_NAMES", "NO");
  struct Unset {
    ~Unset() {
      CPLSetThreadLocalConfigOption("LIBKML_LAUNDER_FIELD_NAMES", nullptr);
      CPLSetThreadLocalConfigOption("DXF_ENCODING", nullptr);
    }
  } unset;
  const std::vector<const char*> drivers = [&] {
    std::vector<const char*> d = DriversOf(query.kind);
    d.push_back(nullptr);
    return d;
  }();
  // What GDAL would read wrong without a word, first.
  const std::string& kind = query.kind;
  info.error = kind == "GPX" || kind == "KML" || kind == "XML" ? CheckPositions(query.path)
               : kind == "DXF"                                 ? CheckDxfNumbers(query.path)
               : kind == "Shapefile"                           ? CheckDbf(query.path)
                                                               : "";
  if (!info.error.empty()) return false;
  if (kind == "DXF" && !query.encoding.empty())
    CPLSetThreadLocalConfigOption("DXF_ENCODING", query.encoding.c_str());
  std::string encoding = "ENCODING=" + query.encoding;
  const char* const open_options[] = {encoding.c_str(), nullptr};
  GDALDatasetH ds = GDALOpenEx(query.path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                               drivers.data(),
                               query.encoding.empty() || query.kind != "Shapefile" ? nullptr
                                                                                   : open_options,
                               nullptr);
  if (!ds) {
    info.error = said.failure.empty() ? "GDAL does not take it for a " + query.kind + " file"
                                      : "GDAL: " + said.failure;
    return false;
  }
  struct Close {
    GDALDatasetH ds;
    ~Close() { GDALClose(ds); }
  } close{ds};
  std::vector<OGRLayerH> layers;
  std::string names;
  for (int i = 0; i < GDALDatasetGetLayerCount(ds); ++i) {
    OGRLayerH l = GDALDatasetGetLayer(ds, i);
    names.append(names.empty() ? "" : ", ").append(OGR_L_GetName(l));
    if (query.layer.empty() ? OfPoints(l, query.kind) : query.layer == OGR_L_GetName(l))
      layers.push_back(l);
  }
  if (layers.empty()) {
    info.error = query.layer.empty()
                     ? "it has no layer of points (its layers: " + names + ")"
                     : "it has no layer '" + query.layer + "' (its layers: " + names + ")";
    return false;
  }
  // One CRS for all: the first layer's, which the others must share.
  ReadCrs(OGR_L_GetSpatialRef(layers[0]), query.plane, info);
  for (OGRLayerH l : layers) {
    OGRSpatialReferenceH a = OGR_L_GetSpatialRef(layers[0]), b = OGR_L_GetSpatialRef(l);
    if ((a == nullptr) != (b == nullptr) || (a && !OSRIsSame(a, b))) {
      info.error = std::string("its layers '") + OGR_L_GetName(layers[0]) + "' and '" +
                   OGR_L_GetName(l) + "' are in different CRSs: name one with --layer";
      return false;
    }
  }
  // The columns: a layer's name first when there are several (a KML's
  // folders), then the fields of all by name, then the height when the
  // points have one, and the position.
  std::vector<std::string> fields;
  bool heights = false;
  for (OGRLayerH l : layers) {
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(l);
    for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i) {
      const std::string field = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, i));
      if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
    }
    heights = heights || HasHeights(l);
  }
  const bool several = layers.size() > 1;
  std::string text;
  int column = 0;
  auto head = [&](const std::string& name) {
    AppendOneLine(text, name.c_str());
    text += '\t';
    return ++column;
  };
  if (several)
    head(std::find(fields.begin(), fields.end(), "layer") == fields.end() ? "layer"
                                                                         : "source_layer");
  for (const std::string& field : fields) {
    const int n = head(field);
    if (!info.name_column && !strcasecmp(field.c_str(), "name")) info.name_column = n;
    if (!heights && query.kind == "GPX" && field == "ele") info.height_column = n;
  }
  if (heights)
    info.height_column =
        head(std::find(fields.begin(), fields.end(), "h") == fields.end() ? "h" : "Z");
  text += info.geographic ? "lat\tlon\n" : "x\ty\n";
  info.columns = column + 2;
  for (OGRLayerH l : layers) {
    info.layer.append(info.layer.empty() ? "'" : ", '").append(OGR_L_GetName(l)) += '\'';
    ++info.layers;
  }
  // The records can be read from here on, while GDAL reads on.
  if (!WriteAll(fd, text)) {
    info.error = "cannot hold its points";
    return false;
  }
  text.clear();
  if (query.columns_known && !query.columns_known()) {
    info.error = "stopped before its features";  // the caller said why
    return false;
  }
  // The share read, where GDAL knows the count without a pass of its own.
  long long total = 0;
  for (OGRLayerH l : layers) {
    const GIntBig n = OGR_L_GetFeatureCount(l, FALSE);
    total = n < 0 || total < 0 ? -1 : total + n;
  }
  if (total < 0) info.share = -1;
  long long number = 0;
  for (OGRLayerH l : layers) {
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(l);
    std::vector<int> at(fields.size(), -1);  // each column's field in this layer
    for (std::size_t i = 0; i < fields.size(); ++i)
      at[i] = OGR_FD_GetFieldIndex(defn, fields[i].c_str());
    OGR_L_ResetReading(l);
    for (;;) {
      OGRFeatureH f = OGR_L_GetNextFeature(l);
      if (!said.failure.empty()) {
        if (f) OGR_F_Destroy(f);
        info.error = "feature " + std::to_string(number + 1) + ": GDAL: " + said.failure;
        return false;
      }
      if (!f) break;
      ++number;
      struct Destroy {
        OGRFeatureH f;
        ~Destroy() { OGR_F_Destroy(f); }
      } destroy{f};
      OGRGeometryH g = OGR_F_GetGeometryRef(f);
      if (!g || wkbFlatten(OGR_G_GetGeometryType(g)) != wkbPoint || OGR_G_IsEmpty(g)) {
        info.left_out.Add(number);
        continue;
      }
      if (query.kind == "DXF" && IsDxfText(f)) {  // a label: GDAL gives it a point too
        info.left_out.Add(number);
        ++info.texts;
        continue;
      }
      if (several) {
        AppendOneLine(text, OGR_L_GetName(l));
        text += '\t';
      }
      for (int i : at) {
        if (i >= 0 && OGR_F_IsFieldSetAndNotNull(f, i))
          AppendOneLine(text, OGR_F_GetFieldAsString(f, i));
        text += '\t';
      }
      if (heights) {
        if (OGR_G_Is3D(g)) AppendNumber(text, OGR_G_GetZ(g, 0));
        text += '\t';
      }
      // GDAL gives points longitude (or easting) first; a 3-degree Y is
      // plain, from its meridian (to the nanometre: 556876.405 - 500000 is
      // 56876.405, not the binary 56876.40500000003).
      double x = OGR_G_GetX(g, 0);
      if (info.gk_false_easting != 0) x = std::round((x - info.gk_false_easting) * 1e9) / 1e9;
      const double y = OGR_G_GetY(g, 0);
      // Geographic: latitude (y), longitude (x); projected: northing (y), easting (x).
      AppendNumber(text, y);
      text += '\t';
      AppendNumber(text, x);
      text += '\n';
      ++info.points;
      // In pieces of a pipe's size: the records follow the features.
      if (text.size() >= (64 << 10)) {
        if (total > 0) info.share = std::min(1.0, static_cast<double>(number) / total);
        if (!WriteAll(fd, text)) {
          info.error = "cannot hold its points";
          return false;
        }
        text.clear();
      }
    }
  }
  if (!info.points) {
    info.error = "there is no point in " + std::string(info.layers > 1 ? "its layers " : "its layer ") +
                 info.layer;
    if (number) info.error += " (" + std::to_string(number) + " features, none of them a point)";
    return false;
  }
  info.warnings = said.warnings;
  if (!WriteAll(fd, text)) {
    info.error = "cannot hold its points";
    return false;
  }
  return true;
}
