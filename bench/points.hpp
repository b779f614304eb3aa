#pragma once
// The benchmark points: zone 4 (central meridian 21), latitudes 40 to 70,
// longitudes 18 to 24, fixed seed; as forward field texts, as the inverse
// texts of their forward results, and as values.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "conversion.hpp"
#include "numtext.hpp"

namespace bench {

struct Points {
  std::vector<gk::ForwardFieldTexts> forward;
  std::vector<gk::InverseFieldTexts> inverse;
  std::vector<gk::ForwardValues> forward_values;
  std::vector<gk::InverseValues> inverse_values;
};

// Degrees, minutes and seconds (four decimals) of a random angle.
inline void Dms(double angle, std::string& d, std::string& m, std::string& s) {
  const int deg = static_cast<int>(angle);
  const int min = static_cast<int>((angle - deg) * 60);
  const double sec = (angle - deg - min / 60.0) * 3600;
  d = std::to_string(deg);
  m = std::to_string(min);
  s = gk::FormatFixed(static_cast<gk::Extended>(sec), 7, 4);
}

inline Points MakePoints(std::size_t n, std::uint32_t seed = 42) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> lat(40, 70), lon(18, 24);
  Points p;
  p.forward.resize(n);
  for (auto& f : p.forward) {
    Dms(lat(rng), f.LatitudeDegrees, f.LatitudeMinutes, f.LatitudeSeconds);
    Dms(lon(rng), f.LongitudeDegrees, f.LongitudeMinutes, f.LongitudeSeconds);
    f.CentralMeridian.assign(2, '1');
    f.CentralMeridian[0] = '2';
    f.ZoneType.assign(1, '6');
    const gk::ForwardNumbers r = gk::ComputeForwardNumbers(f);
    p.inverse.push_back(
        {gk::FormatFixed(r.X, 11, 3), gk::FormatFixed(r.Y + 4000000, 11, 3), false, ""});
    p.forward_values.push_back(
        {gk::ParseNumber(f.LatitudeDegrees), gk::ParseNumber(f.LatitudeMinutes),
         gk::ParseNumber(f.LatitudeSeconds), gk::ParseNumber(f.LongitudeDegrees),
         gk::ParseNumber(f.LongitudeMinutes), gk::ParseNumber(f.LongitudeSeconds), 21, true});
    p.inverse_values.push_back(
        {gk::ParseNumber(p.inverse.back().X), gk::ParseNumber(p.inverse.back().Y), false, 0});
  }
  return p;
}

}  // namespace bench
