#pragma once
// One point through the conversion that the settings choose: the classic
// series of the core (exact, digit for digit) or rigorous transverse Mercator
// on the Krasovsky ellipsoid, from or to the latitudes and longitudes of the
// settings' datum (SK-42, or another by its shift), about a given central
// meridian or the one of the zone that holds the point; with the range
// checks and the warnings of the point. No input or output: texts in, the numbers of the
// result line out, for the line builders of the core.

#include <exception>
#include <memory>
#include <utility>
#include <string>
#include <string_view>

#include "conversion.hpp"
#include "errors.hpp"
#include "lines.hpp"
#include "local.hpp"
#include "point_error.hpp"
#include "sheets.hpp"
#include "systems.hpp"
#include "transforms.hpp"

namespace geodesy {

enum class Method { Classic, Rigorous };

struct Settings {
  Method method = Method::Classic;
  Datum datum = Sk42Datum();  // of the latitudes and longitudes read and written
  // Off: every point converts exactly as the windows convert it, nonsense
  // included (a zone type that gives no line, 70 minutes, a 6-degree central
  // meridian that is no zone's).
  bool range_checks = true;
  // A local system: forward writes its x, y (from the classic X, Y in the
  // 3-degree zone about its meridian; the point's own meridian and zone type
  // are not read), inverse reads them.
  std::shared_ptr<const Keys> keys;
};

// An angle as texts: degrees, minutes and seconds (each with the sign of the
// angle, as the window's three fields take them; a one-field angle read into
// its parts), or one value in decimal degrees.
struct AngleTexts {
  std::string_view degrees, minutes, seconds;
  gk::AngleForm form = gk::AngleForm::Dms;  // Dms, or DecimalDegrees: degrees alone

