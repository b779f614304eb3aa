// GIS and CAD layers through GDAL/OGR: GeoPackage, Shapefile, FlatGeobuf,
// CSV and DXF, written to --output FILE. Each record is a point feature:
// forward results in the Gauss-Krueger CRS of their zone (SK-42), geometry
// (easting, northing) = (Y with the zone digits, X); inverse results in
// EPSG:4284 (or EPSG:4326 with --datum wgs84), geometry (L, B). The fields:
// the record's columns as String, then the results, typed (X, Y as Real, Y
// without the zone digits, zone as Integer; B, L as Real decimal degrees)
// and as the texts the table writes. DXF: a POINT and its ID as TEXT.
//
// The converting threads' writers turn each record into a compact text of
// its feature (Encode); the run's one writer decodes them in input order and
// writes the features (GDAL datasets are not shared between threads), into
// a file beside FILE that takes FILE's name only when the run is complete.

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "column_names.hpp"
#include "documents.hpp"
#include "elementary.hpp"
#include "errors.hpp"
#include "numtext.hpp"
#include "output_place.hpp"
#include "writer.hpp"

namespace records {

namespace {

// The EPSG geographic CRS of a datum's latitudes and longitudes: its own,
// or WGS 84's for an operation of the user's own that reaches it.
int GeographicEpsg(const geodesy::Datum& datum) {
  return datum.epsg ? datum.epsg : datum.wgs84 ? 4326 : 4284;
}

enum class FieldType : char { String = 's', Real = 'r', Integer = 'i' };

// The feature of one record as text: a little-endian header, then its
// fields as type, name and value, each text preceded by its length.
struct Feature {
  long long line = 0;
  int zone = 0;               // 6-degree zone of a forward point; 0 otherwise
  std::string cm;             // the central meridian of a 3-degree forward point
  double x = 0, y = 0, z = 0;  // the geometry
  bool has_z = false;
  std::string name;           // the ID, or the line number
  std::vector<geodesy::RingPoint> ring;  // a sheet's frame or a grid line: not a point
  bool closed = true;                    // the ring is an area, else a line
  struct Field {
    FieldType type;
    std::string name, value;
  };
  std::vector<Field> fields;
};

void Put(std::string& out, const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); }
void PutText(std::string& out, std::string_view text) {
  const std::uint32_t n = static_cast<std::uint32_t>(text.size());
  Put(out, &n, sizeof n);
  out += text;
}
template <class T>
T Get(std::string_view& in) {
  T v;
  std::memcpy(&v, in.data(), sizeof v);
  in.remove_prefix(sizeof v);
  return v;
}
std::string GetText(std::string_view& in) {
  const auto n = Get<std::uint32_t>(in);
  std::string text(in.substr(0, n));
  in.remove_prefix(n);
  return text;
}

void Encode(const Feature& f, std::string& out) {
  const std::size_t at = out.size();
  out.append(sizeof(std::uint32_t), '\0');
  Put(out, &f.line, sizeof f.line);
  Put(out, &f.zone, sizeof f.zone);
  PutText(out, f.cm);
  Put(out, &f.x, sizeof f.x);
  Put(out, &f.y, sizeof f.y);
  Put(out, &f.z, sizeof f.z);
  out += f.has_z ? '1' : '0';
  PutText(out, f.name);
  const std::uint32_t points = static_cast<std::uint32_t>(f.ring.size());
  Put(out, &points, sizeof points);
  out += f.closed ? '1' : '0';
  for (const geodesy::RingPoint& p : f.ring) {
    Put(out, &p.lat, sizeof p.lat);
    Put(out, &p.lon, sizeof p.lon);
  }
  const std::uint32_t count = static_cast<std::uint32_t>(f.fields.size());
  Put(out, &count, sizeof count);
  for (const Feature::Field& field : f.fields) {
    out += static_cast<char>(field.type);
    PutText(out, field.name);
    PutText(out, field.value);
  }
  const std::uint32_t size = static_cast<std::uint32_t>(out.size() - at - sizeof(std::uint32_t));
  std::memcpy(out.data() + at, &size, sizeof size);
}

Feature Decode(std::string_view in) {
  Feature f;
  f.line = Get<long long>(in);
  f.zone = Get<int>(in);
  f.cm = GetText(in);
  f.x = Get<double>(in);
  f.y = Get<double>(in);
  f.z = Get<double>(in);
  f.has_z = in.front() == '1';
  in.remove_prefix(1);
  f.name = GetText(in);
  const auto points = Get<std::uint32_t>(in);
  f.closed = in.front() == '1';
  in.remove_prefix(1);
  for (std::uint32_t i = 0; i < points; ++i) {
    const double lat = Get<double>(in);
    f.ring.push_back({lat, Get<double>(in)});
  }
  const auto count = Get<std::uint32_t>(in);
  for (std::uint32_t i = 0; i < count; ++i) {
    Feature::Field field;
    field.type = static_cast<FieldType>(in.front());
    in.remove_prefix(1);
    field.name = GetText(in);
    field.value = GetText(in);
    f.fields.push_back(std::move(field));
  }
  return f;
}

// A number as written with the decimal separator, as a double.
double ValueOf(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == gk::DecimalSeparator) c = '.';
  return std::strtod(s.c_str(), nullptr);
}

