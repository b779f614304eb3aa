// One point of gkconv: the classic conversions of the core, digit for digit,
// and around them what the options add: rigorous transverse Mercator, WGS 84
// through the datum shift, the zone from the longitude, decimal degrees.

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "batch.hpp"
#include "conversion.hpp"
#include "elementary.hpp"
#include "errors.hpp"
#include "geodesy.hpp"
#include "numtext.hpp"

namespace gkconv {

namespace {

using gk::Extended;

// Where the classic series leaves the millimetre level (about 3 mm at 4.5
// degrees, 1.7 cm at 6, 23 cm at 9).
constexpr double kWideDegrees = 4.5;

// An angle as the inverse conversion writes it: degrees and minutes whole,
// seconds with four decimals, each part with the sign of the angle; or in
// decimal degrees with 8 decimals.
void AppendAngle(std::string& out, Extended degrees, bool decimal) {
  if (decimal) {
    gk::AppendFixed(out, degrees, 18, 8);
    return;
  }
  const Extended minutes = gk::FractionalPart(degrees) * 60.0L;
  const Extended seconds = gk::FractionalPart(minutes) * 60.0L;
  gk::AppendDms(out, gk::IntegerPart(degrees), gk::IntegerPart(minutes), seconds);
}

bool IsAuto(std::string_view text) { return text == "auto"; }

// The central meridian of the zone that holds longitude L: 6n - 3 with
// n = floor(L / 6) + 1 in a 6-degree zone, the nearest multiple of 3 in a
// 3-degree zone.
Extended AutoMeridian(Extended L, bool six) {
  if (six) return 6.0L * (std::floor(L / 6.0L) + 1.0L) - 3.0L;
  return 3.0L * std::floor(L / 3.0L + 0.5L);
}

std::string Degrees(double d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", d);
  return text;
}

std::string WideWarning(double offset) {
  return "the point is " + Degrees(std::fabs(offset)) +
         " degrees from its central meridian, where the classic series is off by more than "
         "a few millimetres";
}

void Check(bool finite) {
  if (!finite) throw std::runtime_error("the point is outside the range of transverse Mercator");
}

// Forward: 8 fields, or 4 with decimal degrees.
void Forward(const PointOptions& o, const std::string_view* f, std::string& line, Geodesy& geo,
             PointResult& result) {
  const bool dd = o.decimal_degrees;
  const std::string_view cm = dd ? f[2] : f[6], zone_type = dd ? f[3] : f[7];
  const bool six = zone_type == "6", three = zone_type == "3";
  const bool plain = o.method == Method::Classic && o.datum == Datum::SK42 && !dd && !IsAuto(cm);
  if (plain) {  // the window's own conversion, digit for digit
    gk::ForwardNumbers r;
    result.has_line =
        gk::AppendForwardLine(line, {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]}, &r);
    const double offset = static_cast<double>(r.LongitudeOffset) / 3600;
    if (std::fabs(offset) > kWideDegrees) result.warning = WideWarning(offset);
    return;
  }
  // The texts parsed in the order of the classic conversion.
  gk::ForwardValues v{};
  Extended L0 = 0;
  if (dd) {
    v.LatitudeDegrees = gk::ParseNumber(f[0]);
    v.LongitudeDegrees = gk::ParseNumber(f[1]);
    if (!IsAuto(cm)) L0 = gk::ParseNumber(cm);
  } else {
    v.LatitudeSeconds = gk::ParseNumber(f[2]);
    v.LatitudeMinutes = gk::ParseNumber(f[1]);
    v.LatitudeDegrees = gk::ParseNumber(f[0]);
    v.LongitudeDegrees = gk::ParseNumber(f[3]);
    if (!IsAuto(cm)) L0 = gk::ParseNumber(cm);
    v.LongitudeMinutes = gk::ParseNumber(f[4]);
    v.LongitudeSeconds = gk::ParseNumber(f[5]);
  }
  Extended B = v.LatitudeDegrees + ((v.LatitudeMinutes + (v.LatitudeSeconds / 60)) / 60);
  Extended L = v.LongitudeDegrees + ((v.LongitudeMinutes + (v.LongitudeSeconds / 60)) / 60);
  if (o.datum == Datum::WGS84) {
    double lat = static_cast<double>(B), lon = static_cast<double>(L);
    geo.Wgs84ToSk42(lat, lon);
    B = lat;
    L = lon;
    // The classic formulas take the shifted point as whole degrees.
    v = {B, 0, 0, L, 0, 0, 0, false};
  }
  if (IsAuto(cm)) L0 = AutoMeridian(L, !three);
  v.CentralMeridian = L0;
  v.SixDegreeZone = six;
  Extended X, Y, zone;
  double offset;
  if (o.method == Method::Classic) {
    const gk::ForwardNumbers r = gk::ForwardFromValues(v);
    X = r.X;
    Y = r.Y;
    zone = r.Zone;
    offset = static_cast<double>(r.LongitudeOffset) / 3600;
  } else {
    double northing, easting;
    geo.Forward(static_cast<double>(L0), static_cast<double>(B), static_cast<double>(L), northing,
                easting);
    Check(std::isfinite(northing) && std::isfinite(easting));
    X = northing;
    Y = six ? Extended(easting) + 500000.0L : Extended(easting);
    zone = (L0 + 3.0L) / 6.0L;
    offset = 0;  // no series to leave its range
  }
  if (std::fabs(offset) > kWideDegrees) result.warning = WideWarning(offset);
  result.has_line = six || three;
  if (!result.has_line) return;
  if (dd) {
    line.append(f[0]).append("  ").append(f[1]);
  } else {
    line.append(f[0]).append(" ").append(f[1]).append(" ").append(f[2]).append("  ");
    line.append(f[3]).append(" ").append(f[4]).append(" ").append(f[5]);
  }
  line += "  ";
  gk::AppendPlaneCoordinates(line, X, Y, zone, six);
}

// Inverse: X Y (6-degree zone), X Y CM or --zone3 CM (3-degree zone).
void Inverse(const PointOptions& o, const std::string_view* f, bool three, std::string_view cm,
             std::string& line, Geodesy& geo, PointResult& result) {
  if (IsAuto(cm) && three)
    throw std::runtime_error(
        "a 3-degree zone needs its central meridian: 'auto' cannot find it "
        "from X and Y");
  // The zone split off Y, and the longitude east of its central meridian on
  // the Krasovsky ellipsoid, for the warnings.
  Extended zone, offset;
  if (o.method == Method::Classic && o.datum == Datum::SK42 && !o.decimal_degrees) {
    gk::InverseNumbers r;
    gk::AppendInverseLine(line, {f[0], f[1], three, cm}, &r);
    zone = r.Zone;
    offset = r.Longitude - r.CentralMeridian;
  } else {
    Extended B, L, L0;
    const Extended Yv = gk::ParseNumber(f[1]);
    const Extended cm_value = three ? gk::ParseNumber(cm) : 0;
    const Extended X = gk::ParseNumber(f[0]);
    if (o.method == Method::Classic) {
      const gk::InverseNumbers r = gk::InverseFromValues({X, Yv, three, cm_value});
      B = r.Latitude;
      L = r.Longitude;
      zone = r.Zone;
      L0 = r.CentralMeridian;
    } else {
      const gk::ZoneSplit z = gk::SplitZone(Yv, three, cm_value);
      double lat, lon;
      geo.Reverse(static_cast<double>(z.CentralMeridian), static_cast<double>(X),
                  static_cast<double>(z.Easting), lat, lon);
      Check(std::isfinite(lat) && std::isfinite(lon));
      B = lat;
      // East of the central meridian as the classic formulas count it, not
      // folded into -180..180: zone 31 reaches 186 degrees.
      L = z.CentralMeridian +
          Extended(std::remainder(lon - static_cast<double>(z.CentralMeridian), 360.0));
      zone = z.Zone;
      L0 = z.CentralMeridian;
    }
    offset = L - L0;
    if (o.datum == Datum::WGS84) {
      double lat = static_cast<double>(B), lon = static_cast<double>(L);
      geo.Sk42ToWgs84(lat, lon);
      B = lat;
      L = lon;
    }
    line.append(f[0]).append(" & ").append(f[1]).append(" & ");
    AppendAngle(line, B, o.decimal_degrees);
    line += " & ";
    AppendAngle(line, L, o.decimal_degrees);
  }
  result.has_line = true;
  if (!three && zone == 0)
    result.warning =
        "Y " + std::string(f[1]) + " has no zone digits: read as zone 0, central meridian -3";
  else if (o.method == Method::Classic && std::fabs(static_cast<double>(offset)) > kWideDegrees)
    result.warning = WideWarning(static_cast<double>(offset));
}

}  // namespace

