#pragma once
// sheet --region, and the corners of a region as grid reads them too.

#include <span>
#include <string>
#include <vector>

#include "batch.hpp"

namespace gkconv {

// The corners of a region, LAT1 LON1 LAT2 LON2 as typed, in degrees.
// Returns "" or what is wrong.
std::string ReadCorners(std::span<const std::string> texts, double (&degrees)[4]);

// sheet --region: the sheets of the scale that meet the region between two
// corners (LAT1 LON1 LAT2 LON2, decimal degrees of the datum): their names,
// a line each, or in a document or layer their frames.
// @exception WriteError the output could not be written
int RunRegion(const std::vector<std::string>& corners, const BatchOptions& options);

}  // namespace gkconv
