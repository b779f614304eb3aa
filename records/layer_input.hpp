#pragma once
// A GIS layer (GPX, KML, GeoJSON, Shapefile, GeoPackage, FlatGeobuf, ...)
// read as records: its point features as lines of tab-separated fields, a
// header row of their names first, the position in the last two columns.
// GDAL reads it, in gkconv's layer module; a file that does not look like
// one of these is left to be read as text.

#include <string>

namespace records {

struct LayerText {
  std::string layer;         // the layer read
  bool geographic = false;   // latitude, longitude; else X (northing), Y (easting)
  int epsg = 0;              // the code of its CRS, 0 when it has none
  std::string crs;           // its CRS's name
  long long points = 0;      // the features written
  long long not_points = 0;  // features without a point, left out
  int columns = 0;           // of each line; the position is in the last two
  int name_column = 0;       // the point's name (1-based), 0 when none
  std::string error;         // why the file could not be read as a layer
};

// What the first bytes of a file say it is: a GIS format's name ("GPX",
// "KML", "GeoJSON", "GeoPackage", "Shapefile", "FlatGeobuf"), or "" for text.
const char* LayerKind(int fd);

// Writes the layer (the one named, else the first that has points) of the
// file at path into fd as text; numbers with the decimal separator in
// force. False, with info.error, when it cannot.
bool ReadLayer(const std::string& path, const std::string& layer, int fd, LayerText& info);

}  // namespace records
