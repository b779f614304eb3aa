#pragma once
// The transforms beyond the classic series: rigorous Gauss-Krueger (transverse
// Mercator on the Krasovsky ellipsoid, scale 1 on the central meridian, by
// GeographicLib) and the datum shift between WGS 84 and Pulkovo 1942 (SK-42),
// PROJ's EPSG:5044 "Pulkovo 1942 to WGS 84 (20)", GOST R 51794-2008, 3 m,
// from PROJ's local database, no grids, no network.

#include <memory>
#include <string>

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

  // Latitude, longitude (degrees, Krasovsky) to northing and easting (metres,
  // no false easting) about the central meridian lon0.
  void Forward(double lon0, double lat, double lon, double& northing, double& easting) const;
  // The reverse.
  void Reverse(double lon0, double northing, double easting, double& lat, double& lon) const;

  // WGS 84 to Pulkovo 1942 and back, degrees. @exception std::runtime_error
  // when PROJ cannot make or apply EPSG:5044.
  void Wgs84ToSk42(double& lat, double& lon);
  void Sk42ToWgs84(double& lat, double& lon);
  // Whether a WGS 84 point lies outside the area of use that PROJ gives for
  // the datum shift. @exception std::runtime_error as above
  bool OutsideAreaOfUse(double lat, double lon);

 private:
  struct Proj;
  Proj& Ready();
  void Shift(double& lat, double& lon, bool to_wgs84);
  std::unique_ptr<Proj> proj_;
};

// How the datum shift is named in help texts and in errors.
extern const char* const kDatumShiftName;

}  // namespace geodesy
