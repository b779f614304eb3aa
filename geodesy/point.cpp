#include "point.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "elementary.hpp"
#include "errors.hpp"
#include "fpu.hpp"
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
  // West of Greenwich is the east of zones 31 to 60: -2.5 is 357.5, zone 60.
  if (six && L < 0) L = L + 360.0L;
  if (six) return 6.0L * (std::floor(L / 6.0L) + 1.0L) - 3.0L;
  return 3.0L * std::floor(L / 3.0L + 0.5L);
}

// Warnings of one point are joined into one.
void Warn(std::string& warning, const std::string& text) {
  if (!warning.empty()) warning += "; ";
  warning += text;
}

bool Wide(double offset) { return std::fabs(offset) > kWideDegrees; }

void WarnIfWide(double offset, std::string& warning) {
  if (!Wide(offset)) return;
  char degrees[32];
  std::snprintf(degrees, sizeof degrees, "%.1f", std::fabs(offset));
  Warn(warning, std::string("the point is ") + degrees +
                    " degrees from its central meridian, where the classic series is off by "
                    "more than a few millimetres");
}

void Check(bool finite) {
  if (!finite)
    throw PointError(Input::None, "the point is outside the range of transverse Mercator");
}

// ParseNumber without the exception: false, and the failure marked with
// the input, for a text that is no number.
bool Read(std::string_view text, Input input, Extended& value, PointError& failure) {
  if (gk::TryParseNumber(text, gk::DecimalSeparator, value)) return true;
  failure = PointError(input, gk::NotANumberMessage(text));
  return false;
}

// ParseNumber, its failure (one exception) marked with the input.
Extended Parse(std::string_view text, Input input) {
  Extended value;
  PointError failure(Input::None, "");
  if (!Read(text, input, value, failure)) throw failure;
  return value;
}

// The parts of an angle as values, read in the order given ('d', 'm', 's':
// the classic conversion reads the seconds of the latitude first); a
// decimal angle has its degrees alone, the other parts stay as they are.
void ParseParts(const AngleTexts& angle, bool latitude, const char* order, Extended (&parts)[3]) {
  for (; *order; ++order) {
    const int k = *order == 'd' ? 0 : *order == 'm' ? 1 : 2;
    if (k > 0 && angle.Decimal()) continue;
    const std::string_view text = k == 0 ? angle.degrees : k == 1 ? angle.minutes : angle.seconds;
    constexpr Input kInputs[2][3] = {
        {Input::LongitudeDegrees, Input::LongitudeMinutes, Input::LongitudeSeconds},
        {Input::LatitudeDegrees, Input::LatitudeMinutes, Input::LatitudeSeconds}};
    parts[k] = Parse(text, kInputs[latitude][k]);
  }
}

std::string Number(Extended v) { return gk::FormatGeneral(v); }

// ---- Range checks ----------------------------------------------------------

// Whether L0 is 6n - 3 for a zone n from 1 to 60, in whole numbers.
bool IsSixDegreeMeridian(Extended L0) {
  if (!(L0 >= 3 && L0 <= 357)) return false;
  // FISTTP: a C++ conversion would reload the control word twice.
  const std::int64_t k = gk::TruncateToInt64(L0);
  return static_cast<Extended>(k) == L0 && (k + 3) % 6 == 0;
}

PointError LatitudeError(Extended B) {
  return PointError(Input::Latitude,
                    "the latitude " + Number(B) + " is beyond 90 degrees north or south");
}

void CheckLatitude(Extended B) {
  if (!(std::fabs(B) <= 90.0L)) throw LatitudeError(B);
}

// The first range check a point fails, in the order they are made; a batch
// tests for none, ForwardFails and InverseFails say what it is.
enum class Fault {
  None,
  LatitudeParts,  // its minutes or seconds
  LongitudeParts,
  Latitude,
  MeridianBeyond,   // outside -180 to 360
  LongitudeBeyond,  // outside -180 to 360
  AcrossTheGlobe,   // written the other way round: read again as the same point
  CentralMeridian,
  NotFinite,
  ZoneDigits,
  BeyondThePole,
  OffTheMeridian
};

// Minutes and seconds below 60, whatever their sign: a southern or western
// angle carries its sign in every part, as the windows read it. 0 when
// they are, 1 when the minutes are not, 2 when the seconds are not.
int PartOutOfRange(Extended minutes, Extended seconds) {
  if (!(std::fabs(minutes) < 60.0L)) return 1;
  if (!(std::fabs(seconds) < 60.0L)) return 2;
  return 0;
}

// The minutes or the seconds that are out of range (PartOutOfRange is not 0).
PointError PartError(Extended minutes, Extended seconds, Input minutes_input, Input seconds_input) {
  const bool m = PartOutOfRange(minutes, seconds) == 1;
  return PointError(m ? minutes_input : seconds_input,
                    std::string("the ") + (m ? "minutes" : "seconds") + " are " +
                        Number(m ? minutes : seconds) + ", not from 0 to under 60");
}