// A field name cut to `bytes` on a letter's boundary, made unlike those in
// `taken` by a number at its end ("Примечание" is "Приме", a second one
// "Прим_2"), case aside, as the format compares them.
std::string ShortName(const std::string& name, std::size_t bytes,
                      const std::vector<std::string>& taken) {
  auto cut = [](std::string s, std::size_t n) {
    if (s.size() <= n) return s;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
  };
  auto free = [&](const std::string& s) {
    return std::none_of(taken.begin(), taken.end(),
                        [&](const std::string& t) { return SameName(s, t); });
  };
  std::string out = cut(name, bytes);
  for (int k = 2; !free(out) && k < 100000; ++k) {
    const std::string tail = "_" + std::to_string(k);
    out = cut(name, bytes - tail.size()) + tail;
  }
  return out;
}

struct Driver {
  const char* extension;
  const char* gdal;
  bool many_layers;
  bool cad;                      // DXF: POINT and TEXT entities, no attribute fields
  const char* layer_options[3];  // GDAL's layer creation options, nullptr-ended
  std::size_t name_bytes;             // the longest field name the format holds (0: any)
  std::vector<std::string> sidecars;  // the files of a dataset beside its main one
  std::vector<std::string> others;    // main endings whose datasets share such sidecars
};
const Driver kDrivers[] = {
    {".gpkg", "GPKG", true, false, {nullptr}, 0, {}, {}},
    // Its index files too: an old dataset's index would not fit the new one.
    // A DBF field name has 10 bytes: five Cyrillic letters.
    {".shp", "ESRI Shapefile", false, false, {"ENCODING=UTF-8", nullptr}, 10,  // and its .cpg
     {".shx", ".dbf", ".prj", ".cpg", ".qix", ".sbn", ".sbx", ".qpj"}, {".csv"}},
    {".fgb", "FlatGeobuf", false, false, {nullptr}, 0, {}, {}},
    // The types in a .csvt beside it; the point as WKT (X and Y are fields).
    {".csv", "CSV", false, false, {"CREATE_CSVT=YES", "GEOMETRY=AS_WKT", nullptr}, 0,
     {".csvt", ".prj"}, {".shp"}},
    {".dxf", "DXF", false, true, {nullptr}, 0, {}, {}},
};

// GDAL's failures while a layer is written, from every thread: the first
// one is the run's error; GDAL's warnings stay quiet.
struct GdalFailures {
  std::mutex mu;
  std::string first;
  bool any = false;
};
GdalFailures gdal_failures;

extern "C" void CollectGdalFailure(CPLErr level, CPLErrorNum, const char* message) {
  if (level < CE_Failure) return;
  std::lock_guard lock(gdal_failures.mu);
  if (!gdal_failures.any) gdal_failures.first = message ? message : "";
  gdal_failures.any = true;
}

// The EPSG code of "Pulkovo 1942 / 3-degree Gauss-Kruger CM ..." about a
// central meridian (its easting is Y + 500000), or 0 where EPSG has none.
int ThreeDegreeCode(double cm) {
  static const std::map<double, int> codes = [] {
    std::map<double, int> m;
    for (int code = 2582; code <= 2640; ++code) {
      OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
      if (OSRImportFromEPSG(srs, code) == OGRERR_NONE &&
          std::string_view(OSRGetName(srs)).starts_with("Pulkovo 1942 / 3-degree Gauss-Kruger CM") &&
          OSRGetProjParm(srs, SRS_PP_FALSE_EASTING, 0, nullptr) == 500000)
        m[OSRGetProjParm(srs, SRS_PP_CENTRAL_MERIDIAN, 0, nullptr)] = code;
      OSRRelease(srs);
    }
    return m;
  }();
  // A meridian east of 180 (183, as zones count it) is EPSG's western one.
  const auto it = codes.find(cm > 180 ? cm - 360 : cm);
  return it == codes.end() ? 0 : it->second;
}
constexpr double kThreeDegreeEasting = 500000;

