#pragma once
// The coordinate systems a point goes through, as values: the ellipsoid of
// the plane coordinates, the datum of the latitudes and longitudes read and
// written, and the plane system of X and Y. The conversions take them as
// data; a new datum or plane system is a new value, not a new branch.

#include <span>
#include <string>
#include <string_view>

namespace geodesy {

// An ellipsoid: semi-major axis (metres) and inverse flattening.
struct Ellipsoid {
  double a;
  double inverse_flattening;
};

// The Krasovsky ellipsoid of SK-42: a = 6378245 m, 1/f = 298.3.
inline constexpr Ellipsoid kKrasovsky{6378245.0, 298.3};

// How the rotations of a seven-parameter Helmert transformation turn: the
// position vector and the coordinate frame conventions differ in their
// sign (EPSG methods 9606 and 9607).
enum class RotationConvention { PositionVector, CoordinateFrame };

// A seven-parameter Helmert transformation from SK-42 (geocentric, on the
// Krasovsky ellipsoid) to a datum.
struct Helmert {
  double tx = 0, ty = 0, tz = 0;  // metres
  double rx = 0, ry = 0, rz = 0;  // arc seconds
  double scale_ppm = 0;           // parts per million
  RotationConvention convention = RotationConvention::PositionVector;
  Ellipsoid target{6378137.0, 298.257223563};  // of the datum reached (default: WGS 84)
};

// The datum of the latitudes and longitudes that are read and written: SK-42
// itself, or one reached from SK-42 by a coordinate operation.
struct Datum {
  std::string name;  // as the option names it: "sk42", "wgs84"
  // The operation from SK-42 to this datum, as PROJ takes it (an EPSG
  // operation's URN, or a pipeline); empty for SK-42 itself.
  std::string operation;
  // How warnings and errors name the operation.
  std::string description;
  bool wgs84 = false;  // latitudes and longitudes on WGS 84, as GPS and GIS documents hold them
  // The datum's EPSG geographic CRS, as layers are labelled (0: none, an
  // operation of the user's own).
  int epsg = 0;
  // A datum reached through WGS 84: after `operation` (SK-42 to WGS 84),
  // the inverse of this one (the datum to WGS 84); empty for none.
  std::string then_inverse;

  bool IsSk42() const { return operation.empty(); }
};

// SK-42 (Pulkovo 1942), the datum of the classic conversions.
Datum Sk42Datum();
// WGS 84 by EPSG:5044 "Pulkovo 1942 to WGS 84 (20)" (GOST R 51794-2008).
Datum Wgs84Datum();
// SK-95 (Pulkovo 1995, EPSG:4200) and GSK-2011 (EPSG:7683), through WGS 84:
// EPSG:5044, then the inverse of EPSG:5043 "Pulkovo 1995 to WGS 84 (2)" or
// of EPSG:9773 "GSK-2011 to WGS 84 (1)".
Datum Sk95Datum();
Datum Gsk2011Datum();
// PZ-90.11 (EPSG:9475), the GLONASS datum: EPSG:5044, then back by PROJ's
// chain from PZ-90.11 to WGS 84 for Russia through PZ-90 (0.7 m).
Datum Pz9011Datum();
// A datum reached from SK-42 by a Helmert transformation, named `name`.
Datum HelmertDatum(std::string name, const Helmert& helmert, bool wgs84);

// The datums known by name (--datum), in the order help texts give them.
std::span<const Datum> KnownDatums();
// The known datum of that name (in any case), or nullptr.
const Datum* FindDatum(std::string_view name);

// How help texts and errors name the datum shift of Wgs84Datum().
extern const char* const kDatumShiftName;

// A point of a drawn line or area: latitude and longitude in degrees.
struct RingPoint {
  double lat, lon;
};

// A plane system of X and Y: a Gauss-Krueger zone of 6 degrees (the zone
// number in front of Y, 500 km false easting) or of 3 degrees about a
// central meridian (plain Y).
struct PlaneSystem {
  enum class Zone { SixDegree, ThreeDegree };
  Zone zone = Zone::SixDegree;
  // A 3-degree zone's central meridian as typed (a number).
  std::string_view central_meridian;

  bool ThreeDegree() const { return zone == Zone::ThreeDegree; }
};

}  // namespace geodesy
