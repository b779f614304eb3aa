// Reading a GIS layer through GDAL, in gkconv's layer module: its point
// features as tab-separated text (layer_input.hpp).

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <unistd.h>

#include <charconv>
#include <string>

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

bool HasPoints(OGRLayerH layer) {
  const OGRwkbGeometryType type = wkbFlatten(OGR_L_GetGeomType(layer));
  return (type == wkbPoint || type == wkbUnknown) && OGR_L_GetFeatureCount(layer, TRUE) > 0;
}

// A feature's text as a field of its line: the records are lines, so a
// line break in it (a receiver's comment of two lines) becomes a blank.
void AppendOneLine(std::string& text, const char* value) {
  std::string one(value);
  for (char& c : one)
    if (c == '\n' || c == '\r') c = ' ';
  AppendField(text, one, '\t');
}

}  // namespace

}  // namespace records

extern "C" bool gk_layer_read(const std::string& path, const std::string& name, int fd,
                              records::LayerText& info) {
  using namespace records;
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  struct Pop {
    ~Pop() { CPLPopErrorHandler(); }
  } pop;
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                               nullptr, nullptr);
  if (!ds) {
    const std::string why = CPLGetLastErrorMsg();
    info.error = why.empty() ? "GDAL does not take it for any file it reads" : "GDAL: " + why;
    return false;
  }
  struct Close {
    GDALDatasetH ds;
    ~Close() { GDALClose(ds); }
  } close{ds};
  OGRLayerH layer = nullptr;
  std::string names;
  for (int i = 0; i < GDALDatasetGetLayerCount(ds); ++i) {
    OGRLayerH l = GDALDatasetGetLayer(ds, i);
    names.append(names.empty() ? "" : ", ").append(OGR_L_GetName(l));
    if (name.empty() ? !layer && HasPoints(l) : name == OGR_L_GetName(l)) layer = l;
  }
  if (!layer) {
    info.error = name.empty() ? "it has no layer of points (its layers: " + names + ")"
                              : "it has no layer '" + name + "' (its layers: " + names + ")";
    return false;
  }
  info.layer = OGR_L_GetName(layer);
  if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer)) {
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
  } else {
    info.geographic = true;  // no CRS: taken as latitude and longitude
  }
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
  const int fields = OGR_FD_GetFieldCount(defn);
  std::string text;
  for (int i = 0; i < fields; ++i) {
    const char* field = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, i));
    if (std::string(field) == "name" && !info.name_column) info.name_column = i + 1;
    AppendOneLine(text, field);
    text += '\t';
  }
  text += info.geographic ? "lat\tlon\n" : "x\ty\n";
  info.columns = fields + 2;
  OGR_L_ResetReading(layer);
  for (OGRFeatureH f; (f = OGR_L_GetNextFeature(layer)) != nullptr; OGR_F_Destroy(f)) {
    OGRGeometryH g = OGR_F_GetGeometryRef(f);
    if (!g || wkbFlatten(OGR_G_GetGeometryType(g)) != wkbPoint || OGR_G_IsEmpty(g)) {
      ++info.not_points;
      continue;
    }
    for (int i = 0; i < fields; ++i) {
      if (OGR_F_IsFieldSetAndNotNull(f, i)) AppendOneLine(text, OGR_F_GetFieldAsString(f, i));
      text += '\t';
    }
    // GDAL gives points longitude (or easting) first.
    const double x = OGR_G_GetX(g, 0), y = OGR_G_GetY(g, 0);
    // Geographic: latitude (y), longitude (x); projected: northing (y), easting (x).
    AppendNumber(text, y);
    text += '\t';
    AppendNumber(text, x);
    text += '\n';
    ++info.points;
    if (text.size() > (1 << 20)) {
      if (!WriteAll(fd, text)) {
        info.error = "cannot hold its points";
        return false;
      }
      text.clear();
    }
  }
  if (!WriteAll(fd, text)) {
    info.error = "cannot hold its points";
    return false;
  }
  return true;
}
