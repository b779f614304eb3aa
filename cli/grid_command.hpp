#pragma once
// gkconv grid: the kilometre grid of a zone over a region, as a table of
// its lines' points, or as lines in a GeoJSON, GPX or KML document or a
// GIS or CAD layer.

#include <string>

#include "grid.hpp"
#include "layout.hpp"
#include "point.hpp"

namespace gkconv {

struct GridOptions {
  std::string corners[4];  // LAT1 LON1 LAT2 LON2 as typed
  geodesy::GridRequest request;
  geodesy::Settings settings;
  const records::Format* format = &records::kLegacyFormat;
  char delimiter = 0;  // of the table: 0 for a blank
  std::string output;  // --output FILE, else standard output
};

// Writes the grid. Returns 0, or 1 when it cannot be made.
// @exception WriteError the output could not be written
int RunGrid(const GridOptions& options);

}  // namespace gkconv
