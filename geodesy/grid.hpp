#pragma once
// The kilometre grid of a Gauss-Krueger zone over a region: lines of
// constant X and of constant Y every `step` metres, as lines of latitudes
// and longitudes to draw over a map. Their points come from the classic
// inverse conversion, as many as keep the drawn line (straight between its
// points in latitude and longitude) within the tolerance of the true one.

#include <string>
#include <vector>

#include "extended.hpp"
#include "point.hpp"
#include "systems.hpp"
#include "transforms.hpp"

namespace geodesy {

struct GridLine {
  char axis;              // 'X': a line of constant X (northing), 'Y': of constant Y
  gk::Extended value;     // metres; a 6-degree Y with its zone digits in front
  long long km;           // the value in whole kilometres
  std::string label;      // the last two digits of km, as a map's margin prints them
  std::vector<RingPoint> points;  // in the datum of the settings
  gk::Extended central_meridian = 0;  // of the zone whose plane it is drawn in
  bool six = true;
};

struct GridRequest {
  double lat1, lon1, lat2, lon2;  // the region's corners, degrees of the settings' datum
  double step;                    // metres, a whole number of kilometres
  bool has_cm = false;            // else the 6-degree zone of the region's centre
  gk::Extended central_meridian = 0;
  bool six = true;                // a 6-degree zone (Y with its zone digits), or 3-degree
  double tolerance = 0.1;         // metres, of the drawn line from the true one
  // The lines end at the region's latitudes and longitudes (what a map user
  // asks for); clip_plane: they fill the rectangle of the zone's plane that
  // holds the region, and reach beyond it.
  bool clip_plane = false;
  std::size_t limit = 2000;       // lines at most
};

// @exception PointError a region outside the zone's reach, too many lines
// @exception gk::Exception the datum shift cannot take a point
std::vector<GridLine> KilometreGrid(const Settings& settings, const GridRequest& request,
                                    Transforms& transforms);

}  // namespace geodesy