  bool Decimal() const { return form == gk::AngleForm::DecimalDegrees; }
};

// A forward point: the central meridian is a number or "auto", the zone type
// "6" or "3" (any other text gives no result line, or an error with the
// range checks).
struct ForwardPoint {
  AngleTexts latitude, longitude;
  std::string_view central_meridian;
  std::string_view zone_type;
};

struct ForwardResult {
  gk::ForwardNumbers numbers{};
  // The point as read, degrees in the datum of the settings; not set where
  // the windows' own conversion takes it (classic, SK-42, the three parts,
  // a central meridian given).
  double latitude = 0, longitude = 0;
  bool six_degree_zone = false;
  bool has_line = false;
  std::string warning;  // empty, or a warning that changes nothing else
};

// An inverse point: X and Y in their plane system.
struct InversePoint {
  std::string_view x, y;
  PlaneSystem plane;
};

struct InverseResult {
  gk::InverseNumbers numbers{};  // latitude and longitude in the chosen datum
  std::string warning;
};

// The conversions. `transforms` is the calling thread's.
// @exception PointError a text that is not a number (the windows' message),
//   a value out of range, "auto" for a 3-degree inverse point, a point the
//   rigorous method or the datum shift cannot take
// @exception gk::Exception an arithmetic fault of the classic series
void Forward(const Settings& settings, const ForwardPoint& point, Transforms& transforms,
             ForwardResult& result);
void Inverse(const Settings& settings, const InversePoint& point, Transforms& transforms,
             InverseResult& result);
// The same, with the failures of a point's texts and range checks on the
// classic SK-42 path (the batch's common case) in `failure` instead of
// thrown: false then. Other failures are thrown as above.
bool TryForward(const Settings& settings, const ForwardPoint& point, Transforms& transforms,
                ForwardResult& result, PointError& failure);
bool TryInverse(const Settings& settings, const InversePoint& point, Transforms& transforms,
                InverseResult& result, PointError& failure);

// What turns longitude L to the side of the globe of meridian L0: 0, 360
// or -360 degrees (-2 about 357 is 358; 181 about 177 stays).
gk::Extended TurnToMeridian(gk::Extended L, gk::Extended L0);

// A central meridian as a zone takes it: within -180 to 360 degrees, and in
// a 6-degree zone 6n - 3, a western one as its eastern twin (-3 is 357).
// @exception PointError outside either
gk::Extended ZoneMeridian(gk::Extended central_meridian, bool six);

// Whether the numbers of a classic SK-42 point, converted by the core from
// its texts (a forward point in degrees, minutes and seconds about a typed
// meridian of a "6" or "3" zone; an inverse point without keys), pass the
// range checks (when on) and give no warning: then Forward or Inverse on
// those texts gives these numbers and nothing else, and a batch may write
// them directly.
bool ForwardClean(const gk::ForwardNumbers& numbers, bool six, bool range_checks);
bool InverseClean(const gk::InverseNumbers& numbers, bool three, bool range_checks);

// The same from values, as --dd texts of these values convert: latitude
// and longitude in decimal degrees; central_meridian nullptr: the zone's
// that holds the point; X, Y in metres (Y with the zone digits in a 6-degree
// zone). @exception PointError, gk::Exception as above
void ForwardDegrees(const Settings& settings, gk::Extended latitude, gk::Extended longitude,
                    const gk::Extended* central_meridian, bool six, Transforms& transforms,
                    ForwardResult& result);
void InverseMetres(const Settings& settings, gk::Extended X, gk::Extended Y, bool three,
                   gk::Extended central_meridian, Transforms& transforms, InverseResult& result);

// The same for up to kValuesGroup float64 points at once, through the
// core's unchecked series back to back (one fault test for the group):
// clean[i] is true when x[i], y[i] and zone[i] (forward: Y with the zone
// digits in a 6-degree zone, zone 0 in a 3-degree one; inverse: latitude,
// longitude, the zone) are ForwardDegrees' or InverseMetres' numbers of
// point i as float64, with no warning. The others (a fault, a range check,
// a warning, a longitude written across the globe, settings other than the
// classic SK-42 ones with the range checks) are left to those functions.
inline constexpr std::size_t kValuesGroup = 64;
void ForwardDegreesGroup(const Settings& settings, const double* latitude, const double* longitude,
                         const gk::Extended* central_meridian, bool six, std::size_t n, double* x,
                         double* y, int* zone, bool* clean);
void InverseMetresGroup(const Settings& settings, const double* X, const double* Y, bool three,
                        gk::Extended central_meridian, std::size_t n, double* latitude,
                        double* longitude, int* zone, bool* clean);

// A sheet's frame as points: its corners NW, NE, SE, SW as the texts of
// their degrees, minutes and seconds (longitudes east of Greenwich, 0 to
// 360, as the zones count them: the east edge of a sheet that ends at
// Greenwich is 360, of a group that goes beyond it 12)
// and their classic X, Y in the sheet's 6-degree zone (SK-42).
struct FrameCorners {
  SheetFrame frame;
  int central_meridian = 0;
  struct Corner {
    const char* name;            // NW, NE, SE, SW
    std::string lat[3], lon[3];  // degrees, minutes, seconds
    gk::ForwardNumbers numbers;
    // "56 0 0": the three texts between blanks.
    std::string LatitudeText() const { return lat[0] + " " + lat[1] + " " + lat[2]; }
    std::string LongitudeText() const { return lon[0] + " " + lon[1] + " " + lon[2]; }
  } corners[4];
};
// The frame as a ring of latitudes and longitudes (degrees, -180 to 180) in
// the datum of the settings: NW, NE, SE, SW and NW again, each edge a
// parallel or a meridian of SK-42. In SK-42 the corners alone draw it; in
// another datum each edge has points between, so that the drawn line
// stays within `tolerance` metres of the shifted edge.
// @exception gk::Exception the datum shift cannot take a point
void FrameRing(const SheetFrame& frame, const Settings& settings, Transforms& transforms,
               double tolerance, std::vector<RingPoint>& ring);

// @exception PointError a name that is not a sheet's
void FrameOfSheet(const std::string& name, const Settings& settings, Transforms& transforms,
                  FrameCorners& frame);

// The map sheets that hold a point given as texts (SK-42 latitude and
// longitude; with the WGS 84 datum shifted first), of every scale or only
// `scale`. @exception PointError as above
std::vector<Sheet> SheetsOfPoint(const Settings& settings, const AngleTexts& latitude,
                                 const AngleTexts& longitude, int scale, Transforms& transforms);

}  // namespace geodesy
