#pragma once
// One point through the conversion that the settings choose: the classic
// series of the core (exact, digit for digit) or rigorous transverse Mercator,
// on SK-42 or on WGS 84 by the datum shift, about a given central meridian or
// the one of the zone that holds the point; with the warnings of the point.
// No input or output: texts in, the numbers of the result line out, for the
// line builders of the core.

#include <string>
#include <string_view>

#include "conversion.hpp"
#include "lines.hpp"
#include "transforms.hpp"

namespace geodesy {

enum class Method { Classic, Rigorous };
enum class Datum { SK42, WGS84 };  // of the latitudes and longitudes read and written

struct Settings {
  Method method = Method::Classic;
  Datum datum = Datum::SK42;
};

// A forward point as typed: latitude and longitude as degrees, minutes and
// seconds (three parts each) or as decimal degrees (one part each), the
// central meridian (a number or "auto") and the zone type ("6" or "3"; any
// other text gives no result line).
struct ForwardPoint {
  gk::EchoedAngle latitude, longitude;
  std::string_view central_meridian;
  std::string_view zone_type;
};

struct ForwardResult {
  gk::ForwardNumbers numbers{};
  bool six_degree_zone = false;
  bool has_line = false;
  std::string warning;  // empty, or a warning that changes nothing else
};

// An inverse point as typed: X and Y, and the central meridian (a number) of
// a 3-degree zone.
struct InversePoint {
  std::string_view x, y;
  bool three_degree_zone = false;
  std::string_view central_meridian;
};

struct InverseResult {
  gk::InverseNumbers numbers{};  // latitude and longitude in the chosen datum
  std::string warning;
};

// The conversions. `transforms` is the calling thread's.
// @exception gk::Exception a text that is not a number, an arithmetic fault
// @exception std::runtime_error a point the rigorous method or the datum
//   shift cannot take; "auto" for a 3-degree inverse point
void Forward(const Settings& settings, const ForwardPoint& point, Transforms& transforms,
             ForwardResult& result);
void Inverse(const Settings& settings, const InversePoint& point, Transforms& transforms,
             InverseResult& result);

}  // namespace geodesy
