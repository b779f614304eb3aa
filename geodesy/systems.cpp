/*
 * Builds the datum values that Transforms turns into PROJ operations. Each value is plain data: an
 * operation from SK-42 and, for datums reached through WGS 84, a second one to be run backwards.
 * Nothing here calls PROJ, so a bad operation string shows up only when Transforms::Ready first
 * opens it. Ready tells datums apart by these two strings, not by name.
 */
#include "systems.hpp"

#include <cctype>
#include <cstdio>

namespace geodesy {

const char* const kDatumShiftName =
    "EPSG:5044 \"Pulkovo 1942 to WGS 84 (20)\" (GOST R 51794-2008, 3 m, Russia onshore)";

// The empty operation is what makes IsSk42() true.
Datum Sk42Datum() { return {"sk42", "", "", false, 4284, ""}; }

Datum Wgs84Datum() {
  return {"wgs84", "urn:ogc:def:coordinateOperation:EPSG::5044", kDatumShiftName, true, 4326, ""};
}

// The second URN leads from SK-95 to WGS 84, so Shift runs it in reverse after the first when
// leaving SK-42, and forward before it when returning.
Datum Sk95Datum() {
  return {"sk95", "urn:ogc:def:coordinateOperation:EPSG::5044",
          std::string(kDatumShiftName) +
              " then the inverse of EPSG:5043 \"Pulkovo 1995 to WGS 84 (2)\" (1 m)",
          false, 4200, "urn:ogc:def:coordinateOperation:EPSG::5043"};
}

Datum Gsk2011Datum() {
  return {"gsk2011", "urn:ogc:def:coordinateOperation:EPSG::5044",
          std::string(kDatumShiftName) +
              " then the inverse of EPSG:9773 \"GSK-2011 to WGS 84 (1)\" (1 m)",
          false, 7683, "urn:ogc:def:coordinateOperation:EPSG::9773"};
}

// PZ-90.11 to WGS 84 as PROJ chains it for Russia (EPSG has no single
// operation): the inverse of EPSG:7704 "PZ-90 to PZ-90.11 (1)", then
// EPSG:1244 "PZ-90 to WGS 84 (2)", between geocentric coordinates; longitude
// first, degrees, the height kept.
const char* const kPz9011ToWgs84 =
    "+proj=pipeline "
    "+step +proj=unitconvert +xy_in=deg +xy_out=rad "
    "+step +inv +proj=longlat +a=6378136 +rf=298.257839303 "
    "+step +proj=cart +a=6378136 +rf=298.257839303 "
    "+step +inv +proj=helmert +x=-1.443 +y=0.156 +z=0.222 +rx=-0.0023 +ry=0.00354 "
    "+rz=-0.13421 +s=-0.228 +convention=coordinate_frame "
    "+step +inv +proj=cart +a=6378136 +rf=298.257839303 "
    "+step +proj=push +v_3 "
    "+step +proj=cart +a=6378136 +rf=298.257839303 "
    "+step +proj=helmert +x=-1.08 +y=-0.27 +z=-0.9 +rx=0 +ry=0 +rz=-0.16 +s=-0.12 "
    "+convention=coordinate_frame "
    "+step +inv +proj=cart +ellps=WGS84 "
    "+step +proj=pop +v_3 "
    "+step +proj=unitconvert +xy_in=rad +xy_out=deg";

// The second operation starts with "+proj=", so Ready keeps its longitude-first order as written
// and leaves the area of use to the first operation.
Datum Pz9011Datum() {
  return {"pz90.11",
          "urn:ogc:def:coordinateOperation:EPSG::5044",
          std::string(kDatumShiftName) +
              " then the inverse of PROJ's chain for Russia: the inverse of EPSG:7704 "
              "\"PZ-90 to PZ-90.11 (1)\" and EPSG:1244 \"PZ-90 to WGS 84 (2)\" (0.7 m)",
          false,
          9475,
          kPz9011ToWgs84};
}

Datum HelmertDatum(std::string name, const Helmert& h, bool wgs84) {
  // Longitude and latitude in degrees, through geocentric coordinates; the
  // height stays as it was (PROJ's push and pop of the third coordinate).
  char text[768];
  // %.17g lets every double read back exactly. Eleven numbers of at most 24 characters and under
  // 300 of fixed text fit the buffer.
  std::snprintf(text, sizeof text,
                "+proj=pipeline "
                "+step +proj=unitconvert +xy_in=deg +xy_out=rad "
                "+step +proj=push +v_3 "
                "+step +proj=cart +a=%.17g +rf=%.17g "
                "+step +proj=helmert +x=%.17g +y=%.17g +z=%.17g +rx=%.17g +ry=%.17g +rz=%.17g "
                "+s=%.17g +convention=%s "
                "+step +inv +proj=cart +a=%.17g +rf=%.17g "
                "+step +proj=pop +v_3 "
                "+step +proj=unitconvert +xy_in=rad +xy_out=deg",
                kKrasovsky.a, kKrasovsky.inverse_flattening, h.tx, h.ty, h.tz, h.rx, h.ry, h.rz,
                h.scale_ppm,
                h.convention == RotationConvention::PositionVector ? "position_vector"
                                                                   : "coordinate_frame",
                h.target.a, h.target.inverse_flattening);
  // Built before the return, which moves name away.
  std::string description = "the Helmert transformation of " + name;
  return {std::move(name), text, std::move(description), wgs84, 0, ""};
}

std::span<const Datum> KnownDatums() {
  // Static, so the span and the pointers FindDatum hands out stay valid after the call.
  static const Datum known[] = {Sk42Datum(), Wgs84Datum(), Sk95Datum(), Gsk2011Datum(),
                                Pz9011Datum()};
  return known;
}

const Datum* FindDatum(std::string_view name) {
  for (const Datum& d : KnownDatums()) {
    // Equal lengths keep d.name[i] in range and stop "sk4" from matching "sk42".
    bool same = d.name.size() == name.size();
    // Only the typed name is lowered, so known names must be lower case: "SK42" finds "sk42". The
    // cast keeps bytes above 127 from reaching tolower as negative values.
    for (std::size_t i = 0; same && i < name.size(); ++i)
      same = std::tolower(static_cast<unsigned char>(name[i])) == d.name[i];
    if (same) return &d;
  }
  return nullptr;
}

}  // namespace geodesy
