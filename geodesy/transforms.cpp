#include "transforms.hpp"

#include <dlfcn.h>
#include <proj.h>

#include <GeographicLib/TransverseMercator.hpp>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace geodesy {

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

namespace {

// PROJ is opened only when a datum shift is asked for: loading it and the
// libraries it needs costs some 10 MiB of resident memory and start-up time
// that the classic conversions do not need.
struct ProjApi {
  decltype(&proj_context_create) context_create;
  decltype(&proj_context_destroy) context_destroy;
  decltype(&proj_context_set_enable_network) set_enable_network;
  decltype(&proj_log_level) log_level;
  decltype(&proj_create) create;
  decltype(&proj_normalize_for_visualization) normalize;
  decltype(&proj_trans) trans;
  decltype(&proj_destroy) destroy;
  decltype(&proj_get_area_of_use) area_of_use;
};

const ProjApi& Api() {
  static ProjApi api;
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    void* lib = dlopen(GK_PROJ_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen("libproj.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      failure = std::string("cannot load PROJ (") + GK_PROJ_SONAME + ") for the datum shift";
      return;
    }
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      if (!fn) failure = std::string("PROJ lacks ") + name;
    };
    get(api.context_create, "proj_context_create");
    get(api.context_destroy, "proj_context_destroy");
    get(api.set_enable_network, "proj_context_set_enable_network");
    get(api.log_level, "proj_log_level");
    get(api.create, "proj_create");
    get(api.normalize, "proj_normalize_for_visualization");
    get(api.trans, "proj_trans");
    get(api.destroy, "proj_destroy");
    get(api.area_of_use, "proj_get_area_of_use");
  });
  if (!failure.empty()) throw std::runtime_error(failure);
  return api;
}

}  // namespace

struct Transforms::Proj {
  const ProjApi& api = Api();
  PJ_CONTEXT* ctx = nullptr;
  PJ* op = nullptr;
  double west = -180, south = -90, east = 180, north = 90;  // the area of use
  ~Proj() {
    if (op) api.destroy(op);
    if (ctx) api.context_destroy(ctx);
  }
};

Transforms::Transforms() = default;
Transforms::~Transforms() = default;
bool Transforms::Available() { return true; }

void Transforms::Forward(double lon0, double lat, double lon, double& northing,
                      double& easting) const {
  double gamma, k;
  Krasovsky().Forward(lon0, lat, lon, easting, northing, gamma, k);
}

void Transforms::Reverse(double lon0, double northing, double easting, double& lat,
                      double& lon) const {
  double gamma, k;
  Krasovsky().Reverse(lon0, easting, northing, lat, lon, gamma, k);
}

Transforms::Proj& Transforms::Ready() {
  if (!proj_) {
    auto p = std::make_unique<Proj>();
    const ProjApi& api = p->api;
    p->ctx = api.context_create();
    // The operation is named, never chosen by PROJ; nothing is fetched.
    api.set_enable_network(p->ctx, 0);
    // A point PROJ cannot take is our error for its line, not a line of
    // PROJ's own on standard error.
    api.log_level(p->ctx, PJ_LOG_NONE);
    PJ* op = api.create(p->ctx, "urn:ogc:def:coordinateOperation:EPSG::5044");
    if (op) {
      api.area_of_use(p->ctx, op, &p->west, &p->south, &p->east, &p->north, nullptr);
      p->op = api.normalize(p->ctx, op);  // longitude first
      api.destroy(op);
    }
    if (!p->op)
      throw std::runtime_error(std::string("PROJ cannot make the datum shift ") + kDatumShiftName);
    proj_ = std::move(p);
  }
  return *proj_;
}

bool Transforms::OutsideAreaOfUse(double lat, double lon) {
  const Proj& p = Ready();
  if (lat < p.south || lat > p.north) return true;
  const double l = std::remainder(lon, 360.0);
  // An area across 180 degrees has its west edge east of its east edge.
  if (p.west <= p.east) return l < p.west || l > p.east;
  return l < p.west && l > p.east;
}

void Transforms::Shift(double& lat, double& lon, bool to_wgs84) {
  Ready();
  // EPSG:5044 goes from Pulkovo 1942 to WGS 84.
  PJ_COORD in{};
  in.lp.lam = lon;
  in.lp.phi = lat;
  const PJ_COORD out = proj_->api.trans(proj_->op, to_wgs84 ? PJ_FWD : PJ_INV, in);
  if (!std::isfinite(out.lp.lam) || !std::isfinite(out.lp.phi))
    throw std::runtime_error("the datum shift cannot take this point");
  lon = out.lp.lam;
  lat = out.lp.phi;
}

void Transforms::Wgs84ToSk42(double& lat, double& lon) { Shift(lat, lon, false); }
void Transforms::Sk42ToWgs84(double& lat, double& lon) { Shift(lat, lon, true); }

}  // namespace geodesy
