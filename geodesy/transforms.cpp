#include "transforms.hpp"

#include <dlfcn.h>
#include <proj.h>

#include <GeographicLib/TransverseMercator.hpp>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <type_traits>

#include "errors.hpp"

namespace geodesy {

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
  if (!failure.empty()) throw gk::Exception(failure);
  return api;
}

}  // namespace

struct Transforms::Proj {
  const ProjApi& api = Api();
  std::string operation, then_inverse;  // the datum's
  PJ_CONTEXT* ctx = nullptr;
  PJ* op = nullptr;
  PJ* then = nullptr;  // a datum through WGS 84: the datum to WGS 84
  double west = -180, south = -90, east = 180, north = 90;  // the area of use
  ~Proj() {
    if (then) api.destroy(then);
    if (op) api.destroy(op);
    if (ctx) api.context_destroy(ctx);
  }
};

Transforms::Transforms() = default;
Transforms::~Transforms() = default;
bool Transforms::Available() { return true; }

// Transverse Mercator with scale 1 on the central meridian. GeographicLib's
// 6th-order series is good to some nanometres within the zones.
struct Transforms::Projection {
  Ellipsoid ellipsoid;
  GeographicLib::TransverseMercator tm;
};

const Transforms::Projection& Transforms::ProjectionOn(const Ellipsoid& e) {
  if (!projection_ || projection_->ellipsoid.a != e.a ||
      projection_->ellipsoid.inverse_flattening != e.inverse_flattening)
    projection_.reset(new Projection{e, GeographicLib::TransverseMercator(
                                            e.a, 1 / e.inverse_flattening, 1.0)});
  return *projection_;
}

void Transforms::Forward(const Ellipsoid& ellipsoid, double lon0, double lat, double lon,
                         double& northing, double& easting) {
  double gamma, k;
  ProjectionOn(ellipsoid).tm.Forward(lon0, lat, lon, easting, northing, gamma, k);
}

void Transforms::Reverse(const Ellipsoid& ellipsoid, double lon0, double northing,
                         double easting, double& lat, double& lon) {
  double gamma, k;
  ProjectionOn(ellipsoid).tm.Reverse(lon0, easting, northing, lat, lon, gamma, k);
}

Transforms::Proj& Transforms::Ready(const Datum& datum) {
  for (const std::unique_ptr<Proj>& p : proj_)
    if (p->operation == datum.operation && p->then_inverse == datum.then_inverse) return *p;
  auto p = std::make_unique<Proj>();
  const ProjApi& api = p->api;
  p->operation = datum.operation;
  p->then_inverse = datum.then_inverse;
  p->ctx = api.context_create();
  // The operation is named, never chosen by PROJ; nothing is fetched.
  api.set_enable_network(p->ctx, 0);
  // A point PROJ cannot take is our error for its line, not a line of
  // PROJ's own on standard error.
  api.log_level(p->ctx, PJ_LOG_NONE);
  PJ* op = api.create(p->ctx, datum.operation.c_str());
  if (op && datum.operation.starts_with("+proj=")) {
    p->op = op;  // longitude first as written
    // Parameters of the user's own have no area of their own: SK-42's
    // (EPSG:4284's), where they start from, is theirs.
    if (PJ* sk42 = api.create(p->ctx, "EPSG:4284")) {
      api.area_of_use(p->ctx, sk42, &p->west, &p->south, &p->east, &p->north, nullptr);
      api.destroy(sk42);
    }
  } else if (op) {
    api.area_of_use(p->ctx, op, &p->west, &p->south, &p->east, &p->north, nullptr);
    p->op = api.normalize(p->ctx, op);  // longitude first
    api.destroy(op);
  }
  if (!p->op)
    throw gk::Exception("PROJ cannot make the datum shift " + datum.description);
  if (!datum.then_inverse.empty()) {
    // The second operation's area of use too: the points in both.
    PJ* then = api.create(p->ctx, datum.then_inverse.c_str());
    if (!then) throw gk::Exception("PROJ cannot make the datum shift " + datum.description);
    if (datum.then_inverse.starts_with("+proj=")) {
      p->then = then;  // longitude first as written; the area is the first one's
    } else {
      double west, south, east, north;
      if (api.area_of_use(p->ctx, then, &west, &south, &east, &north, nullptr) && west <= east &&
          p->west <= p->east) {
        p->west = std::max(p->west, west);
        p->south = std::max(p->south, south);
        p->east = std::min(p->east, east);
        p->north = std::min(p->north, north);
      }
      p->then = api.normalize(p->ctx, then);
      api.destroy(then);
    }
    if (!p->then) throw gk::Exception("PROJ cannot make the datum shift " + datum.description);
  }
  proj_.push_back(std::move(p));
  return *proj_.back();
}

bool Transforms::OutsideAreaOfUse(const Datum& datum, double lat, double lon) {
  const Proj& p = Ready(datum);
  if (lat < p.south || lat > p.north) return true;
  const double l = std::remainder(lon, 360.0);
  // An area across 180 degrees has its west edge east of its east edge.
  if (p.west <= p.east) return l < p.west || l > p.east;
  return l < p.west && l > p.east;
}

void Transforms::Shift(const Datum& datum, double& lat, double& lon, bool from_sk42) {
  const Proj& p = Ready(datum);
  // The operation goes from SK-42 to the datum.
  PJ_COORD in{};
  in.lp.lam = lon;
  in.lp.phi = lat;
  // Through WGS 84: SK-42 to WGS 84, then WGS 84 to the datum (the second
  // operation backwards); the other way round in reverse.
  if (p.then && !from_sk42) in = p.api.trans(p.then, PJ_FWD, in);
  PJ_COORD out = p.api.trans(p.op, from_sk42 ? PJ_FWD : PJ_INV, in);
  if (p.then && from_sk42) out = p.api.trans(p.then, PJ_INV, out);
  if (!std::isfinite(out.lp.lam) || !std::isfinite(out.lp.phi))
    throw gk::Exception("the datum shift cannot take this point");
  lon = out.lp.lam;
  lat = out.lp.phi;
}

void Transforms::ToSk42(const Datum& datum, double& lat, double& lon) {
  Shift(datum, lat, lon, false);
}
void Transforms::FromSk42(const Datum& datum, double& lat, double& lon) {
  Shift(datum, lat, lon, true);
}

}  // namespace geodesy
