// What a file is, from its first bytes: a GIS layer for GDAL, or text.

#include <unistd.h>

#include <string_view>

#include "layer_input.hpp"

namespace records {

const char* LayerKind(int fd) {
  char head[512];
  // Reading at offset 0 with pread leaves the descriptor's own position alone, so whoever reads
  // the file next starts where it stood. An empty file, or a descriptor that cannot seek such as a
  // pipe, counts as text.
  const ssize_t got = pread(fd, head, sizeof head, 0);
  if (got <= 0) return "";
  std::string_view b(head, static_cast<std::size_t>(got));
  if (b.starts_with("SQLite format 3")) return "GeoPackage";
  // The length is given because the literal starts with null bytes: measured as a C string it
  // would be empty.
  if (b.size() >= 4 && b.substr(0, 4) == std::string_view("\0\0\x27\x0A", 4)) return "Shapefile";
  if (b.starts_with("fgb\x03")) return "FlatGeobuf";
  if (b.starts_with("\xEF\xBB\xBF")) b.remove_prefix(3);
  const std::size_t first = b.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  b.remove_prefix(first);
  if (b.starts_with("<")) {
    if (b.find("<gpx") != std::string_view::npos) return "GPX";
    if (b.find("<kml") != std::string_view::npos) return "KML";
    if (b.starts_with("<?xml")) return "XML";
  }
  if (b.starts_with("{") && b.find("\"type\"") != std::string_view::npos) return "GeoJSON";
  // A DXF: group code 0, then SECTION (its HEADER or ENTITIES).
  if (b.starts_with("0")) {
    std::string_view rest = b.substr(1);
    const std::size_t next = rest.find_first_not_of(" \t\r\n");
    // At least one blank or line end must part the two: 0, a line end and SECTION give next = 1
    // and pass, "0SECTION" gives 0 and stays text.
    if (next != std::string_view::npos && next > 0 && rest.substr(next).starts_with("SECTION"))
      return "DXF";
  }
  if (b.starts_with("AutoCAD Binary DXF")) return "DXF";
  return "";
}

#ifndef GK_WITH_GDAL
bool ReadLayer(const LayerQuery&, int, LayerText& info) {
  info.error = "this build of gkconv reads no GIS layers (it was built without GDAL)";
  return false;
}
#endif

}  // namespace records