// lat_decimal, lon_decimal: the angle was one value in degrees, without
// minutes and seconds to check.
Fault ForwardFault(bool lat_decimal, bool lon_decimal, const gk::ForwardNumbers& r, bool six) {
  const gk::ForwardValues& v = r.Inputs;
  if (!lat_decimal && PartOutOfRange(v.LatitudeMinutes, v.LatitudeSeconds))
    return Fault::LatitudeParts;
  if (!lon_decimal && PartOutOfRange(v.LongitudeMinutes, v.LongitudeSeconds))
    return Fault::LongitudeParts;
  // Below 89 degrees the minutes and seconds cannot carry the latitude
  // beyond 90: only near the poles is it worked out.
  if (!(std::fabs(v.LatitudeDegrees) < 89.0L) &&
      !(std::fabs(gk::DegreesFromDms(v.LatitudeDegrees, v.LatitudeMinutes, v.LatitudeSeconds)) <=
        90.0L))
    return Fault::Latitude;
  if (!(v.CentralMeridian >= -180 && v.CentralMeridian <= 360)) return Fault::MeridianBeyond;
  // Minutes and seconds checked to be below 60 move the degrees by less
  // than 1.02: away from the ends the degrees alone decide, as for the
  // latitude above. Degrees alone are their own value (d + 0 is d; -0
  // becomes 0, which compares as -0 does).
  if (lon_decimal || !(v.LongitudeDegrees > -178 && v.LongitudeDegrees < 358)) {
    const Extended L =
        v.LongitudeMinutes == 0 && v.LongitudeSeconds == 0
            ? v.LongitudeDegrees
            : gk::DegreesFromDms(v.LongitudeDegrees, v.LongitudeMinutes, v.LongitudeSeconds);
    if (!(L >= -180 && L <= 360)) return Fault::LongitudeBeyond;
  }
  if (std::fabs(r.LongitudeOffset) > 180.0L * 3600.0L || (six && v.CentralMeridian < 0))
    return Fault::AcrossTheGlobe;
  if (six && !IsSixDegreeMeridian(v.CentralMeridian)) return Fault::CentralMeridian;
  if (!std::isfinite(r.X) || !std::isfinite(r.Y)) return Fault::NotFinite;
  return Fault::None;
}

template <class Numbers>  // gk::InverseNumbers, gk::InversePosition
Fault InverseFault(const Numbers& r, bool three) {
  if (!three && (r.Zone > 60 || r.Zone < 0)) return Fault::ZoneDigits;
  if (three && !(r.CentralMeridian >= -180 && r.CentralMeridian <= 360))
    return Fault::CentralMeridian;
  if (!std::isfinite(r.Latitude) || !std::isfinite(r.Longitude)) return Fault::NotFinite;
  if (!(std::fabs(r.Latitude) <= 90.0L)) return Fault::BeyondThePole;
  if (!(std::fabs(r.Longitude - r.CentralMeridian) <= 90.0L)) return Fault::OffTheMeridian;
  return Fault::None;
}

PointError NotFiniteError() { return PointError(Input::None, "the result is not a finite number"); }

// A longitude and a central meridian are each within -180 to 360 degrees
// (east of Greenwich from 0 to 360, or west of it as negative); a meridian
// beyond the globe would send the series to numbers with no meaning.
bool CentralMeridianFails(Extended central_meridian, PointError& failure) {
  if (central_meridian >= -180 && central_meridian <= 360) return false;
  failure = PointError(Input::CentralMeridian, "the central meridian " + Number(central_meridian) +
                                                   " is outside -180 to 360 degrees");
  return true;
}

bool LongitudesFail(double longitude, Extended central_meridian, PointError& failure) {
  if (!(longitude >= -180 && longitude <= 360)) {
    failure = PointError(Input::Longitude, "the longitude " + Number(Extended(longitude)) +
                                               " is outside -180 to 360 degrees");
    return true;
  }
  return CentralMeridianFails(central_meridian, failure);
}

PointError SixDegreeMeridianError(Extended central_meridian) {
  return PointError(Input::CentralMeridian,
                    "a 6-degree zone has the central meridian 6n - 3 (3, 9, ..., 357), not " +
                        Number(central_meridian));
}

// The range checks as errors: true, and the first check that fails (the
// fault ForwardFault found in r) in `failure`, when one does. Without the
// exception: a batch's error path costs a message, not an unwinding.
bool ForwardFails(Fault fault, const gk::ForwardNumbers& r, PointError& failure) {
  const gk::ForwardValues& v = r.Inputs;
  switch (fault) {
    case Fault::LatitudeParts:
      failure = PartError(v.LatitudeMinutes, v.LatitudeSeconds, Input::LatitudeMinutes,
                          Input::LatitudeSeconds);
      return true;
    case Fault::LongitudeParts:
      failure = PartError(v.LongitudeMinutes, v.LongitudeSeconds, Input::LongitudeMinutes,
                          Input::LongitudeSeconds);
      return true;
    case Fault::Latitude:
      failure = LatitudeError(
          gk::DegreesFromDms(v.LatitudeDegrees, v.LatitudeMinutes, v.LatitudeSeconds));
      return true;
    case Fault::MeridianBeyond:
    case Fault::LongitudeBeyond:
      return LongitudesFail(static_cast<double>(gk::DegreesFromDms(
                                v.LongitudeDegrees, v.LongitudeMinutes, v.LongitudeSeconds)),
                            v.CentralMeridian, failure);
    case Fault::CentralMeridian:
      failure = SixDegreeMeridianError(v.CentralMeridian);
      return true;
    case Fault::NotFinite:
      failure = NotFiniteError();
      return true;
    default:
      return false;
  }
}

