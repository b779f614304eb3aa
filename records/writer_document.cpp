// The documents of WGS 84 positions: GeoJSON, GPX and KML (documents.hpp
// writes their text). Each point carries the record's fields, named by the
// header row or "column_N", and the two results as properties; its name is
// its ID column, else its line number. A failed record is left out, and the
// document stays whole.

#include <cmath>

#include "documents.hpp"
#include "writer.hpp"

namespace records {

namespace {

class DocumentWriter final : public Writer {
 public:
  DocumentWriter(const Layout& layout, DocumentType type) : layout_(layout), type_(type) {}

  void Head(std::string& out) const override { out += DocumentHead(type_); }
  void StartRecords(std::string& text) const override { DropFirstSeparator(type_, text); }
  void Tail(std::string& out) const override { out += DocumentTail(type_); }

  bool Record(const Converted& r, std::string& line) override {
    std::string results[2];
    if (r.forward) {
      const geodesy::ForwardResult& f = *r.forward;
      if (!f.has_line) return false;
      gk::AppendX(results[0], f.numbers.X);
      gk::AppendZoneY(results[1], f.numbers, f.six_degree_zone);
      AppendPoint(line, r, f.latitude, f.longitude, {"X", "Y"}, results);
      return true;
    }
    if (!r.inverse)
      throw geodesy::PointError(geodesy::Input::None, "a document holds points, not sheets");
    const gk::InverseNumbers& n = r.inverse->numbers;
    gk::AppendLatitude(results[0], n, r.form);
    gk::AppendLongitude(results[1], n, r.form);
    AppendPoint(line, r, static_cast<double>(n.Latitude), static_cast<double>(n.Longitude),
                {"B", "L"}, results);
    return true;
  }

  void UseHeader(const std::vector<std::string_view>& fields) override {
    names_.clear();
    const bool forward = layout_.direction != Direction::Inverse;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string name;
      AppendAsUtf8(name, fields[i]);
      // A name that says nothing, or that another property has, becomes the
      // column's number.
      bool taken = name.empty() || name == (forward ? "X" : "B") || name == (forward ? "Y" : "L");
      for (const std::string& earlier : names_) taken = taken || earlier == name;
      names_.push_back(taken ? "column_" + std::to_string(i + 1) : std::move(name));
    }
  }

 private:
  const std::string& NameOfColumn(std::size_t index) {
    while (names_.size() <= index) names_.push_back("column_" + std::to_string(names_.size() + 1));
    return names_[index];
  }

  void AppendPoint(std::string& line, const Converted& r, double latitude, double longitude,
                   const char* const (&names)[2], const std::string (&results)[2]) {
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
    for (int k = 0; k < 2; ++k) properties_.push_back({names[k], results[k]});
    const int id = layout_.has_columns ? layout_.columns.id : 0;
    std::string name, description;
    if (id && !properties_[id - 1].value.empty())
      name = properties_[id - 1].value;
    else
      name = std::to_string(r.line_number);
    description.append(names[0]).append(" ").append(results[0]).append(", ");
    description.append(names[1]).append(" ").append(results[1]);
    Placemark p;
    p.latitude = latitude;
    p.longitude = longitude;
    p.name = name;
    p.description = description;
    p.properties = properties_.data();
    p.count = properties_.size();
    AppendPlacemark(type_, line, p);
  }

  const Layout& layout_;
  const DocumentType type_;
  // The property names of the columns, the header's or "column_N", and the
  // UTF-8 texts of the point being written.
  std::vector<std::string> names_;
  std::string texts_;
  std::vector<std::size_t> ends_;  // of each field's text in texts_
  std::vector<Property> properties_;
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
