// The documents of WGS 84 positions: GeoJSON, GPX and KML (documents.hpp
// writes their text). Each point carries the record's fields, named by the
// header row or "column_N", and the two results as properties; its name is
// its ID column, else its line number. A failed record is left out, and the
// document stays whole.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "column_names.hpp"
#include "documents.hpp"
#include "encoding.hpp"
#include "numtext.hpp"
#include "writer.hpp"

namespace records {

namespace {

// A number's text with a decimal point, whatever the separator of the
// texts: as GPX readers take numbers, and as GeoJSON's grid values are.
void WithDecimalPoint(std::string& number) {
  for (char& c : number)
    if (c == gk::DecimalSeparator) c = '.';
}

class DocumentWriter final : public Writer {
 public:
  DocumentWriter(const Layout& layout, DocumentType type) : layout_(layout), type_(type) {}

  void Head(std::string& out) const override {
    out += DocumentHead(type_);
    if (schema_) AppendKmlSchema(out, schema_names_);
  }
  bool HeadAfterHeader() const override {
    return type_ == DocumentType::Kml && layout_.direction != Direction::Sheet;
  }
  void StartRecords(std::string& text) const override { DropFirstSeparator(type_, text); }
  void Tail(std::string& out) const override { out += DocumentTail(type_); }

  bool Record(const Converted& r, std::string& line) override {
    Results texts;
    if (r.forward) {
      const geodesy::ForwardResult& f = *r.forward;
      if (!f.has_line) return false;
      texts.names[0] = "X";
      texts.names[1] = "Y";
      gk::AppendX(texts.values[0], f.numbers.X);
      gk::AppendZoneY(texts.values[1], f.numbers, f.six_degree_zone);
      if (type_ != DocumentType::Gpx) {
        AppendPoint(line, r, f.latitude, f.longitude, texts, texts);
        return true;
      }
      // GPX readers type an extension by its values, and GDAL's takes a text
      // that starts with a number and a blank ("7 400423.090") for that
      // number: the waypoint carries plain numbers, the texts are its desc.
      Results numbers;
      numbers.names[0] = "X";
      numbers.names[1] = "Y";
      gk::AppendX(numbers.values[0], f.numbers.X);
      gk::AppendY(numbers.values[1], f.numbers.Y);
      if (f.six_degree_zone) {
        numbers.names[2] = "zone";
        numbers.values[2] = gk::FormatGeneral(f.numbers.Zone);
      }
      AppendPoint(line, r, f.latitude, f.longitude, texts, WithPoints(numbers));
      return true;
    }
    if (r.frame) return AppendFrame(line, *r.frame);
    if (r.grid_line) return AppendGridLine(line, *r.grid_line);
    if (!r.inverse)
      throw geodesy::PointError(geodesy::Input::None, "a document holds points, not sheets");
    const gk::InverseNumbers& n = r.inverse->numbers;
    texts.names[0] = "B";
    texts.names[1] = "L";
    gk::AppendLatitude(texts.values[0], n, r.form);
    gk::AppendLongitude(texts.values[1], n, r.form);
    const double latitude = static_cast<double>(n.Latitude);
    const double longitude = static_cast<double>(n.Longitude);
    if (type_ != DocumentType::Gpx) {
      AppendPoint(line, r, latitude, longitude, texts, texts);
      return true;
    }
    Results numbers;
    numbers.names[0] = "B";
    numbers.names[1] = "L";
    gk::AppendLatitude(numbers.values[0], n, gk::AngleForm::DecimalDegrees);
    gk::AppendLongitude(numbers.values[1], n, gk::AngleForm::DecimalDegrees);
    AppendPoint(line, r, latitude, longitude, texts, WithPoints(numbers));
    return true;
  }

