#pragma once
// A GIS layer (GPX, KML, GeoJSON, Shapefile, GeoPackage, FlatGeobuf, ...)
// read as records: its point features as lines of tab-separated fields, a
// header row of their names first, the position in the last two columns.
// GDAL reads it, in gkconv's layer module; a file that does not look like
// one of these is left to be read as text.

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace records {

// The numbers (from 1, in the order read) of the features without a point,
// left out: the records skip them, errors count them. Added by the reader
// while the batch reads the records before them.
class LeftOut {
 public:
  void Add(long long feature) {
    const std::lock_guard lock(mutex_);
    features_.push_back(feature);
  }
  // The feature number of the n-th record (from 1): every feature left out
  // before it was added before the record was written.
  long long FeatureOf(long long n) const {
    const std::lock_guard lock(mutex_);
    for (long long skipped : features_) {
      if (skipped > n) break;
      ++n;
    }
    return n;
  }
  long long Count() const {
    const std::lock_guard lock(mutex_);
    return static_cast<long long>(features_.size());
  }

 private:
  mutable std::mutex mutex_;
  std::vector<long long> features_;
};

struct LayerQuery {
  std::string path;
  std::string kind;      // what LayerKind named it: the one format it is opened as
  std::string layer;     // the layer asked for; empty: every layer of points
  std::string encoding;  // of a Shapefile's or DXF's texts ("CP1251"); empty: as it says
  bool plane = false;    // the command reads X and Y: what a layer without a CRS holds
  // Called once the header row is written and the fields of LayerText
  // above `points` are set, before the first feature: the records can be
  // read from then on while the features follow. false stops the reading.
  std::function<bool()> columns_known;
};

struct LayerText {
  std::string layer;         // the layers read: "'waypoints'", "'a', 'b'"
  int layers = 0;            // how many
  bool has_crs = false;      // whether the layer says its CRS
  bool geographic = false;   // latitude, longitude; else X (northing), Y (easting)
  int epsg = 0;              // the code of its CRS, 0 when it has none
  std::string crs;           // its CRS's name
  // A projected CRS that is an SK-42 Gauss-Krueger zone (transverse Mercator
  // on EPSG:4284, scale 1, as gkconv's layers and EPSG's codes are): its
  // 6-degree zone, or its 3-degree zone's central meridian (the Y written
  // plain, less the CRS's false easting).
  int gk_zone = 0;
  bool gk_three = false;
  double gk_meridian = 0;
  double gk_false_easting = 0;
  int columns = 0;           // of each line; the position is in the last two
  int name_column = 0;       // the point's name (1-based), 0 when none
  int height_column = 0;     // its height (the point's Z, a GPX's ele), 0 when none
  // Set while the features are read:
  long long points = 0;  // the features written
  LeftOut left_out;
  long long texts = 0;  // of them, a DXF's texts (its points are its POINT entities)
  // The share of the features read (0 to 1); -1 where the layer does not
  // know its count without a pass of its own (GPX, KML, DXF).
  std::atomic<double> share{0};
  std::vector<std::string> warnings;  // what GDAL said of values it read, once each
  std::string error;         // why the file could not be read as a layer
};

// What the first bytes of a file say it is: a GIS or CAD format's name
// ("GPX", "KML", "GeoJSON", "GeoPackage", "Shapefile", "FlatGeobuf", "DXF",
// "XML"), or "" for text.
const char* LayerKind(int fd);

// Writes the layers asked for (the one named, else every layer of points
// but a GPX's route and track points) of the file into fd as text, feature
// by feature; numbers with the decimal separator in force. False, with
// info.error, when it cannot, when GDAL fails to read any of it, or when fd
// takes no more (the reader of the records stopped).
bool ReadLayer(const LayerQuery& query, int fd, LayerText& info);

}  // namespace records
