// A build without GeographicLib and PROJ: the classic conversions only.

#include <stdexcept>

#include "transforms.hpp"

namespace geodesy {

const char* const kDatumShiftName = "EPSG:5044 \"Pulkovo 1942 to WGS 84 (20)\"";

namespace {
[[noreturn]] void Missing() {
  throw std::runtime_error("this build has neither the rigorous method nor the datum shift");
}
}  // namespace

struct Transforms::Proj {};

Transforms::Transforms() = default;
Transforms::~Transforms() = default;
bool Transforms::Available() { return false; }
void Transforms::Forward(double, double, double, double&, double&) const { Missing(); }
void Transforms::Reverse(double, double, double, double&, double&) const { Missing(); }
void Transforms::Wgs84ToSk42(double&, double&) { Missing(); }
void Transforms::Sk42ToWgs84(double&, double&) { Missing(); }
void Transforms::Shift(double&, double&, bool) { Missing(); }
bool Transforms::OutsideAreaOfUse(double, double) { Missing(); }
Transforms::Proj& Transforms::Ready() { Missing(); }

}  // namespace geodesy
