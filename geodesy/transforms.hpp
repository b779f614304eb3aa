#pragma once
// The transforms beyond the classic series: rigorous Gauss-Krueger (transverse
// Mercator on an ellipsoid, scale 1 on the central meridian, by
// GeographicLib) and the shift from SK-42 to another datum by the datum's
// operation (PROJ, from its local database: no grids, no network).

#include <memory>
#include <string>
#include <vector>

#include "systems.hpp"

namespace geodesy {

// One per thread: PROJ objects are not shared between threads.
class Transforms {
 public:
  Transforms();
  ~Transforms();
  Transforms(const Transforms&) = delete;
  Transforms& operator=(const Transforms&) = delete;

  // Whether this build has them; without, every call below throws.
  static bool Available();

  // Latitude, longitude (degrees on the ellipsoid) to northing and easting
  // (metres, no false easting) about the central meridian lon0.
  void Forward(const Ellipsoid& ellipsoid, double lon0, double lat, double lon,
               double& northing, double& easting);
  // The reverse.
  void Reverse(const Ellipsoid& ellipsoid, double lon0, double northing, double easting,
               double& lat, double& lon);

  // A point of the datum to SK-42, and back; degrees.
  // @exception gk::Exception when PROJ cannot make or apply the
  //   datum's operation
  void ToSk42(const Datum& datum, double& lat, double& lon);
  void FromSk42(const Datum& datum, double& lat, double& lon);
  // Whether a point of the datum lies outside the area of use that PROJ
  // gives for its operation (an operation without one has the whole world).
  // @exception gk::Exception as above
  bool OutsideAreaOfUse(const Datum& datum, double lat, double lon);

 private:
  struct Proj;
  struct Projection;
  Proj& Ready(const Datum& datum);
  void Shift(const Datum& datum, double& lat, double& lon, bool from_sk42);
  const Projection& ProjectionOn(const Ellipsoid& ellipsoid);
  std::vector<std::unique_ptr<Proj>> proj_;  // one a datum's operation
  std::unique_ptr<Projection> projection_;   // the last ellipsoid's
};

}  // namespace geodesy
