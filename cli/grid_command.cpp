#include "grid_command.hpp"

#include <unistd.h>

#include <cmath>
#include <string>

#include "documents.hpp"
#include "fields.hpp"
#include "fpu.hpp"
#include "lines.hpp"
#include "numtext.hpp"
#include "output.hpp"
#include "writer.hpp"

namespace gkconv {

namespace {

// Degrees with 9 decimals (a tenth of a millimetre on the ground).
std::string Degrees(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", v);
  std::string s = text;
  for (char& c : s)
    if (c == '.') c = gk::DecimalSeparator;
  return s;
}

std::string Metres(gk::Extended v) {
  std::string s;
  gk::AppendY(s, v);
  return s;
}

}  // namespace

int RunGrid(const GridOptions& o) {
  gk::InitNumericEnvironment();
  geodesy::GridRequest q = o.request;
  double* corners[4] = {&q.lat1, &q.lon1, &q.lat2, &q.lon2};
  for (int k = 0; k < 4; ++k) {
    gk::Extended v;
    if (!gk::TryParseNumber(o.corners[k], gk::DecimalSeparator, v) || !std::isfinite(v)) {
      WriteAll(STDERR_FILENO, ErrorLine("", "--region: '" + o.corners[k] +
                                                "' is not a number of degrees (LAT1 LON1 LAT2 LON2)"));
      return 1;
    }
    *corners[k] = static_cast<double>(v);
  }
  geodesy::Transforms transforms;
  std::vector<geodesy::GridLine> lines;
  try {
    lines = geodesy::KilometreGrid(o.settings, q, transforms);
  } catch (const gk::Exception& e) {
    WriteAll(STDERR_FILENO, ErrorLine("", e.message()));
    return 1;
  }
  std::string out;
  const records::Format& format = *o.format;
  if (!format.wgs84_positions) {
    // A vertex a row, with its line's axis, value, kilometre and label.
    const char d = o.delimiter ? o.delimiter : ' ';
    out += std::string("axis") + d + "value" + d + "km" + d + "label" + d + "lat" + d + "lon\n";
    for (const geodesy::GridLine& line : lines) {
      const std::string head = std::string(1, line.axis) + d + Metres(line.value) + d +
                               std::to_string(line.km) + d + line.label + d;
      for (const geodesy::RingPoint& p : line.points)
        out += head + Degrees(p.lat) + d + Degrees(p.lon) + "\n";
    }
    WriteAll(o.out_fd, out);
    return 0;
  }
  const records::DocumentType type = format.name == std::string("geojson") ? records::DocumentType::GeoJson
                                     : format.name == std::string("gpx")   ? records::DocumentType::Gpx
                                                                           : records::DocumentType::Kml;
  out += records::DocumentHead(type);
  std::string lines_text;
  for (const geodesy::GridLine& line : lines) {
    const std::string axis(1, line.axis), km = std::to_string(line.km);
    std::string value = Metres(line.value);
    for (char& c : value)
      if (c == gk::DecimalSeparator) c = '.';
    const records::Property properties[] = {
        {"axis", axis}, {"value", value}, {"km", km}, {"label", line.label}};
    const std::string name = axis + " " + km + " km";
    const std::string description = axis + " = " + value + " m";
    records::Area a;
    a.closed = false;
    a.name = name;
    a.description = description;
    a.ring = line.points.data();
    a.points = line.points.size();
    a.properties = properties;
    a.count = std::size(properties);
    records::AppendArea(type, lines_text, a);
  }
  records::DropFirstSeparator(type, lines_text);
  out += lines_text;
  out += records::DocumentTail(type);
  WriteAll(o.out_fd, out);
  return 0;
}

}  // namespace gkconv
