#include "point.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "elementary.hpp"
#include "numtext.hpp"
#include "steps.hpp"

namespace geodesy {

namespace {

using gk::Extended;

// Where the classic series leaves the millimetre level (about 3 mm at 4.5
// degrees, 1.7 cm at 6, 23 cm at 9).
constexpr double kWideDegrees = 4.5;

bool IsAuto(std::string_view text) { return text == "auto"; }

// The central meridian of the zone that holds longitude L: 6n - 3 with
// n = floor(L / 6) + 1 in a 6-degree zone, the nearest multiple of 3 in a
// 3-degree zone.
Extended AutoMeridian(Extended L, bool six) {
  if (six) return 6.0L * (std::floor(L / 6.0L) + 1.0L) - 3.0L;
  return 3.0L * std::floor(L / 3.0L + 0.5L);
}

void WarnIfWide(double offset, std::string& warning) {
  if (!(std::fabs(offset) > kWideDegrees)) return;
  char degrees[32];
  std::snprintf(degrees, sizeof degrees, "%.1f", std::fabs(offset));
  warning = std::string("the point is ") + degrees +
            " degrees from its central meridian, where the classic series is off by more than "
            "a few millimetres";
}

void Check(bool finite) {
  if (!finite) throw std::runtime_error("the point is outside the range of transverse Mercator");
}

Extended Parse(std::string_view text) { return gk::ParseNumber(text); }

}  // namespace

void Forward(const Settings& settings, const ForwardPoint& p, Transforms& transforms,
             ForwardResult& result) {
  const bool dd = p.latitude.count == 1;
  const bool six = p.zone_type == "6", three = p.zone_type == "3";
  const std::string_view cm = p.central_meridian;
  result.six_degree_zone = six;
  result.has_line = six || three;
  if (settings.method == Method::Classic && settings.datum == Datum::SK42 && !dd && !IsAuto(cm)) {
    // The windows' own conversion, digit for digit.
    const auto& lat = p.latitude.parts;
    const auto& lon = p.longitude.parts;
    result.numbers = gk::ForwardFromTexts({lat[0], lat[1], lat[2], lon[0], lon[1], lon[2], cm, six});
    WarnIfWide(static_cast<double>(result.numbers.LongitudeOffset) / 3600, result.warning);
    return;
  }
  // The texts parsed in the order of the classic conversion.
  gk::ForwardValues v{};
  Extended L0 = 0;
  if (dd) {
    v.LatitudeDegrees = Parse(p.latitude.parts[0]);
    v.LongitudeDegrees = Parse(p.longitude.parts[0]);
    if (!IsAuto(cm)) L0 = Parse(cm);
  } else {
    v.LatitudeSeconds = Parse(p.latitude.parts[2]);
    v.LatitudeMinutes = Parse(p.latitude.parts[1]);
    v.LatitudeDegrees = Parse(p.latitude.parts[0]);
    v.LongitudeDegrees = Parse(p.longitude.parts[0]);
    if (!IsAuto(cm)) L0 = Parse(cm);
    v.LongitudeMinutes = Parse(p.longitude.parts[1]);
    v.LongitudeSeconds = Parse(p.longitude.parts[2]);
  }
  Extended B = gk::DegreesFromDms(v.LatitudeDegrees, v.LatitudeMinutes, v.LatitudeSeconds);
  Extended L = gk::DegreesFromDms(v.LongitudeDegrees, v.LongitudeMinutes, v.LongitudeSeconds);
  if (settings.datum == Datum::WGS84) {
    double lat = static_cast<double>(B), lon = static_cast<double>(L);
    transforms.Wgs84ToSk42(lat, lon);
    B = lat;
    L = lon;
    // The classic formulas take the shifted point as whole degrees.
    v = {B, 0, 0, L, 0, 0, 0, false};
  }
  if (IsAuto(cm)) L0 = AutoMeridian(L, !three);
  v.CentralMeridian = L0;
  v.SixDegreeZone = six;
  if (settings.method == Method::Classic) {
    result.numbers = gk::ForwardFromValues(v);
    WarnIfWide(static_cast<double>(result.numbers.LongitudeOffset) / 3600, result.warning);
    return;
  }
  double northing, easting;
  transforms.Forward(static_cast<double>(L0), static_cast<double>(B), static_cast<double>(L),
                     northing, easting);
  Check(std::isfinite(northing) && std::isfinite(easting));
  result.numbers.X = northing;
  result.numbers.Y = six ? Extended(easting) + 500000.0L : Extended(easting);
  result.numbers.Zone = gk::ZoneNumber(L0);
  result.numbers.LongitudeOffset = 0;  // no series to leave its range
}

void Inverse(const Settings& settings, const InversePoint& p, Transforms& transforms,
             InverseResult& result) {
  const bool three = p.three_degree_zone;
  if (three && IsAuto(p.central_meridian))
    throw std::runtime_error(
        "a 3-degree zone needs its central meridian: 'auto' cannot find it "
        "from X and Y");
  gk::InverseNumbers& r = result.numbers;
  if (settings.method == Method::Classic) {
    r = gk::InverseFromTexts({p.x, p.y, three, p.central_meridian});
  } else {
    const Extended Y = Parse(p.y);
    const Extended cm = three ? Parse(p.central_meridian) : 0;
    const Extended X = Parse(p.x);
    const gk::ZoneSplitOf<Extended> z = gk::SplitZone(Y, three, cm);
    double lat, lon;
    transforms.Reverse(static_cast<double>(z.CentralMeridian), static_cast<double>(X),
                       static_cast<double>(z.Easting), lat, lon);
    Check(std::isfinite(lat) && std::isfinite(lon));
    r.Latitude = lat;
    // East of the central meridian as the classic formulas count it, not
    // folded into -180..180: zone 31 reaches 186 degrees.
    r.Longitude = z.CentralMeridian +
                  Extended(std::remainder(lon - static_cast<double>(z.CentralMeridian), 360.0));
    r.Zone = z.Zone;
    r.CentralMeridian = z.CentralMeridian;
  }
  // East of the central meridian on the Krasovsky ellipsoid, for the warnings.
  const Extended offset = r.Longitude - r.CentralMeridian;
  const bool shifted = settings.datum == Datum::WGS84;
  if (shifted) {
    double lat = static_cast<double>(r.Latitude), lon = static_cast<double>(r.Longitude);
    transforms.Sk42ToWgs84(lat, lon);
    r.Latitude = lat;
    r.Longitude = lon;
  }
  if (shifted || settings.method != Method::Classic) {
    const gk::DmsOf<Extended> b = gk::SplitDegrees(r.Latitude), l = gk::SplitDegrees(r.Longitude);
    r.LatitudeDegrees = b.Degrees, r.LatitudeMinutes = b.Minutes, r.LatitudeSeconds = b.Seconds;
    r.LongitudeDegrees = l.Degrees, r.LongitudeMinutes = l.Minutes, r.LongitudeSeconds = l.Seconds;
  }
  if (!three && r.Zone == 0)
    result.warning =
        "Y " + std::string(p.y) + " has no zone digits: read as zone 0, central meridian -3";
  else if (settings.method == Method::Classic)
    WarnIfWide(static_cast<double>(offset), result.warning);
}

}  // namespace geodesy