void ConvertPoint(const PointOptions& o, const std::string_view* f, std::size_t count,
                  std::string& line, Geodesy& geodesy, PointResult& result) {
  result.ok = false;
  result.has_line = false;
  result.warning.clear();
  auto wrong_count = [&](const char* expected) {
    result.error = "wrong number of fields: " + std::to_string(count) + ", expected " + expected;
  };
  const std::size_t rollback = line.size();
  try {
    if (o.direction == Direction::Forward) {
      if (count != (o.decimal_degrees ? 4u : 8u))
        return wrong_count(o.decimal_degrees ? "4 (LAT LON CM ZONE_TYPE)" : "8");
      Forward(o, f, line, geodesy, result);
    } else if (o.zone3) {
      if (count != 2) return wrong_count("2 (X Y)");
      Inverse(o, f, true, o.zone3_cm, line, geodesy, result);
    } else {
      if (count != 2 && count != 3) return wrong_count("2 (X Y) or 3 (X Y CM)");
      Inverse(o, f, count == 3, count == 3 ? f[2] : std::string_view(), line, geodesy, result);
    }
    result.ok = true;
  } catch (const std::exception& e) {  // gk::Exception and the datum shift's failures
    line.resize(rollback);
    result.warning.clear();
    result.error = e.what();
  }
}

}  // namespace gkconv