// GDAL's DXF header with the drawing's units in metres ($INSUNITS 6,
// $MEASUREMENT 1) instead of its inches, as a file in GDAL's memory; ""
// when GDAL has no header to start from (it writes its own then).
std::string MetricDxfHeader() {
  const char* found = CPLFindFile("GDAL", "header.dxf");
  if (!found) return "";
  VSILFILE* in = VSIFOpenL(found, "rb");
  if (!in) return "";
  std::string text;
  char buffer[1 << 14];
  for (std::size_t n; (n = VSIFReadL(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
  VSIFCloseL(in);
  // A header variable is its name, group code 70 and the value, a line each.
  const auto set = [&](const char* name, const char* value) {
    const std::size_t at = text.find(std::string(name) + "\n");
    if (at == std::string::npos) return false;
    std::size_t line = text.find('\n', at);                // the name's end
    line = text.find('\n', line + 1);                      // group code 70's
    const std::size_t end = text.find('\n', line + 1);     // the value's
    if (line == std::string::npos || end == std::string::npos) return false;
    text.replace(line + 1, end - line - 1, value);
    return true;
  };
  if (text.find('\r') != std::string::npos || !set("$INSUNITS", "     6") ||
      !set("$MEASUREMENT", "     1"))
    return "";
  static std::atomic<int> count{0};
  const std::string path = "/vsimem/gkconv-header-" + std::to_string(++count) + ".dxf";
  VSILFILE* out = VSIFOpenL(path.c_str(), "wb");
  if (!out) return "";
  const bool ok = VSIFWriteL(text.data(), 1, text.size(), out) == text.size();
  VSIFCloseL(out);
  return ok ? path : "";
}

// The projected CRS of a forward point: EPSG:28400+N for the 6-degree zones
// that EPSG has (2 to 32), EPSG's 3-degree zones about their meridians, else
// transverse Mercator on the Krasovsky ellipsoid with GOST R 51794-2008's
// shift to WGS 84.
// The CRS of a zone's layer: EPSG's own where EPSG has the zone or the
// meridian on SK-42 (6-degree zones 4 to 32, the 3-degree meridians of
// EPSG:2582 to 2640, a meridian east of 180 looked up as its western twin),
// else transverse Mercator on EPSG:4284's own geographic CRS, which GIS
// software takes to other datums as it takes EPSG's zones (no towgs84 of
// an unknown datum). Zones 2 and 3 are made so too: their EPSG codes are
// deprecated, and GDAL replaces them by Pulkovo 1942(58)'s, another datum.
OGRSpatialReferenceH CrsOf(int zone, const std::string& cm) {
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
  if (zone >= 4 && zone <= 32) {
    OSRImportFromEPSG(srs, 28400 + zone);
    return srs;
  }
  const double meridian = zone > 0 ? 6 * zone - 3 : ValueOf(cm);
  if (zone == 0) {
    if (const int code = ThreeDegreeCode(meridian)) {
      OSRImportFromEPSG(srs, code);
      return srs;
    }
  }
  OSRImportFromEPSG(srs, 4284);
  char name[96];
  if (zone > 0)
    std::snprintf(name, sizeof name, "Pulkovo 1942 / Gauss-Kruger zone %d", zone);
  else
    std::snprintf(name, sizeof name, "Pulkovo 1942 / 3-degree Gauss-Kruger CM %.12g", meridian);
  OSRSetProjCS(srs, name);
  OSRSetTM(srs, 0, meridian, 1, zone > 0 ? zone * 1000000.0 + 500000 : 0, 0);
  OSRSetLinearUnits(srs, SRS_UL_METER, 1.0);
  return srs;
}

class LayerWriter final : public Writer {
 public:
  LayerWriter(const Layout& layout, const Driver& driver) : layout_(layout), driver_(driver) {}
  ~LayerWriter() override { Close(false); }

  bool OwnsOutput() const override { return true; }

  void UseHeader(const std::vector<std::string_view>& fields) override {
    // The results' names are per direction: an inverse input's own X and Y
    // keep theirs.
    static const std::vector<std::string_view> forward = {"X", "Y", "zone", "X_text", "Y_text"};
    static const std::vector<std::string_view> inverse = {"B", "L", "B_text", "L_text"};
    names_ = ColumnNames(std::vector<std::string>(fields.begin(), fields.end()),
                         layout_.direction == Direction::Inverse ? inverse : forward);
  }

  bool Record(const Converted& r, std::string& line) override {
    if (r.frame) {
      Feature f = FrameFeature(*r.frame);
      if (driver_.cad) ToPlane(f.ring, r.frame->central_meridian, true);
      Encode(f, line);
      return true;
    }
    if (r.grid_line) {
      const geodesy::GridLine& g = *r.grid_line;
      Feature f;
      f.name = std::string(1, g.axis) + " " + std::to_string(g.km) + " km";
      f.ring = g.points;
      f.closed = false;
      if (driver_.cad) ToPlane(f.ring, g.central_meridian, g.six, g.axis, g.value);
      std::string value;
      gk::AppendY(value, g.value);
      f.fields.push_back({FieldType::String, "axis", std::string(1, g.axis)});
      f.fields.push_back({FieldType::Real, "value", value});
      f.fields.push_back({FieldType::Integer, "km", std::to_string(g.km)});
      f.fields.push_back({FieldType::String, "label", g.label});
      Encode(f, line);
      return true;
    }
    if (!r.forward && !r.inverse)
      throw geodesy::PointError(geodesy::Input::None, "a layer holds points, not sheets");
    Feature f;
    f.line = r.line_number;
    const int id = layout_.has_columns ? layout_.columns.id : 0;
    const int h = layout_.has_columns ? layout_.columns.h : 0;
    f.name = id && static_cast<std::size_t>(id) <= r.count && !r.fields[id - 1].empty()
                 ? std::string(r.fields[id - 1])
                 : std::to_string(r.line_number);
    for (std::size_t i = 0; i < r.count; ++i)
      f.fields.push_back({FieldType::String, NameOfColumn(i), std::string(r.fields[i])});
    // A point without a height (an empty field) is a point on its own.
    if (h && static_cast<std::size_t>(h) <= r.count && !r.fields[h - 1].empty()) {
      gk::Extended z;
      if (!gk::TryParseNumber(r.fields[h - 1], gk::DecimalSeparator, z))
        throw geodesy::PointError(geodesy::Input::None,
                                  "the height '" + std::string(r.fields[h - 1]) +
                                      "' is not a valid floating point value");
      f.z = static_cast<double>(z);
      f.has_z = true;
    }
    std::string x, y, zone_y;
    if (r.forward) {
      const geodesy::ForwardResult& p = *r.forward;
      if (!p.has_line) return false;
      gk::AppendX(x, p.numbers.X);
      gk::AppendY(y, p.numbers.Y);
      gk::AppendZoneY(zone_y, p.numbers, p.six_degree_zone);
      const double easting = ValueOf(y), northing = ValueOf(x);
      if (p.six_degree_zone) {
        if (gk::IntegerPart(p.numbers.Zone) != p.numbers.Zone || !(p.numbers.Zone >= 1) ||
            !(p.numbers.Zone <= 60))
          throw geodesy::PointError(geodesy::Input::None, "the point has no 6-degree zone");
        f.zone = static_cast<int>(p.numbers.Zone);
        f.x = f.zone * 1e6 + easting;
      } else {
        f.cm = gk::FormatGeneral(p.numbers.Inputs.CentralMeridian);
        f.x = easting;
        // EPSG's 3-degree CRSs have 500 km false easting; CAD has no CRS:
        // its points are where the table puts them.
        if (!layout_.settings.keys && !driver_.cad && ThreeDegreeCode(ValueOf(f.cm)))
          f.x += kThreeDegreeEasting;
      }
      f.y = northing;
      f.fields.push_back({FieldType::Real, "X", x});
      f.fields.push_back({FieldType::Real, "Y", y});
      if (p.six_degree_zone)
        f.fields.push_back({FieldType::Integer, "zone", gk::FormatGeneral(p.numbers.Zone)});
      f.fields.push_back({FieldType::String, "X_text", x});
      f.fields.push_back({FieldType::String, "Y_text", zone_y});
    } else {
      const gk::InverseNumbers& n = r.inverse->numbers;
      std::string b, l, b_text, l_text;
      gk::AppendLatitude(b, n, gk::AngleForm::DecimalDegrees);
      gk::AppendLongitude(l, n, gk::AngleForm::DecimalDegrees);
      gk::AppendLatitude(b_text, n, r.form);
      gk::AppendLongitude(l_text, n, r.form);
      // The point within -180 to 180, as GIS readers take a longitude; its
      // L keeps the zone's count (190 in zone 32).
      f.x = std::remainder(ValueOf(l), 360.0);
      f.y = ValueOf(b);
      if (!std::isfinite(f.x) || !std::isfinite(f.y))
        throw geodesy::PointError(geodesy::Input::None, "the point has no latitude and longitude");
      f.fields.push_back({FieldType::Real, "B", b});
      f.fields.push_back({FieldType::Real, "L", l});
      f.fields.push_back({FieldType::String, "B_text", b_text});
      f.fields.push_back({FieldType::String, "L_text", l_text});
    }
    Encode(f, line);
    return true;
  }

  void Take(std::string_view records,
            std::vector<std::pair<long long, std::string>>& errors) override {
    while (!records.empty()) {
      const auto size = Get<std::uint32_t>(records);
      const Feature f = Decode(records.substr(0, size));
      records.remove_prefix(size);
      if (std::string e = Write(f); !e.empty()) errors.emplace_back(f.line, std::move(e));
    }
    ThrowOnFailure("");
  }

  void Finish(bool complete) override { Close(complete); }

 private:
  const std::string& NameOfColumn(std::size_t index) {
    while (names_.size() <= index) names_.push_back("column_" + std::to_string(names_.size() + 1));
    return names_[index];
  }

  // The file being written: beside the output, under a name of its own.
  // The dataset being written: in a private folder beside the output.
  void Open() {
    const std::string& path = layout_.output;
    const std::size_t slash = path.rfind('/');
    const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t ext = std::strlen(driver_.extension);
    layer_base_ = base.size() > ext && base.ends_with(driver_.extension)
                      ? base.substr(0, base.size() - ext)
                      : base;
    if (layer_base_.empty()) layer_base_ = "points";
    // GeoPackage keeps names beginning with "gpkg" to itself: gpkg.gpkg's
    // layers are points_gpkg_zone7 and the like.
    if (std::string(driver_.gdal) == "GPKG" && strncasecmp(layer_base_.c_str(), "gpkg", 4) == 0)
      layer_base_ = "points_" + layer_base_;
    place_ = std::make_unique<ReplacingDataset>(path, driver_.extension, driver_.sidecars,
                                                driver_.others);
    GDALAllRegister();
    if (!collecting_) {
      // Its failures are ours to report, from whichever thread writes.
      {
        std::lock_guard lock(gdal_failures.mu);
        gdal_failures.first.clear();
        gdal_failures.any = false;
      }
      previous_handler_ = CPLSetErrorHandler(CollectGdalFailure);
      collecting_ = true;
    }
    GDALDriverH d = GDALGetDriverByName(driver_.gdal);
    if (!d) throw gk::Exception(std::string("GDAL has no ") + driver_.gdal + " driver");
    std::string header;
    if (driver_.cad) {
      header = MetricDxfHeader();
      // An area (a sheet's frame) is its closed outline, not a filled hatch.
      CPLSetConfigOption("DXF_WRITE_HATCH", "NO");
    }
    const std::string header_option = "HEADER=" + header;
    const char* const options[] = {header_option.c_str(), nullptr};
    dataset_ = GDALCreate(d, place_->WorkPath().c_str(), 0, 0, 0, GDT_Unknown,
                          header.empty() ? nullptr : const_cast<char**>(options));
    if (!header.empty()) VSIUnlink(header.c_str());
    if (!dataset_) ThrowOnFailure("cannot create " + layout_.output + ": ");
    if (driver_.many_layers) {
      dataset_transaction_ = GDALDatasetStartTransaction(dataset_, FALSE) == OGRERR_NONE;
      ThrowOnFailure("");
    }
  }

  // A failure of GDAL's so far ends the run: its file cannot be whole.
  void ThrowOnFailure(const std::string& or_else,
                      const char* unsaid = "GDAL gives no reason") {
    std::string why;
    {
      std::lock_guard lock(gdal_failures.mu);
      if (!gdal_failures.any && or_else.empty()) return;
      why = gdal_failures.any ? gdal_failures.first : unsaid;
    }
    throw gk::Exception((or_else.empty() ? "cannot write " + layout_.output + ": " : or_else) + why);
  }

  struct OpenLayer {
    OGRLayerH layer = nullptr;
    std::map<std::string, int> fields;  // name -> index
  };

  // The layer for a feature: one a zone (or meridian); a single-layer format
  // takes the first one's, and a feature of another is an error.
  std::string LayerFor(const Feature& f, OpenLayer*& out) {
    const std::string key = layout_.settings.keys ? ""
                            : f.zone ? "zone" + std::to_string(f.zone)
                            : !f.cm.empty() ? "cm" + f.cm
                                            : "";
    auto it = layers_.find(key);
    if (it == layers_.end()) {
      if (!layers_.empty() && !driver_.many_layers) {
        const std::string& first = layers_.begin()->first;
        return "the point is in " + Describe(key) + ", and the layer in " + Describe(first) +
               " (" + driver_.extension + " holds one layer): say --cm with the meridian of " +
               Describe(first) + " for every point, or write a .gpkg";
      }
      OGRSpatialReferenceH srs;
      if (Geographic(f)) {
        srs = OSRNewSpatialReference(nullptr);
        OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
        OSRImportFromEPSG(srs, GeographicEpsg(layout_.settings.datum));
      } else if (layout_.settings.keys) {
        // A local system is an engineering CRS of its own, named by its keys.
        srs = OSRNewSpatialReference(nullptr);
        OSRSetLocalCS(srs, layout_.settings.keys->name.c_str());
        OSRSetLinearUnits(srs, SRS_UL_METER, 1.0);
      } else {
        srs = CrsOf(f.zone, f.cm);
      }
      const std::string name =
          driver_.cad ? "entities"
          : driver_.many_layers && !key.empty() ? layer_base_ + "_" + key
                                                : layer_base_;
      const OGRwkbGeometryType type = !f.ring.empty() ? (f.closed ? wkbPolygon : wkbLineString)
                                      : f.has_z || (layout_.has_columns && layout_.columns.h)
                                          ? wkbPoint25D
                                                       : wkbPoint;
      std::vector<const char*> options(std::begin(driver_.layer_options),
                                       std::end(driver_.layer_options));
      if (layout_.bom) options.insert(options.begin(), "WRITE_BOM=YES");  // only CSV takes it
      OGRLayerH layer = GDALDatasetCreateLayer(dataset_, name.c_str(), srs, type,
                                               const_cast<char**>(options.data()));
      OSRRelease(srs);
      if (!layer) ThrowOnFailure("cannot write " + layout_.output + ": cannot make the layer " + name + ": ");
      OpenLayer open;
      open.layer = layer;
      if (!driver_.cad) {
        std::vector<std::string> made;  // the names the layer has, as the driver holds them
        for (const Feature::Field& field : f.fields) {
          const OGRFieldType type = field.type == FieldType::Real      ? OFTReal
                                    : field.type == FieldType::Integer ? OFTInteger
                                                                       : OFTString;
          const std::string name =
              driver_.name_bytes ? ShortName(field.name, driver_.name_bytes, made) : field.name;
          made.push_back(name);
          OGRFieldDefnH defn = OGR_Fld_Create(name.c_str(), type);
          if (type == OFTReal) OGR_Fld_SetPrecision(defn, 8);
          const OGRErr made = OGR_L_CreateField(layer, defn, FALSE);
          OGR_Fld_Destroy(defn);
          // The field a value goes to is the one just made, whatever name
          // the driver gave it; one it refused is an error, not a shift.
          if (made != OGRERR_NONE)
            ThrowOnFailure("cannot write " + layout_.output + ": cannot make the field " +
                           field.name + ": ");
          open.fields[field.name] =
              OGR_FD_GetFieldCount(OGR_L_GetLayerDefn(layer)) - 1;
          if (name != field.name) aliases_.push_back({open.fields[field.name], name, field.name});
        }
      }
      it = layers_.emplace(key, open).first;
      // A GeoPackage's one transaction is the dataset's (Open); the other
      // formats hold one layer each.
      if (!driver_.many_layers) {
        in_transaction_[layer] = OGR_L_StartTransaction(layer) == OGRERR_NONE;
        ThrowOnFailure("");
      }
    }
    out = &it->second;
    return "";
  }

  // A sheet's frame: its area in latitude and longitude, its name, scale
  // and zone, and each corner's angles, X and Y as `gkconv sheet NAME`
  // prints them (Y also without the zone digits, as a number).
  // CAD draws in the plane of the zone, as its points are: a ring's
  // points become its Y (as printed: a 6-degree zone's with its digits) and
  // X, to the millimetre; a grid line keeps its own value exactly.
  void ToPlane(std::vector<geodesy::RingPoint>& ring, gk::Extended cm, bool six, char axis = 0,
               gk::Extended value = 0) const {
    geodesy::Transforms transforms;
    for (geodesy::RingPoint& p : ring) {
      geodesy::ForwardResult r;
      geodesy::ForwardDegrees(layout_.settings, p.lat, p.lon, &cm, six, transforms, r);
      std::string x, y;
      gk::AppendX(x, axis == 'X' ? value : r.numbers.X);
      gk::AppendY(y, axis == 'Y' ? value : six ? r.numbers.Zone * 1e6L + r.numbers.Y : r.numbers.Y);
      p.lat = ValueOf(x);
      p.lon = ValueOf(y);
    }
  }

  static Feature FrameFeature(const FrameResult& frame) {
    Feature f;
    f.name = frame.name;
    f.ring = frame.ring;
    f.fields.push_back({FieldType::String, "name", std::string(frame.name)});
    f.fields.push_back({FieldType::Integer, "scale", std::to_string(frame.scale)});
    f.fields.push_back({FieldType::Integer, "zone", std::to_string(frame.zone)});
    f.fields.push_back(
        {FieldType::Integer, "central_meridian", std::to_string(frame.central_meridian)});
    for (const FrameResult::Corner& c : frame.corners) {
      const std::string corner = c.name;
      std::string x, y, zone_y;
      gk::AppendX(x, c.numbers.X);
      gk::AppendY(y, c.numbers.Y);
      gk::AppendZoneY(zone_y, c.numbers, true);
      f.fields.push_back({FieldType::String, corner + "_B", c.LatitudeText()});
      f.fields.push_back({FieldType::String, corner + "_L", c.LongitudeText()});
      f.fields.push_back({FieldType::Real, corner + "_X", x});
      f.fields.push_back({FieldType::Real, corner + "_Y", y});
      f.fields.push_back({FieldType::String, corner + "_Y_text", zone_y});
    }
    return f;
  }

  // An inverse result: latitude and longitude, no zone.
  static bool Geographic(const Feature& f) { return f.zone == 0 && f.cm.empty(); }

  static std::string Describe(const std::string& key) {
    if (key.starts_with("zone")) return "zone " + key.substr(4);
    if (key.starts_with("cm")) return "the 3-degree zone about " + key.substr(2);
    return "latitude and longitude";
  }

  std::string Write(const Feature& f) {
    if (!dataset_) Open();
    OpenLayer* open = nullptr;
    if (std::string e = LayerFor(f, open); !e.empty()) return e;
    OGRLayerH layer = open->layer;
    OGRGeometryH point;
    if (!f.ring.empty() && !f.closed) {
      point = OGR_G_CreateGeometry(wkbLineString);
      for (const geodesy::RingPoint& p : f.ring) OGR_G_AddPoint_2D(point, p.lon, p.lat);
    } else if (!f.ring.empty()) {
      point = OGR_G_CreateGeometry(wkbPolygon);
      OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
      for (const geodesy::RingPoint& p : f.ring) OGR_G_AddPoint_2D(ring, p.lon, p.lat);
      OGR_G_AddGeometryDirectly(point, ring);
    } else if (!f.has_z && driver_.gdal == std::string("FlatGeobuf") &&
               OGR_GT_HasZ(OGR_L_GetGeomType(layer))) {
      // FlatGeobuf holds points of one kind: one without a height has Z 0,
      // as a Shapefile's has, its h field empty.
      point = OGR_G_CreateGeometry(wkbPoint25D);
      OGR_G_SetPoint(point, 0, f.x, f.y, 0);
    } else {
      point = OGR_G_CreateGeometry(f.has_z ? wkbPoint25D : wkbPoint);
      if (f.has_z)
        OGR_G_SetPoint(point, 0, f.x, f.y, f.z);
      else
        OGR_G_SetPoint_2D(point, 0, f.x, f.y);
    }
    const auto add = [&](OGRGeometryH geometry, const char* style) {
      OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
      OGR_F_SetGeometry(feature, geometry);
      if (style) OGR_F_SetStyleString(feature, style);
      if (driver_.cad) {
        // Points on the output's layer, their IDs on one of their own.
        const int at = OGR_F_GetFieldIndex(feature, "Layer");
        const std::string on = style ? layer_base_ + "_id" : layer_base_;
        if (at >= 0) OGR_F_SetFieldString(feature, at, on.c_str());
      } else {
        for (const Feature::Field& field : f.fields) {
          const auto it = open->fields.find(field.name);
          if (it == open->fields.end()) continue;
          if (field.type == FieldType::Real)
            OGR_F_SetFieldDouble(feature, it->second, ValueOf(field.value));
          else if (field.type == FieldType::Integer)
            OGR_F_SetFieldInteger(feature, it->second, std::atoi(field.value.c_str()));
          else
            OGR_F_SetFieldString(feature, it->second, field.value.c_str());
        }
      }
      const OGRErr e = OGR_L_CreateFeature(layer, feature);
      OGR_F_Destroy(feature);
      return e == OGRERR_NONE;
    };
    bool ok = add(point, nullptr);
    if (ok && driver_.cad) {
      // Its ID as TEXT beside the POINT.
      // In a style string a quote and a backslash are escaped; GDAL
      // writes the backslash of the text as MTEXT's own escape.
      std::string label;
      for (const char c : f.name) {
        if (c == '"' || c == '\\') label += '\\';
        label += c;
      }
      const std::string style = "LABEL(f:\"Arial\",s:2g,t:\"" + label + "\",dx:1g,dy:1g)";
      if (f.ring.empty()) {
        ok = add(point, style.c_str());
      } else {  // a frame's name at its north-west corner
        OGRGeometryH corner = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(corner, 0, f.ring[0].lon, f.ring[0].lat);
        const std::string at_corner = "LABEL(f:\"Arial\",t:\"" + label + "\")";
        ok = add(corner, at_corner.c_str());
        OGR_G_DestroyGeometry(corner);
      }
    }
    OGR_G_DestroyGeometry(point);
    if (!ok)
      ThrowOnFailure("cannot write " + layout_.output + ": ",
                     "GDAL cannot write the point, and gives no reason (is the disk full?)");
    return "";
  }

  void Close(bool complete) {
    if (!dataset_) {
      if (!complete || finished_) {
        StopCollecting();
        place_.reset();
        return;
      }
      // A run with no point still leaves a file: an empty layer.
      Open();
      OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
      OSRImportFromEPSG(srs, layout_.direction == Direction::Inverse
                                 ? GeographicEpsg(layout_.settings.datum)
                                 : 4284);
      GDALDatasetCreateLayer(dataset_, driver_.cad ? "entities" : layer_base_.c_str(), srs,
                             wkbPoint, nullptr);
      OSRRelease(srs);
    }
    finished_ = true;
    struct Loud {  // GDAL's own handler again, whichever way this ends
      LayerWriter& w;
      ~Loud() { w.StopCollecting(); }
    } loud{*this};
    bool committed = true;
    for (auto& [key, open] : layers_)
      if (in_transaction_[open.layer])
        committed = OGR_L_CommitTransaction(open.layer) == OGRERR_NONE && committed;
    layers_.clear();
    in_transaction_.clear();
    if (dataset_transaction_)
      committed = GDALDatasetCommitTransaction(dataset_) == OGRERR_NONE && committed;
    dataset_transaction_ = false;
    GDALClose(dataset_);
    dataset_ = nullptr;
    if (!complete) {
      place_.reset();  // the folder and all in it
      return;
    }
    try {
      if (!committed) ThrowOnFailure("cannot write " + layout_.output + ": ");
      ThrowOnFailure("");
      // The file and its sidecars (a Shapefile's .shx, .dbf, .prj and .cpg)
      // take their names only now, in place of any earlier ones.
      place_->Commit();
    } catch (...) {
      place_.reset();
      throw;
    }
    place_.reset();
    if (driver_.name_bytes) KeepFullNames();
  }

  // A field name the format cut short keeps its whole name as an alias in
  // a QGIS style beside the file (NAME.qml, which QGIS loads with it): of
  // its fields only, so the rest of the style is QGIS's own. A NAME.qml of
  // another's is left as it is; one of ours without names to keep goes.
  void KeepFullNames() {
    static constexpr std::string_view kMark = "<!-- gkconv: the whole names of the fields -->";
    const std::string& path = layout_.output;
    const std::string base = path.ends_with(driver_.extension)
                                 ? path.substr(0, path.size() - std::strlen(driver_.extension))
                                 : path;
    const std::string style = base + ".qml";
    if (FILE* old = std::fopen(style.c_str(), "rb")) {
      char head[512];
      const std::size_t n = std::fread(head, 1, sizeof head, old);
      std::fclose(old);
      if (std::string_view(head, n).find(kMark) == std::string_view::npos) return;
      if (aliases_.empty()) {
        std::remove(style.c_str());
        return;
      }
    } else if (aliases_.empty()) {
      return;
    }
    std::string text = "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n";
    text.append(kMark).append("\n<qgis version=\"3.22.0\" styleCategories=\"Fields\">\n <aliases>\n");
    for (const Alias& a : aliases_) {
      text += "  <alias index=\"" + std::to_string(a.index) + "\" field=\"";
      AppendXmlText(text, a.field);
      text += "\" name=\"";
      AppendXmlText(text, a.name);
      text += "\"/>\n";
    }
    text += " </aliases>\n</qgis>\n";
    ReplacingFile out(style);
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = write(out.fd(), text.data() + done, text.size() - done);
      if (n <= 0) throw gk::Exception("cannot write " + style + ": " + std::strerror(errno));
      done += static_cast<std::size_t>(n);
    }
    out.Commit();
  }

  void StopCollecting() {
    if (!collecting_) return;
    CPLSetErrorHandler(previous_handler_);
    collecting_ = false;
  }

  const Layout& layout_;
  const Driver& driver_;
  std::vector<std::string> names_;
  struct Alias {
    int index;
    std::string field, name;  // the name the format holds, and the whole one
  };
  std::vector<Alias> aliases_;
  GDALDatasetH dataset_ = nullptr;
  std::unique_ptr<ReplacingDataset> place_;
  std::string layer_base_;
  std::map<std::string, OpenLayer> layers_;
  std::map<OGRLayerH, bool> in_transaction_;
  bool dataset_transaction_ = false;
  bool finished_ = false;
  bool collecting_ = false;  // GDAL's errors go to our messages, not standard error
  CPLErrorHandler previous_handler_ = nullptr;
};

}  // namespace

}  // namespace records

// The module's one entry: the writer of the layer format with that
// extension, or nullptr. gkconv opens this module only for a layer, so that
// GDAL and the hundred libraries it brings are not loaded otherwise.
extern "C" records::Writer* gk_layer_writer(const records::Layout& layout, const char* extension) {
  for (const records::Driver& d : records::kDrivers)
    if (std::strcmp(d.extension, extension) == 0) return new records::LayerWriter(layout, d);
  return nullptr;
}
