#pragma once
// Points as documents for GPS receivers and GIS: a GeoJSON FeatureCollection
// (RFC 7946), a GPX 1.1 file of waypoints, or a KML 2.2 document of
// placemarks. Positions are WGS 84 latitude and longitude with 8 decimals;
// each point carries named texts (the record's fields and the results).
//
// A document is its head, its points in order and its tail. The tail is
// written only at the normal end of a run, so that a run cut short leaves a
// document that no reader takes for complete.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "systems.hpp"

namespace records {

enum class DocumentType { GeoJson, Gpx, Kml };

struct Property {
  std::string_view name, value;  // UTF-8, any characters
};

struct Placemark {
  double latitude = 0, longitude = 0;  // degrees; longitudes are folded into -180..180
  std::string_view name;               // GPX and KML: the waypoint's name
  std::string_view description;        // GPX and KML: one line shown with it
  const Property* properties = nullptr;
  std::size_t count = 0;
  std::string_view height;             // metres as a number's text ("151.2"), or "" for none
  bool schema = false;  // KML: the properties are the SimpleData of the document's Schema
};

// KML: the Schema that names a document's properties, written after its
// head (GDAL's reader keeps the names of a Schema whole, and replaces
// every byte beyond ASCII in the names of plain Data by '_').
void AppendKmlSchema(std::string& out, const std::vector<std::string>& names);

// An area: a closed ring of latitudes and longitudes (degrees; its last
// point is its first), with a name, a description and named texts. GeoJSON
// and KML draw it as a polygon, GPX as a closed track; or, not closed, a
// line (a LineString; a GPX track).
struct Area {
  bool closed = true;
  std::string_view name, description;
  const geodesy::RingPoint* ring = nullptr;
  std::size_t points = 0;
  const Property* properties = nullptr;
  std::size_t count = 0;
};

std::string_view DocumentHead(DocumentType type);
std::string_view DocumentTail(DocumentType type);

// Appends one point. Points follow one another with a separator before
// each (GeoJSON's comma); the first point written drops it, see below.
// XML character data or an attribute value (UTF-8), escaped; characters
// that XML 1.0 cannot hold become U+FFFD.
void AppendXmlText(std::string& out, std::string_view text);

void AppendPlacemark(DocumentType type, std::string& out, const Placemark& point);

// Appends one area, as AppendPlacemark a point.
void AppendArea(DocumentType type, std::string& out, const Area& area);

// The text of points that is the first to follow the head loses the
// separator in front of its first point.
void DropFirstSeparator(DocumentType type, std::string& points);

}  // namespace records
