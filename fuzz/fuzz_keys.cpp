// Fuzz target: a keys file of any bytes, as gkconv --keys reads it.
// Properties: ReadKeys returns keys or throws KeysError, nothing else; an
// error's line is 0 or one of the text's lines; keys it returns are finite,
// their map has an inverse that takes a point back within a millimetre
// (scale permitting), and the keys written out read back to the same map.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fpu.hpp"
#include "local.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gk::InitNumericEnvironment();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  geodesy::Keys keys;
  try {
    keys = geodesy::ReadKeys(text);
  } catch (const geodesy::KeysError& e) {
    long long lines = 1;
    for (const char c : text) lines += c == '\n';
    if (e.line() < 0 || e.line() > lines) std::abort();
    return 0;
  }
  const gk::Extended values[] = {keys.x0, keys.y0, keys.x0_local, keys.y0_local, keys.a11,
                                 keys.a12, keys.a21, keys.a22, keys.central_meridian};
  for (const gk::Extended v : values)
    if (!std::isfinite(v)) std::abort();
  // A point 1 km from the origin, there and back, where the map's numbers
  // are of a size that a millimetre means something in.
  const gk::Extended det = keys.a11 * keys.a22 - keys.a12 * keys.a21;
  if (std::fabs(det) > 1e-3L && std::fabs(det) < 1e3L && std::fabs(keys.x0) < 1e8L &&
      std::fabs(keys.y0) < 1e8L && std::fabs(keys.x0_local) < 1e8L &&
      std::fabs(keys.y0_local) < 1e8L && std::fabs(keys.a11) < 1e3L &&
      std::fabs(keys.a12) < 1e3L && std::fabs(keys.a21) < 1e3L && std::fabs(keys.a22) < 1e3L) {
    gk::Extended x, y, X, Y;
    keys.ToLocal(keys.x0 + 1000, keys.y0 + 1000, x, y);
    keys.FromLocal(x, y, X, Y);
    if (!(std::fabs(X - (keys.x0 + 1000)) < 1e-3L) || !(std::fabs(Y - (keys.y0 + 1000)) < 1e-3L))
      std::abort();
  }
  // Written out and read again: the same map, to the digits written.
  geodesy::Keys again;
  try {
    again = geodesy::ReadKeys(geodesy::KeysText(keys));
  } catch (const geodesy::KeysError&) {
    std::abort();
  }
  if (again.affine != keys.affine) std::abort();
  return 0;
}
