#pragma once
// A GIS or CAD file as the batch's input.

#include <string>

#include "batch.hpp"

namespace gkconv {

// A GIS file as the batch's input: GDAL reads its layer of points into
// tab-separated records, whose columns and datum come from the layer.
// Returns what RunBatch returns, 2 for options that do not fit the file.
int RunLayer(const std::string& file, const char* kind, const BatchOptions& options);

}  // namespace gkconv