bool InverseFails(const gk::InverseNumbers& r, bool three, std::string_view y,
                  PointError& failure) {
  switch (InverseFault(r, three)) {
    case Fault::CentralMeridian:
      return CentralMeridianFails(r.CentralMeridian, failure);
    case Fault::ZoneDigits:
      failure = PointError(Input::Y, "Y " + std::string(y) + " has the zone digits " +
                                         Number(r.Zone) + ", and the 6-degree zones are 1 to 60");
      return true;
    case Fault::NotFinite:
      failure = NotFiniteError();
      return true;
    case Fault::BeyondThePole:
      failure = PointError(Input::X, "the result, latitude " + Number(r.Latitude) +
                                         ", is beyond 90 degrees: X is no northing of this zone");
      return true;
    case Fault::OffTheMeridian:
      failure = PointError(Input::Y, "the result is " + Number(r.Longitude - r.CentralMeridian) +
                                         " degrees from its central meridian: Y is no easting "
                                         "of this zone");
      return true;
    default:
      return false;
  }
}

void CheckForward(bool lat_decimal, bool lon_decimal, const gk::ForwardNumbers& r, bool six) {
  PointError failure(Input::None, "");
  if (ForwardFails(ForwardFault(lat_decimal, lon_decimal, r, six), r, failure)) throw failure;
}

void CheckCentralMeridian(Extended central_meridian) {
  PointError failure(Input::None, "");
  if (CentralMeridianFails(central_meridian, failure)) throw failure;
}

void CheckLongitudes(double longitude, Extended central_meridian) {
  PointError failure(Input::None, "");
  if (LongitudesFail(longitude, central_meridian, failure)) throw failure;
}

bool ZoneTypeFails(const Settings& settings, std::string_view zone_type, PointError& failure) {
  if (!settings.range_checks || zone_type == "6" || zone_type == "3") return false;
  failure =
      PointError(Input::ZoneType, "the zone type is 6 or 3, not '" + std::string(zone_type) + "'");
  return true;
}

void WarnIfOutside(Transforms& transforms, const Datum& datum, double lat, double lon,
                   std::string& warning) {
  if (!transforms.OutsideAreaOfUse(datum, lat, lon)) return;
  if (datum.operation.starts_with("+proj="))
    Warn(warning, "the point is outside the area of use of SK-42 (EPSG:4284), the datum that " +
                      datum.description + " starts from");
  else
    Warn(warning, "the point is outside the area of use of the datum shift " +
                      datum.description + ", where it may be off by more than its 3 m");
}

}  // namespace

Extended TurnToMeridian(Extended L, Extended L0) {
  if (L - L0 > 180.0L) return -360.0L;
  if (L - L0 < -180.0L) return 360.0L;
  return 0.0L;
}

Extended ZoneMeridian(Extended central_meridian, bool six) {
  CheckCentralMeridian(central_meridian);
  if (!six) return central_meridian;
  const Extended cm = central_meridian < 0 ? central_meridian + 360.0L : central_meridian;
  if (!IsSixDegreeMeridian(cm)) throw SixDegreeMeridianError(central_meridian);
  return cm;
}

