// Fuzz target: ForwardConversion and InverseConversion on any field texts.
// Input: byte 0 picks the direction (bit 0), the 3-degree switch (bit 1),
// the decimal separator (bit 2) and the counter (bits 3-4: 1, 2, -1 or
// INT32_MAX); the rest is split at '\n' into the field texts (missing ones
// are empty).
// Properties: lines or one of the documented failures, never anything else;
// the numeric environment as after start-up afterwards; and a conversion
// that succeeded gives the same lines again.

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "conversion.hpp"
#include "errors.hpp"
#include "fpu.hpp"
#include "numtext.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  std::vector<std::string> f(8);
  std::size_t k = 0;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == '\n') {
      if (++k == f.size()) break;
    } else {
      f[k] += static_cast<char>(data[i]);
    }
  }
  const std::int32_t counters[] = {1, 2, -1, INT32_MAX};
  const std::int32_t counter = counters[(mode >> 3) & 3];
  gk::InitNumericEnvironment();
  gk::SetDecimalSeparator((mode & 4) ? '.' : ',');
  auto run = [&] {
    if (mode & 1) return gk::InverseConversion({f[0], f[1], (mode & 2) != 0, f[2]}, counter);
    return gk::ForwardConversion({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]}, counter);
  };
  std::vector<std::string> lines;
  bool ok = false;
  try {
    lines = run();
    ok = true;
  } catch (const gk::EConvertError&) {
  } catch (const gk::EInvalidOp&) {
  } catch (const gk::EZeroDivide&) {
  } catch (const gk::EOverflow&) {
  }
  if (gk::X87ControlWord() != gk::kControlWord || gk::FaultPending()) abort();
  if (ok && run() != lines) abort();
  return 0;
}
