// A build without GeographicLib and PROJ: the classic conversions only.

#include "errors.hpp"

#include "transforms.hpp"

namespace geodesy {

namespace {
// Marked noreturn so that OutsideAreaOfUse, which must return a bool, may end in this call without
// a return statement.
[[noreturn]] void Missing() {
  throw gk::Exception("this build has neither the rigorous method nor the datum shift");
}
}  // namespace

// The header's unique_ptr members need complete types where the constructor and destructor are
// defined, so both structs get their empty bodies first.
struct Transforms::Proj {};
struct Transforms::Projection {};

Transforms::Transforms() = default;
Transforms::~Transforms() = default;
bool Transforms::Available() { return false; }
void Transforms::Forward(const Ellipsoid&, double, double, double, double&, double&) { Missing(); }
void Transforms::Reverse(const Ellipsoid&, double, double, double, double&, double&) { Missing(); }
void Transforms::ToSk42(const Datum&, double&, double&) { Missing(); }
void Transforms::FromSk42(const Datum&, double&, double&) { Missing(); }
bool Transforms::OutsideAreaOfUse(const Datum&, double, double) { Missing(); }

}  // namespace geodesy
