#pragma once
// Sine, cosine, integer and fractional part, and degrees to radians, on a
// plain Extended and on a Checked one. The checked forms stop at a fault like
// the arithmetic operators of Checked.

#include <cmath>
#include <cstdint>

#include "extended.hpp"
#include "fpu.hpp"

namespace gk {

namespace detail {
// C2 of the x87 status word: FSIN/FCOS found |x| >= 2^63 and left x as it was.
inline constexpr std::uint16_t kOutOfRangeFlag = 0x0400;
}  // namespace detail

// The x87 FSIN; 0 when |x| >= 2^63, where the processor reports the argument
// out of range.
inline Extended Sine(Extended x) {
  Extended r;
  std::uint16_t sw;
  asm("fsin\n\tfnstsw %%ax" : "=t"(r), "=a"(sw) : "0"(x));
  return (sw & detail::kOutOfRangeFlag) ? 0.0L : r;
}

// The x87 FCOS; 0 when |x| >= 2^63, as for Sine.
inline Extended Cosine(Extended x) {
  Extended r;
  std::uint16_t sw;
  asm("fcos\n\tfnstsw %%ax" : "=t"(r), "=a"(sw) : "0"(x));
  return (sw & detail::kOutOfRangeFlag) ? 0.0L : r;
}

// Truncation toward zero, keeping the sign: IntegerPart(-0.5) is -0.
inline Extended IntegerPart(Extended x) { return __builtin_truncl(x); }

// x - IntegerPart(x), always exact: the sign of x, +0 for a whole x.
inline Extended FractionalPart(Extended x) { return x - IntegerPart(x); }

// x times the Extended nearest to pi/180, one rounding.
inline Extended DegreesToRadians(Extended x) { return x * DegreesToRadiansFactor; }

inline Checked Sine(Checked x) {
  Extended r;
  std::uint16_t sw;
  asm volatile("fsin\n\tfnstsw %%ax" : "=t"(r), "=a"(sw) : "0"(x.v));
  if (sw & kFaultFlags) RaiseFault(sw);
  return (sw & detail::kOutOfRangeFlag) ? 0.0L : r;
}

inline Checked Cosine(Checked x) {
  Extended r;
  std::uint16_t sw;
  asm volatile("fcos\n\tfnstsw %%ax" : "=t"(r), "=a"(sw) : "0"(x.v));
  if (sw & kFaultFlags) RaiseFault(sw);
  return (sw & detail::kOutOfRangeFlag) ? 0.0L : r;
}

inline Checked IntegerPart(Checked x) {
  return detail::Check(__builtin_truncl(detail::Pin(x.v)));
}

inline Checked FractionalPart(Checked x) { return x - IntegerPart(x); }

inline Checked DegreesToRadians(Checked x) { return x * Checked(DegreesToRadiansFactor); }

}  // namespace gk
