#include "documents.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "cp1251.hpp"

namespace records {

namespace {

// The code point of the UTF-8 sequence at text[i] and its length in n; a
// byte that begins none (the texts here are UTF-8 already) is U+FFFD.
std::uint32_t CodePoint(std::string_view text, std::size_t i, std::size_t& n) {
  const std::uint32_t c = gk::DecodeUtf8(
      reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i, n);
  if (n) return c;
  n = 1;
  return 0xFFFD;
}

// A JSON string: quotes, backslashes and control characters escaped.
void AppendJsonString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out.append(1, '\\').append(1, ch);
    } else if (b < 0x20) {
      out.append("\\u00").append(1, kHex[b >> 4]).append(1, kHex[b & 15]);
    } else {
      out += ch;
    }
  }
  out += '"';
}


// Characters that start a name under the rules of XML 1.0 both as first
// published (its BaseChar and Ideographic tables, which expat and Qt use) and
// as revised in its fifth edition: ASCII and Latin-1 letters, Latin
// Extended-A, Greek, Cyrillic and the CJK ideographs; nothing else, so that
// every reader takes the names (not "№", "€" or "Ⅰ", which only the new
// rules allow).
bool IsNameStart(std::uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFF) ||
         (c >= 0x100 && c <= 0x131) || (c >= 0x134 && c <= 0x13E) ||
         (c >= 0x141 && c <= 0x148) || (c >= 0x14A && c <= 0x17E) || c == 0x386 ||
         (c >= 0x388 && c <= 0x38A) || c == 0x38C || (c >= 0x38E && c <= 0x3A1) ||
         (c >= 0x3A3 && c <= 0x3CE) || (c >= 0x401 && c <= 0x40C) ||
         (c >= 0x40E && c <= 0x44F) || (c >= 0x451 && c <= 0x45C) ||
         (c >= 0x45E && c <= 0x481) || (c >= 0x490 && c <= 0x4C4) ||
         (c >= 0x4E00 && c <= 0x9FA5);
}

bool IsNameChar(std::uint32_t c) {
  return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7;
}

// A property name as the local name of an XML element (no colon): every
// character that no name may hold becomes "_", and "_" goes in front of
// what no name may start with.
void AppendXmlName(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n;
    const std::uint32_t c = CodePoint(text, i, n);
    if (out.size() == start && !IsNameStart(c)) out += '_';
    if (IsNameChar(c))
      out.append(text.substr(i, n));
    else
      out += '_';
    i += n;
  }
  if (out.size() == start) out += '_';
}

// GDAL's KML readers give a placemark's own elements fields of these names,
// whatever their case; a property of the same name would overwrite one.
bool IsKmlFieldName(std::string_view name) {
  static const char* const kNames[] = {"name",       "description", "timestamp", "begin",
                                       "end",        "altitudemode", "tessellate", "extrude",
                                       "visibility", "draworder",   "icon",      "snippet"};
  for (const char* k : kNames) {
    const std::string_view known(k);
    if (name.size() != known.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i)
      same = same && (name[i] | 0x20) == known[i];
    if (same) return true;
  }
  return false;
}

// Degrees with 8 decimals, never "-0.00000000".
void AppendDegrees(std::string& out, double degrees) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, degrees, std::chars_format::fixed, 8);
  std::string_view s(text, static_cast<std::size_t>(r.ptr - text));
  if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string_view::npos) s.remove_prefix(1);
  out += s;
}

void AppendPosition(std::string& out, double first, double second, const char* between) {
  AppendDegrees(out, first);
  out += between;
  AppendDegrees(out, second);
}

}  // namespace

// XML character data or an attribute value (UTF-8). Characters that XML 1.0
// cannot hold at all (control characters other than tab and line ends,
// U+FFFE, U+FFFF) become U+FFFD.
void AppendXmlText(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n;
    const std::uint32_t c = CodePoint(text, i, n);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
          gk::AppendUtf8(out, 0xFFFD);
        else
          out.append(text.substr(i, n));
    }
    i += n;
  }
}

std::string_view DocumentHead(DocumentType type) {
  switch (type) {
    case DocumentType::GeoJson:
      return "{\"type\":\"FeatureCollection\",\"features\":[";
    case DocumentType::Gpx:
      return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<gpx version=\"1.1\" creator=\"gkconv\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
             "xmlns:gk=\"urn:x-gkcoord:gkconv\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
             "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
             "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";
    case DocumentType::Kml:
      return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
  }
  return "";
}

std::string_view DocumentTail(DocumentType type) {
  switch (type) {
    case DocumentType::GeoJson:
      return "\n]}\n";
    case DocumentType::Gpx:
      return "</gpx>\n";
    case DocumentType::Kml:
      return "</Document>\n</kml>\n";
  }
  return "";
}

void DropFirstSeparator(DocumentType type, std::string& points) {
  if (type == DocumentType::GeoJson && points.starts_with(',')) points.erase(0, 1);
}