  void UseHeader(const std::vector<std::string_view>& fields) override {
    const bool forward = layout_.direction != Direction::Inverse;
    std::vector<std::string> header(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) AppendAsUtf8(header[i], fields[i]);
    // The names a layer of the same records has, the results' beside them.
    std::vector<std::string_view> results = {forward ? "X" : "B", forward ? "Y" : "L"};
    if (forward && type_ == DocumentType::Gpx) results.push_back("zone");
    names_ = ColumnNames(header, results);
    // A KML point's names beyond ASCII go into a Schema, where GDAL keeps
    // them: the header's and the two results'. (A record with more fields
    // than the header has names the Schema lacks: GDAL leaves those out.)
    schema_ = HeadAfterHeader() && std::any_of(names_.begin(), names_.end(),
                                               [](const std::string& n) { return !IsAscii(n); });
    schema_names_ = names_;
    if (forward)
      schema_names_.insert(schema_names_.end(), {"X", "Y"});
    else
      schema_names_.insert(schema_names_.end(), {"B", "L"});
  }

 private:
  const std::string& NameOfColumn(std::size_t index) {
    while (names_.size() <= index) names_.push_back("column_" + std::to_string(names_.size() + 1));
    return names_[index];
  }

  // A sheet's frame: its name, scale and zone, and each corner's texts as
  // the lines of `gkconv sheet NAME` print them.
  bool AppendFrame(std::string& line, const FrameResult& f) {
    texts_.clear();
    ends_.clear();
    auto text = [this](const std::string& value) {
      texts_ += value;
      ends_.push_back(texts_.size());
    };
    std::vector<std::string> names = {"name", "scale", "zone", "central_meridian"};
    text(std::string(f.name));
    text(std::to_string(f.scale));
    text(std::to_string(f.zone));
    text(std::to_string(f.central_meridian));
    // GPX readers take a text that starts with a number and a blank for
    // that number (see Record): there the corners' angles are in the
    // description, and X, Y plain numbers, Y without the zone digits.
    const bool gpx = type_ == DocumentType::Gpx;
    std::string description = std::string(f.name) + "  1:" + std::to_string(f.scale) +
                              "  zone " + std::to_string(f.zone);
    for (const FrameResult::Corner& c : f.corners) {
      const std::string corner = c.name;
      const std::string b = c.LatitudeText(), l = c.LongitudeText();
      std::string x, y;
      gk::AppendX(x, c.numbers.X);
      if (gpx) {
        description += (corner == "NW" ? ": " : "; ") + corner + " " + b + ", " + l;
        gk::AppendY(y, c.numbers.Y);
        WithDecimalPoint(x);
        WithDecimalPoint(y);
        names.insert(names.end(), {corner + "_X", corner + "_Y"});
      } else {
        gk::AppendZoneY(y, c.numbers, true);
        names.insert(names.end(), {corner + "_B", corner + "_L", corner + "_X", corner + "_Y"});
        text(b);
        text(l);
      }
      text(x);
      text(y);
    }
    frame_names_ = std::move(names);
    properties_.clear();
    for (std::size_t i = 0; i < ends_.size(); ++i) {
      const std::size_t begin = i ? ends_[i - 1] : 0;
      properties_.push_back(
          {frame_names_[i], std::string_view(texts_).substr(begin, ends_[i] - begin)});
    }
    Area a;
    a.name = f.name;
    a.description = description;
    a.ring = f.ring.data();
    a.points = f.ring.size();
    a.properties = properties_.data();
    a.count = properties_.size();
    AppendArea(type_, line, a);
    return true;
  }

  // A line of a kilometre grid: its axis, value (metres, with a decimal
  // point), kilometres and label.
  bool AppendGridLine(std::string& line, const geodesy::GridLine& g) {
    const std::string axis(1, g.axis), km = std::to_string(g.km);
    std::string value;
    gk::AppendY(value, g.value);
    WithDecimalPoint(value);
    const Property properties[] = {{"axis", axis}, {"value", value}, {"km", km}, {"label", g.label}};
    const std::string name = axis + " " + km + " km", description = axis + " = " + value + " m";
    Area a;
    a.closed = false;
    a.name = name;
    a.description = description;
    a.ring = g.points.data();
    a.points = g.points.size();
    a.properties = properties;
    a.count = std::size(properties);
    AppendArea(type_, line, a);
    return true;
  }