namespace {

void ForwardFromParts(const Settings& settings, const Extended (&b)[3], const Extended (&l)[3],
                      Extended L0, bool auto_cm, bool six, bool three, bool lat_decimal,
                      bool lon_decimal, Transforms& transforms, ForwardResult& result);

bool ForwardInZone(const Settings& settings, const ForwardPoint& p, Transforms& transforms,
                   ForwardResult& result, PointError& failure) {
  const bool dd = p.latitude.Decimal();
  const bool six = p.zone_type == "6", three = p.zone_type == "3";
  const std::string_view cm = p.central_meridian;
  const Keys* keys = settings.keys.get();
  const AngleTexts &lat = p.latitude, &lon = p.longitude;
  result.six_degree_zone = six;
  result.has_line = six || three;
  result.warning.clear();
  if (ZoneTypeFails(settings, p.zone_type, failure)) return false;
  gk::ForwardNumbers& r = result.numbers;
  if (settings.method == Method::Classic && settings.datum.IsSk42() && !dd &&
      !lon.Decimal() && !IsAuto(cm) && !keys) {
    // The windows' own conversion, digit for digit: the texts read in the
    // order it reads them (the first that is no number is its failure),
    // their values through the same arithmetic.
    gk::ForwardValues v{};
    v.SixDegreeZone = six;
    if (!Read(lat.seconds, Input::LatitudeSeconds, v.LatitudeSeconds, failure) ||
        !Read(lat.minutes, Input::LatitudeMinutes, v.LatitudeMinutes, failure) ||
        !Read(lat.degrees, Input::LatitudeDegrees, v.LatitudeDegrees, failure) ||
        !Read(lon.degrees, Input::LongitudeDegrees, v.LongitudeDegrees, failure) ||
        !Read(cm, Input::CentralMeridian, v.CentralMeridian, failure) ||
        !Read(lon.minutes, Input::LongitudeMinutes, v.LongitudeMinutes, failure) ||
        !Read(lon.seconds, Input::LongitudeSeconds, v.LongitudeSeconds, failure))
      return false;
    r = gk::ForwardFromValues(v);
    // A longitude or a meridian written the other way round the globe
    // (-2 in zone 60, a meridian of -3) is read as the same point below.
    const Fault fault = settings.range_checks ? ForwardFault(false, false, r, six) : Fault::None;
    if (fault != Fault::AcrossTheGlobe && fault != Fault::MeridianBeyond &&
        fault != Fault::LongitudeBeyond) {
      if (ForwardFails(fault, r, failure)) return false;  // (Fault::None without the checks)
      WarnIfWide(static_cast<double>(r.LongitudeOffset) / 3600, result.warning);
      return true;
    }
  }
  // The texts parsed in the order of the classic conversion.
  Extended b[3] = {}, l[3] = {};
  Extended L0 = 0;
  ParseParts(lat, true, "smd", b);
  ParseParts(lon, false, "d", l);
  if (keys)
    L0 = keys->central_meridian;
  else if (!IsAuto(cm))
    L0 = Parse(cm, Input::CentralMeridian);
  ParseParts(lon, false, "ms", l);
  ForwardFromParts(settings, b, l, L0, IsAuto(cm) && !keys, six, three, dd, lon.Decimal(),
                   transforms, result);
  return true;
}

// The values part of a forward point: its parts as read (a decimal angle in
// its degrees alone), the central meridian, or the zone's with auto_cm.
void ForwardFromParts(const Settings& settings, const Extended (&b)[3], const Extended (&l)[3],
                      Extended L0, bool auto_cm, bool six, bool three, bool lat_decimal,
                      bool lon_decimal, Transforms& transforms, ForwardResult& result) {
  gk::ForwardNumbers& r = result.numbers;
  gk::ForwardValues v{b[0], b[1], b[2], l[0], l[1], l[2], 0, false};
  Extended B = gk::DegreesFromDms(v.LatitudeDegrees, v.LatitudeMinutes, v.LatitudeSeconds);
  Extended L = gk::DegreesFromDms(v.LongitudeDegrees, v.LongitudeMinutes, v.LongitudeSeconds);
  const gk::ForwardValues typed = v;
  result.latitude = static_cast<double>(B);
  result.longitude = static_cast<double>(L);
  if (!settings.datum.IsSk42()) {
    if (settings.range_checks) CheckLatitude(B);  // before the shift, which would refuse it
    double lat_deg = static_cast<double>(B), lon_deg = static_cast<double>(L);
    WarnIfOutside(transforms, settings.datum, lat_deg, lon_deg, result.warning);
    transforms.ToSk42(settings.datum, lat_deg, lon_deg);
    B = lat_deg;
    L = lon_deg;
    // The classic formulas take the shifted point as whole degrees.
    v = {B, 0, 0, L, 0, 0, 0, false};
  }
  if (auto_cm) L0 = AutoMeridian(L, !three);
  if (settings.range_checks) {
    CheckLongitudes(static_cast<double>(L), L0);
    // One longitude, whichever way it is written: -2 and 358 give the same
    // X and Y, and so do the meridians -3 and 357 of zone 60.
    if (six && L0 < 0) L0 = L0 + 360.0L;
    if (const Extended turn = TurnToMeridian(L, L0); turn != 0) {
      L = L + turn;
      v.LongitudeDegrees = v.LongitudeDegrees + turn;
    }
  }
  v.CentralMeridian = L0;
  v.SixDegreeZone = six;
  if (settings.method == Method::Classic) {
    r = gk::ForwardFromValues(v);
    WarnIfWide(static_cast<double>(r.LongitudeOffset) / 3600, result.warning);
  } else {
    double northing, easting;
    transforms.Forward(kKrasovsky, static_cast<double>(L0), static_cast<double>(B), static_cast<double>(L),
                       northing, easting);
    Check(std::isfinite(northing) && std::isfinite(easting));
    r.X = northing;
    r.Y = six ? Extended(easting) + 500000.0L : Extended(easting);
    r.Zone = gk::ZoneNumber(L0);
    r.LongitudeOffset = 0;  // no series to leave its range
  }
  if (settings.range_checks) {
    r.Inputs = typed;  // the parts as typed, the meridian as used
    r.Inputs.CentralMeridian = L0;
    CheckForward(lat_decimal, lon_decimal, r, six);
  }
}

// X and Y of the classic zone into the local system.
void ToLocal(const Keys& keys, gk::ForwardNumbers& r) {
  Extended x, y;
  keys.ToLocal(r.X, r.Y, x, y);
  Check(std::isfinite(x) && std::isfinite(y));
  r.X = x;
  r.Y = y;
}

}  // namespace

