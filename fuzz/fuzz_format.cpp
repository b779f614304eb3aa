// Fuzz target: FormatFixed and FormatGeneral on any 80-bit pattern.
// Input: 10 bytes of the Extended (significand, then sign and exponent
// word; subnormals, pseudo-denormals and unnormals included), then a
// precision and a number of decimals as signed bytes.
// Properties: both return, raise no fault flag, and the text has the shape of
// its layout: "INF", "-INF", "NAN", the fixed form with exactly the clamped
// number of decimals, or the exponent form.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fpu.hpp"
#include "numtext.hpp"

namespace {

bool Digits(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  s.remove_prefix(n);
  return n > 0;
}

// -?D+(,D+)?(E-?D+)? or the special texts; `decimals` >= 0 asks the fixed
// form to have exactly that many decimals (unless it took the exponent form).
bool Shaped(std::string_view s, int decimals) {
  if (s == "INF" || s == "-INF" || s == "NAN") return true;
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (!Digits(s)) return false;
  std::size_t fraction = 0;
  if (!s.empty() && s[0] == ',') {
    s.remove_prefix(1);
    const std::size_t before = s.size();
    if (!Digits(s)) return false;
    fraction = before - s.size();
  }
  if (!s.empty() && s[0] == 'E') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    return Digits(s) && s.empty();
  }
  return s.empty() && (decimals < 0 || fraction == static_cast<std::size_t>(decimals));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return 0;
  unsigned char raw[16] = {};
  std::memcpy(raw, data, 10);
  gk::Extended v;
  std::memcpy(&v, raw, sizeof v);
  const int precision = static_cast<std::int8_t>(data[10]);
  const int decimals = static_cast<std::int8_t>(data[11]);
  gk::InitNumericEnvironment();
  char buf[gk::kMaxNumberText];
  char* end = gk::FormatGeneralTo(buf, v, ',');
  if (end - buf > gk::kMaxNumberText || !Shaped({buf, static_cast<std::size_t>(end - buf)}, -1))
    abort();
  end = gk::FormatFixedTo(buf, v, precision, decimals, ',');
  const int d = decimals < 0 ? 0 : decimals > 18 ? 18 : decimals;
  if (end - buf > gk::kMaxNumberText || !Shaped({buf, static_cast<std::size_t>(end - buf)}, d))
    abort();
  if (gk::FaultPending()) abort();
  return 0;
}
