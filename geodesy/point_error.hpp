#pragma once
// The failure of one point, and the input it is about: what the
// conversions, the sheets and the grid report of a point.

#include <string>
#include <utility>

#include "errors.hpp"

namespace geodesy {

// Which input a failure is about.
enum class Input {
  None,  // the point as a whole
  LatitudeDegrees, LatitudeMinutes, LatitudeSeconds, Latitude,
  LongitudeDegrees, LongitudeMinutes, LongitudeSeconds, Longitude,
  CentralMeridian, ZoneType, X, Y,
};

// A failure of one point, with the input it is about.
class PointError : public gk::Exception {
 public:
  PointError(Input input, std::string message) : Exception(std::move(message)), input_(input) {}
  Input input() const { return input_; }

 private:
  Input input_;
};

}  // namespace geodesy