bool TryForward(const Settings& settings, const ForwardPoint& p, Transforms& transforms,
                ForwardResult& result, PointError& failure) {
  if (!settings.keys) return ForwardInZone(settings, p, transforms, result, failure);
  ForwardPoint in_zone = p;
  in_zone.central_meridian = settings.keys->central_meridian_text;
  in_zone.zone_type = "3";
  if (!ForwardInZone(settings, in_zone, transforms, result, failure)) return false;
  ToLocal(*settings.keys, result.numbers);
  return true;
}

void Forward(const Settings& settings, const ForwardPoint& p, Transforms& transforms,
             ForwardResult& result) {
  PointError failure(Input::None, "");
  if (!TryForward(settings, p, transforms, result, failure)) throw failure;
}

bool ForwardClean(const gk::ForwardNumbers& r, bool six, bool range_checks) {
  return (!range_checks || ForwardFault(false, false, r, six) == Fault::None) &&
         !Wide(static_cast<double>(r.LongitudeOffset) / 3600);
}

namespace {

template <class Numbers>
inline bool IsInverseClean(const Numbers& r, bool three, bool range_checks) {
  if (range_checks && InverseFault(r, three) != Fault::None) return false;
  if (!three && r.Zone == 0) return false;
  return !Wide(static_cast<double>(r.Longitude - r.CentralMeridian));
}

}  // namespace

bool InverseClean(const gk::InverseNumbers& r, bool three, bool range_checks) {
  return IsInverseClean(r, three, range_checks);
}

void ForwardDegrees(const Settings& settings, Extended latitude, Extended longitude,
                    const Extended* central_meridian, bool six, Transforms& transforms,
                    ForwardResult& result) {
  const Keys* keys = settings.keys.get();
  if (keys) six = false;
  result.six_degree_zone = six;
  result.has_line = true;
  result.warning.clear();
  const Extended b[3] = {latitude, 0, 0}, l[3] = {longitude, 0, 0};
  const Extended L0 = keys ? keys->central_meridian : central_meridian ? *central_meridian : 0;
  ForwardFromParts(settings, b, l, L0, !keys && !central_meridian, six, !six, true, true,
                   transforms, result);
  if (keys) ToLocal(*keys, result.numbers);
}