  // The results of a point: two, or three with a GPX waypoint's zone.
  struct Results {
    const char* names[3] = {};
    std::string values[3];
  };

  // Numbers as a GPX reader takes them: with a decimal point, whatever the
  // separator of the texts.
  static const Results& WithPoints(Results& numbers) {
    for (std::string& value : numbers.values) WithDecimalPoint(value);
    return numbers;
  }

  // The description shows the texts; the properties carry the results.
  void AppendPoint(std::string& line, const Converted& r, double latitude, double longitude,
                   const Results& texts, const Results& results) {
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
      throw geodesy::PointError(geodesy::Input::None, "the point has no position in WGS 84");
    const std::string_view* f = r.fields;
    const std::size_t count = r.count;
    // The texts first, their views after: texts_ moves while it grows.
    texts_.clear();
    ends_.clear();
    for (std::size_t i = 0; i < count; ++i) {
      AppendAsUtf8(texts_, f[i]);
      ends_.push_back(texts_.size());
    }
    // Every column its name before any is taken: names_ moves while it grows.
    if (count) NameOfColumn(count - 1);
    properties_.clear();
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t begin = i ? ends_[i - 1] : 0;
      properties_.push_back(
          {NameOfColumn(i), std::string_view(texts_).substr(begin, ends_[i] - begin)});
    }
    for (int k = 0; k < 3; ++k)
      if (results.names[k]) properties_.push_back({results.names[k], results.values[k]});
    const int id = layout_.has_columns ? layout_.columns.id : 0;
    std::string name, description;
    if (id && !properties_[id - 1].value.empty())
      name = properties_[id - 1].value;
    else
      name = std::to_string(r.line_number);
    description.append(texts.names[0]).append(" ").append(texts.values[0]).append(", ");
    description.append(texts.names[1]).append(" ").append(texts.values[1]);
    Placemark p;
    // Its height (--columns h=N), as a number in the document's own form.
    char height[32];
    const int h = layout_.has_columns ? layout_.columns.h : 0;
    if (h && static_cast<std::size_t>(h) <= count && !f[h - 1].empty()) {
      gk::Extended z;
      if (!gk::TryParseNumber(f[h - 1], gk::DecimalSeparator, z) || !std::isfinite(z))
        throw geodesy::PointError(geodesy::Input::None, "the height '" + std::string(f[h - 1]) +
                                                            "' is not a valid floating point value");
      const auto end = std::to_chars(height, height + sizeof height, static_cast<double>(z)).ptr;
      p.height = std::string_view(height, static_cast<std::size_t>(end - height));
    }
    p.latitude = latitude;
    p.longitude = longitude;
    p.name = name;
    p.description = description;
    p.properties = properties_.data();
    p.count = properties_.size();
    p.schema = schema_;
    AppendPlacemark(type_, line, p);
  }

  const Layout& layout_;
  const DocumentType type_;
  // The property names of the columns, the header's or "column_N", and the
  // UTF-8 texts of the point being written.
  std::vector<std::string> names_;
  bool schema_ = false;  // KML: the names in a Schema (schema_names_)
  std::vector<std::string> schema_names_;
  std::string texts_;
  std::vector<std::size_t> ends_;  // of each field's text in texts_
  std::vector<Property> properties_;
  std::vector<std::string> frame_names_;
};

template <DocumentType type>
std::unique_ptr<Writer> Make(const Layout& layout, bool) {
  return std::make_unique<DocumentWriter>(layout, type);
}

}  // namespace

extern const Format kGeoJsonFormat = {"geojson", ".geojson", false, false, true, true, false, &Make<DocumentType::GeoJson>};
extern const Format kGpxFormat = {"gpx", ".gpx", false, false, true, true, false, &Make<DocumentType::Gpx>};
extern const Format kKmlFormat = {"kml", ".kml", false, false, true, true, false, &Make<DocumentType::Kml>};

}  // namespace records