namespace {

constexpr std::string_view kSchemaId = "gkconv";

// A KML property's name: a name KML gives a field of its own takes a '_'.
void AppendKmlName(std::string& out, std::string_view name) {
  AppendXmlText(out, name);
  if (IsKmlFieldName(name)) out += '_';
}

// The named texts: GeoJSON's properties, GPX's extensions, KML's
// ExtendedData (its Data, or with a Schema its SimpleData).
void AppendProperties(DocumentType type, std::string& out, const Property* properties,
                      std::size_t count, bool schema) {
  for (std::size_t i = 0; i < count; ++i) {
    const Property& p = properties[i];
    switch (type) {
      case DocumentType::GeoJson:
        if (i) out += ',';
        AppendJsonString(out, p.name);
        out += ':';
        AppendJsonString(out, p.value);
        break;
      case DocumentType::Gpx: {
        const std::size_t name = out.size();
        out += "<gk:";
        AppendXmlName(out, p.name);
        const std::string tag = out.substr(name + 1);
        out += '>';
        AppendXmlText(out, p.value);
        out.append("</").append(tag).append(">");
        break;
      }
      case DocumentType::Kml:
        out += schema ? "<SimpleData name=\"" : "<Data name=\"";
        AppendKmlName(out, p.name);
        out += schema ? "\">" : "\"><value>";
        AppendXmlText(out, p.value);
        out += schema ? "</SimpleData>" : "</value></Data>";
        break;
    }
  }
}

// GPX and KML: the name, the description and the named texts of a
// waypoint, track or placemark.
void AppendDescribed(DocumentType type, std::string& out, std::string_view name,
                     std::string_view description, const Property* properties, std::size_t count,
                     bool schema = false) {
  const bool gpx = type == DocumentType::Gpx;
  out += "<name>";
  AppendXmlText(out, name);
  out += gpx ? "</name>\n  <desc>" : "</name>\n  <description>";
  AppendXmlText(out, description);
  out += gpx ? "</desc>\n  <extensions>" : "</description>\n  <ExtendedData>";
  if (schema) out.append("<SchemaData schemaUrl=\"#").append(kSchemaId).append("\">");
  AppendProperties(type, out, properties, count, schema);
  if (schema) out += "</SchemaData>";
  out += gpx ? "</extensions>\n" : "</ExtendedData>\n";
}

}  // namespace

void AppendKmlSchema(std::string& out, const std::vector<std::string>& names) {
  out.append("<Schema name=\"")
      .append(kSchemaId)
      .append("\" id=\"")
      .append(kSchemaId)
      .append("\">\n");
  for (const std::string& name : names) {
    out += " <SimpleField name=\"";
    AppendKmlName(out, name);
    out += "\" type=\"string\"/>\n";
  }
  out += "</Schema>\n";
}

void AppendPlacemark(DocumentType type, std::string& out, const Placemark& p) {
  const double lon = std::remainder(p.longitude, 360.0);
  switch (type) {
    case DocumentType::GeoJson:
      out += ",\n{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[";
      AppendPosition(out, lon, p.latitude, ",");
      if (!p.height.empty()) out.append(",").append(p.height);
      out += "]},\"properties\":{";
      AppendProperties(type, out, p.properties, p.count, false);
      out += "}}";
      return;
    case DocumentType::Gpx:
      out += " <wpt lat=\"";
      AppendPosition(out, p.latitude, lon, "\" lon=\"");
      out += "\">\n  ";
      if (!p.height.empty()) out.append("<ele>").append(p.height).append("</ele>\n  ");
      AppendDescribed(type, out, p.name, p.description, p.properties, p.count);
      out += " </wpt>\n";
      return;
    case DocumentType::Kml:
      out += " <Placemark>\n  ";
      AppendDescribed(type, out, p.name, p.description, p.properties, p.count, p.schema);
      out += "  <Point><coordinates>";
      AppendPosition(out, lon, p.latitude, ",");
      if (!p.height.empty()) out.append(",").append(p.height);
      out += "</coordinates></Point>\n </Placemark>\n";
      return;
  }
}

void AppendArea(DocumentType type, std::string& out, const Area& a) {
  switch (type) {
    case DocumentType::GeoJson:
      out += a.closed ? ",\n{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[["
                      : ",\n{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
      for (std::size_t i = 0; i < a.points; ++i) {
        out += i ? ",[" : "[";
        AppendPosition(out, a.ring[i].lon, a.ring[i].lat, ",");
        out += ']';
      }
      out += a.closed ? "]]},\"properties\":{" : "]},\"properties\":{";
      AppendProperties(type, out, a.properties, a.count, false);
      out += "}}";
      return;
    case DocumentType::Gpx:
      out += " <trk>\n  ";
      AppendDescribed(type, out, a.name, a.description, a.properties, a.count);
      out += "  <trkseg>";
      for (std::size_t i = 0; i < a.points; ++i) {
        out += "<trkpt lat=\"";
        AppendPosition(out, a.ring[i].lat, a.ring[i].lon, "\" lon=\"");
        out += "\"/>";
      }
      out += "</trkseg>\n </trk>\n";
      return;
    case DocumentType::Kml:
      out += " <Placemark>\n  ";
      AppendDescribed(type, out, a.name, a.description, a.properties, a.count);
      out += a.closed ? "  <Polygon><outerBoundaryIs><LinearRing><coordinates>"
                      : "  <LineString><coordinates>";
      for (std::size_t i = 0; i < a.points; ++i) {
        if (i) out += ' ';
        AppendPosition(out, a.ring[i].lon, a.ring[i].lat, ",");
      }
      out += a.closed ? "</coordinates></LinearRing></outerBoundaryIs></Polygon>\n </Placemark>\n"
                      : "</coordinates></LineString>\n </Placemark>\n";
      return;
  }
}

}  // namespace records