namespace {

// The inverse from values, by the method of the settings: X, Y in the zone
// (or, with keys, in the 3-degree zone about their meridian).
void InverseOfValues(const Settings& settings, Extended X, Extended Y, bool three, Extended cm,
                     Transforms& transforms, gk::InverseNumbers& r) {
  if (settings.method == Method::Classic) {
    r = gk::InverseFromValues({X, Y, three, cm});
    return;
  }
  const gk::ZoneSplitOf<Extended> z = gk::SplitZone(Y, three, cm);
  double lat, lon;
  transforms.Reverse(kKrasovsky, static_cast<double>(z.CentralMeridian), static_cast<double>(X),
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

// The range checks, the datum shift and the warnings of an inverse point;
// y: how Y is named in them.
bool FinishInverse(const Settings& settings, bool three, std::string_view y, Transforms& transforms,
                   InverseResult& result, PointError& failure) {
  gk::InverseNumbers& r = result.numbers;
  if (settings.range_checks && InverseFails(r, three, y, failure)) return false;
  // East of the central meridian on the Krasovsky ellipsoid, for the warnings.
  const Extended offset = r.Longitude - r.CentralMeridian;
  const bool shifted = !settings.datum.IsSk42();
  if (shifted) {
    const double sk42_lon = static_cast<double>(r.Longitude);
    double lat = static_cast<double>(r.Latitude), lon = sk42_lon;
    transforms.FromSk42(settings.datum, lat, lon);
    r.Latitude = lat;
    // On the SK-42 longitude's side of the globe (190.2 in zone 32, not
    // -169.8), as the zone counts it.
    r.Longitude = sk42_lon + std::remainder(lon - sk42_lon, 360.0);
  }
  if (shifted || settings.method != Method::Classic) gk::SplitAngles(r);
  if (!three && r.Zone == 0)
    Warn(result.warning,
         "Y " + std::string(y) + " has no zone digits: read as zone 0, central meridian -3");
  else if (settings.method == Method::Classic)
    WarnIfWide(static_cast<double>(offset), result.warning);
  if (shifted)
    WarnIfOutside(transforms, settings.datum, static_cast<double>(r.Latitude),
                  static_cast<double>(r.Longitude), result.warning);
  return true;
}

}  // namespace

bool TryInverse(const Settings& settings, const InversePoint& p, Transforms& transforms,
                InverseResult& result, PointError& failure) {
  const Keys* keys = settings.keys.get();
  const bool three = p.plane.ThreeDegree() || keys;
  const std::string_view cm_text = p.plane.central_meridian;
  if (three && !keys && IsAuto(cm_text))
    throw PointError(Input::CentralMeridian,
                     "a 3-degree zone needs its central meridian: 'auto' cannot find it "
                     "from X and Y");
  gk::InverseNumbers& r = result.numbers;
  result.warning.clear();
  if (keys) {
    const Extended y = Parse(p.y, Input::Y);
    const Extended x = Parse(p.x, Input::X);
    Extended X, Y;
    keys->FromLocal(x, y, X, Y);
    InverseOfValues(settings, X, Y, true, keys->central_meridian, transforms, r);
  } else if (settings.method == Method::Classic) {
    // The windows' own conversion, digit for digit: the texts in their
    // order of reading, their values through the same arithmetic.
    gk::InverseValues v{};
    v.ThreeDegreeZone = three;
    if (!Read(p.y, Input::Y, v.Y, failure) ||
        (three && !Read(cm_text, Input::CentralMeridian, v.CentralMeridian, failure)) ||
        !Read(p.x, Input::X, v.X, failure))
      return false;
    r = gk::InverseFromValues(v);
  } else {
    const Extended Y = Parse(p.y, Input::Y);
    const Extended cm = three ? Parse(cm_text, Input::CentralMeridian) : 0;
    const Extended X = Parse(p.x, Input::X);
    InverseOfValues(settings, X, Y, three, cm, transforms, r);
  }
  return FinishInverse(settings, three, p.y, transforms, result, failure);
}

void Inverse(const Settings& settings, const InversePoint& p, Transforms& transforms,
             InverseResult& result) {
  PointError failure(Input::None, "");
  if (!TryInverse(settings, p, transforms, result, failure)) throw failure;
}

void InverseMetres(const Settings& settings, Extended X, Extended Y, bool three,
                   Extended central_meridian, Transforms& transforms, InverseResult& result) {
  const Keys* keys = settings.keys.get();
  result.warning.clear();
  if (keys) {
    Extended sx, sy;
    keys->FromLocal(X, Y, sx, sy);
    X = sx;
    Y = sy;
    three = true;
    central_meridian = keys->central_meridian;
  }
  InverseOfValues(settings, X, Y, three, central_meridian, transforms, result.numbers);
  PointError failure(Input::None, "");
  if (!FinishInverse(settings, three, Number(Y), transforms, result, failure)) throw failure;
}

namespace {

// A zone number (a whole number the range checks keep small) as an int: by
// way of a double, whose conversion is one SSE instruction; the x87's needs
// its control word changed and restored, which stalls the unit for longer
// than a point's checks take.
int SmallWhole(Extended whole) { return static_cast<int>(static_cast<double>(whole)); }

bool Groups(const Settings& settings) {
  return settings.method == Method::Classic && settings.datum.IsSk42() && !settings.keys &&
         settings.range_checks;
}

}  // namespace

void ForwardDegreesGroup(const Settings& settings, const double* latitude, const double* longitude,
                         const Extended* central_meridian, bool six, std::size_t n, double* x,
                         double* y, int* zone, bool* clean) {
  std::fill(clean, clean + n, false);
  if (!Groups(settings) || n > kValuesGroup) return;
  // Each point as ForwardFromParts takes it, where it would neither fail a
  // check nor turn the longitude.
  gk::ForwardValues values[kValuesGroup];
  std::size_t index[kValuesGroup], m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double lat = latitude[i], lon = longitude[i];
    if (!(std::fabs(lat) <= 90) || !(lon >= -180 && lon <= 360)) continue;
    // (what DegreesFromDms gives degrees without minutes and seconds)
    const Extended L = lon;
    const Extended L0 = central_meridian ? *central_meridian : AutoMeridian(L, six);
    if (!(L0 >= -180 && L0 <= 360) || (six && L0 < 0) || TurnToMeridian(L, L0) != 0) continue;
    values[m] = {lat, 0, 0, L, 0, 0, L0, six};
    index[m++] = i;
  }
  if (m == 0) return;
  gk::ForwardNumbers r[kValuesGroup];
  if (!gk::ForwardUnchecked(values, m, r)) {
    gk::X87ClearFlags();  // the points go one by one, from clear flags
    return;
  }
  // ForwardClean of a point let in above, whose latitude, longitude and
  // meridian are in range: the checks that remain.
  const bool typed_six_meridian =
      !six || !central_meridian || IsSixDegreeMeridian(*central_meridian);
  for (std::size_t k = 0; k < m; ++k) {
    const gk::ForwardNumbers& p = r[k];
    if (!(std::fabs(p.LongitudeOffset) <= 180.0L * 3600.0L) ||
        !(central_meridian ? typed_six_meridian
                           : !six || IsSixDegreeMeridian(p.Inputs.CentralMeridian)) ||
        !std::isfinite(p.X) || !std::isfinite(p.Y) ||
        Wide(static_cast<double>(p.LongitudeOffset) / 3600))
      continue;
    const std::size_t i = index[k];
    x[i] = static_cast<double>(r[k].X);
    y[i] = static_cast<double>(six ? r[k].Zone * 1000000 + r[k].Y : r[k].Y);
    zone[i] = six ? SmallWhole(r[k].Zone) : 0;
    clean[i] = true;
  }
}

void InverseMetresGroup(const Settings& settings, const double* X, const double* Y, bool three,
                        Extended central_meridian, std::size_t n, double* latitude,
                        double* longitude, int* zone, bool* clean) {
  std::fill(clean, clean + n, false);
  if (!Groups(settings) || n > kValuesGroup) return;
  // A value that is no finite number goes one by one, to its error.
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(X[i]) || !std::isfinite(Y[i])) return;
  gk::InversePosition r[kValuesGroup];
  if (!gk::InverseUncheckedPositions(X, Y, three, central_meridian, n, r)) {
    gk::X87ClearFlags();
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!IsInverseClean(r[i], three, true)) continue;
    latitude[i] = static_cast<double>(r[i].Latitude);
    longitude[i] = static_cast<double>(r[i].Longitude);
    zone[i] = SmallWhole(r[i].Zone);
    clean[i] = true;
  }
}

