#include "geodesy.hpp"

#include <proj.h>

#include <GeographicLib/TransverseMercator.hpp>
#include <cmath>
#include <stdexcept>

namespace gkconv {

const char* const kDatumShiftName =
    "EPSG:5044 \"Pulkovo 1942 to WGS 84 (20)\" (GOST R 51794-2008, 3 m, Russia onshore)";

namespace {

// The Krasovsky ellipsoid: a = 6378245 m, 1/f = 298.3; scale 1 on the
// central meridian. GeographicLib's 6th-order series is good to some
// nanometres within the zones.
const GeographicLib::TransverseMercator& Krasovsky() {
  static const GeographicLib::TransverseMercator tm(6378245.0, 1 / 298.3, 1.0);
  return tm;
}

}  // namespace

struct Geodesy::Proj {
  PJ_CONTEXT* ctx = nullptr;
  PJ* op = nullptr;
  ~Proj() {
    if (op) proj_destroy(op);
    if (ctx) proj_context_destroy(ctx);
  }
};

Geodesy::Geodesy() = default;
Geodesy::~Geodesy() = default;

void Geodesy::Forward(double lon0, double lat, double lon, double& northing,
                      double& easting) const {
  double gamma, k;
  Krasovsky().Forward(lon0, lat, lon, easting, northing, gamma, k);
}

void Geodesy::Reverse(double lon0, double northing, double easting, double& lat,
                      double& lon) const {
  double gamma, k;
  Krasovsky().Reverse(lon0, easting, northing, lat, lon, gamma, k);
}

void Geodesy::Shift(double& lat, double& lon, bool to_wgs84) {
  if (!proj_) {
    auto p = std::make_unique<Proj>();
    p->ctx = proj_context_create();
    // The operation is named, never chosen by PROJ; nothing is fetched.
    proj_context_set_enable_network(p->ctx, 0);
    PJ* op = proj_create(p->ctx, "urn:ogc:def:coordinateOperation:EPSG::5044");
    if (op) {
      p->op = proj_normalize_for_visualization(p->ctx, op);  // longitude first
      proj_destroy(op);
    }
    if (!p->op)
      throw std::runtime_error(std::string("PROJ cannot make the datum shift ") + kDatumShiftName);
    proj_ = std::move(p);
  }
  // EPSG:5044 goes from Pulkovo 1942 to WGS 84.
  const PJ_COORD in = proj_coord(lon, lat, 0, 0);
  const PJ_COORD out = proj_trans(proj_->op, to_wgs84 ? PJ_FWD : PJ_INV, in);
  if (!std::isfinite(out.lp.lam) || !std::isfinite(out.lp.phi))
    throw std::runtime_error("the datum shift cannot take this point");
  lon = out.lp.lam;
  lat = out.lp.phi;
}

void Geodesy::Wgs84ToSk42(double& lat, double& lon) { Shift(lat, lon, false); }
void Geodesy::Sk42ToWgs84(double& lat, double& lon) { Shift(lat, lon, true); }

}  // namespace gkconv