namespace {

// A number of half arc seconds rounded down, checked before it becomes an
// integer: a value that is no finite number near the series is none of its
// points (minutes or seconds of 1e30 without the range checks).
long long WholeHalfSeconds(Extended half_seconds) {
  const Extended v = std::floor(half_seconds);
  if (!(std::fabs(v) <= 1e15L))
    throw PointError(Input::None, "the point is far outside the sheets of the series");
  return static_cast<long long>(v);
}

// The series' range on the exact position, in half arc seconds north of the
// equator and east of 180 degrees west, as SheetsOf words it.
void CheckInSeries(Extended b, Extended l) {
  if (b < 0)
    throw PointError(Input::Latitude, "the sheets of this series are in the northern hemisphere: "
                                      "the latitude is south of the equator");
  if (b > 90 * 7200) throw PointError(Input::Latitude, "the latitude is beyond 90 degrees");
  if (l < 0 || l > 360 * 7200)
    throw PointError(Input::Longitude, "the longitude is outside -180 to 180 degrees");
}

}  // namespace

std::vector<Sheet> SheetsOfPoint(const Settings& settings, const AngleTexts& lat,
                                 const AngleTexts& lon, int scale, Transforms& transforms) {
  Extended parts[2][3] = {};
  const AngleTexts* angles[2] = {&lat, &lon};
  for (int a = 0; a < 2; ++a) {
    ParseParts(*angles[a], a == 0, "dms", parts[a]);
    if (settings.range_checks && !angles[a]->Decimal() && PartOutOfRange(parts[a][1], parts[a][2]))
      throw PartError(parts[a][1], parts[a][2],
                      a == 0 ? Input::LatitudeMinutes : Input::LongitudeMinutes,
                      a == 0 ? Input::LatitudeSeconds : Input::LongitudeSeconds);
  }
  // East of 180 as the zones count it (190 is -170), up to 360.
  if (settings.range_checks && gk::DegreesFromDms(parts[1][0], parts[1][1], parts[1][2]) > 180 &&
      gk::DegreesFromDms(parts[1][0], parts[1][1], parts[1][2]) <= 360)
    parts[1][0] = parts[1][0] - 360.0L;
  if (!settings.datum.IsSk42()) {
    double b = static_cast<double>(gk::DegreesFromDms(parts[0][0], parts[0][1], parts[0][2]));
    double l = static_cast<double>(gk::DegreesFromDms(parts[1][0], parts[1][1], parts[1][2]));
    transforms.ToSk42(settings.datum, b, l);
    CheckInSeries(b * 7200.0, (l + 180.0) * 7200.0);
    return SheetsOf(WholeHalfSeconds(b * 7200.0), WholeHalfSeconds((l + 180.0) * 7200.0), scale);
  }
  if (!std::isfinite(parts[0][0]) || !std::isfinite(parts[1][0]) ||
      !(std::fabs(parts[0][0]) <= 1000) || !(std::fabs(parts[1][0]) <= 1000))
    throw PointError(Input::None, "the point is far outside the sheets of the series");
  const Extended b = ((parts[0][0] * 7200.0L) + (parts[0][1] * 120.0L)) + (parts[0][2] * 2.0L);
  const Extended l =
      (((parts[1][0] + 180.0L) * 7200.0L) + (parts[1][1] * 120.0L)) + (parts[1][2] * 2.0L);
  CheckInSeries(b, l);  // before the flooring: 180.0001 is beyond 180
  return SheetsOf(WholeHalfSeconds(b), WholeHalfSeconds(l), scale);
}

namespace {

// A position in half arc seconds as the texts of its degrees, minutes and
// seconds.
void HalfSecondTexts(long long v, std::string (&texts)[3]) {
  texts[0] = std::to_string(v / 7200);
  texts[1] = std::to_string(v % 7200 / 120);
  texts[2] = std::to_string(v % 120 / 2);
  if (v % 2) texts[2].append(1, gk::DecimalSeparator).append("5");
}

}  // namespace

void FrameOfSheet(const std::string& name, const Settings& settings, Transforms& transforms,
                  FrameCorners& out) {
  const SheetFrame f = FrameOf(name);
  out.frame = f;
  out.central_meridian = 6 * f.zone - 3;
  // The corners on SK-42, longitudes east of Greenwich as the zones count.
  Settings sk42 = settings;
  sk42.datum = Sk42Datum();
  sk42.keys.reset();
  const std::string cm_text = std::to_string(out.central_meridian);
  struct Corner {
    const char* name;
    long long lat, lon;
  };
  const Corner corners[] = {{"NW", f.south + f.height, f.west},
                            {"NE", f.south + f.height, f.west + f.width},
                            {"SE", f.south, f.west + f.width},
                            {"SW", f.south, f.west}};
  // Longitudes east of Greenwich from the west edge on: the east edge of a
  // sheet that ends at Greenwich is 360 in its zone, not 0; one that goes
  // beyond it is east of Greenwich again.
  long long west_east = f.west - 180 * 7200;
  if (west_east < 0) west_east += 360 * 7200;
  ForwardResult result;
  Extended widest = 0;  // of the corners, arc seconds from the meridian
  for (int i = 0; i < 4; ++i) {
    const Corner& k = corners[i];
    FrameCorners::Corner& corner = out.corners[i];
    // A group of sheets across Greenwich (T-29,30,31,32) ends at 12, not 372.
    long long east = west_east + (k.lon - f.west);
    if (east > 360 * 7200) east -= 360 * 7200;
    HalfSecondTexts(k.lat, corner.lat);
    HalfSecondTexts(east, corner.lon);
    ForwardPoint p;
    p.latitude = {corner.lat[0], corner.lat[1], corner.lat[2], gk::AngleForm::Dms};
    p.longitude = {corner.lon[0], corner.lon[1], corner.lon[2], gk::AngleForm::Dms};
    p.central_meridian = cm_text;
    p.zone_type = "6";
    Forward(sk42, p, transforms, result);
    corner.name = k.name;
    corner.numbers = result.numbers;
    widest = std::max(widest, std::fabs(result.numbers.LongitudeOffset));
  }
  // A group of sheets far from its zone's meridian (a four north of 76
  // reaches 21 degrees) warns as forward does for its corners.
  if (Wide(static_cast<double>(widest) / 3600)) {
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%.1f", static_cast<double>(widest) / 3600);
    Warn(out.frame.warning, std::string("the frame's corners reach ") + degrees +
                                " degrees from its central meridian, where the classic series is "
                                "off by more than a few millimetres");
  }
}

namespace {

// Points of one edge from a to b (SK-42 degrees) after the first, shifted,
// with points between wherever the straight line between two shifted
// points strays more than `tolerance` metres from the shifted edge.
void AppendEdge(const Datum& datum, Transforms& transforms, RingPoint a, RingPoint A, RingPoint b,
                RingPoint B, double tolerance, int depth, std::vector<RingPoint>& ring) {
  const RingPoint mid{(a.lat + b.lat) / 2, (a.lon + b.lon) / 2};
  RingPoint M = mid;
  transforms.FromSk42(datum, M.lat, M.lon);
  // The stray of the line's middle from the edge's, in metres on the ground.
  constexpr double kMetresPerDegree = 111320;
  const double dn = (M.lat - (A.lat + B.lat) / 2) * kMetresPerDegree;
  const double de = (M.lon - (A.lon + B.lon) / 2) * kMetresPerDegree *
                    std::cos(M.lat * std::numbers::pi / 180);
  if (depth < 24 && std::hypot(dn, de) > tolerance / 2) {
    AppendEdge(datum, transforms, a, A, mid, M, tolerance, depth + 1, ring);
    AppendEdge(datum, transforms, mid, M, b, B, tolerance, depth + 1, ring);
    return;
  }
  ring.push_back(B);
}

}  // namespace

void FrameRing(const SheetFrame& f, const Settings& settings, Transforms& transforms,
               double tolerance, std::vector<RingPoint>& ring) {
  ring.clear();
  const double north = (f.south + f.height) / 7200.0, south = f.south / 7200.0;
  const double west = f.west / 7200.0 - 180, east = (f.west + f.width) / 7200.0 - 180;
  const RingPoint corners[5] = {{north, west}, {north, east}, {south, east}, {south, west},
                                {north, west}};
  if (settings.datum.IsSk42()) {
    ring.assign(corners, corners + 5);
    return;
  }
  RingPoint shifted[5];
  for (int i = 0; i < 5; ++i) {
    shifted[i] = corners[i];
    transforms.FromSk42(settings.datum, shifted[i].lat, shifted[i].lon);
  }
  ring.push_back(shifted[0]);
  for (int i = 0; i < 4; ++i)
    AppendEdge(settings.datum, transforms, corners[i], shifted[i], corners[i + 1], shifted[i + 1],
               tolerance, 0, ring);
}

}  // namespace geodesy
