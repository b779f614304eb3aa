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
// FISTTP truncates whatever the rounding mode, so the control word is never
// reloaded (the result equals rounding under control word 0x1F32); from
// 2^63 on every Extended is whole already, and infinities and NaNs pass.
inline Extended IntegerPart(Extended x) {
  if (!__builtin_isless(__builtin_fabsl(x), 0x1p63L)) return x;
  std::int64_t whole;
  asm("fisttpll %0" : "=m"(whole) : "t"(x) : "st");
  if (whole == 0) return __builtin_copysignl(0.0L, x);
  return static_cast<Extended>(whole);
}

// x truncated toward zero as an integer, by FISTTP as above; |x| < 2^63.
inline std::int64_t TruncateToInt64(Extended x) {
  std::int64_t whole;
  asm("fisttpll %0" : "=m"(whole) : "t"(x) : "st");
  return whole;
}

// x - IntegerPart(x), always exact: the sign of x, +0 for a whole x.
inline Extended FractionalPart(Extended x) { return x - IntegerPart(x); }

// x times the Extended nearest to pi/180, one rounding.
inline Extended DegreesToRadians(Extended x) { return x * DegreesToRadiansFactor; }

// Sine and cosine of one argument at once, by FSINCOS, which yields the bits
// of FSIN and FCOS (checked on this code's test machines); both 0 when
// |x| >= 2^63, and both 0 for an infinity or NaN, which only follow a fault
// that the caller finds in the flags.
inline void SineCosine(Extended x, Extended& sine, Extended& cosine) {
  if (!__builtin_isless(__builtin_fabsl(x), 0x1p63L)) {
    sine = cosine = 0.0L;
    return;
  }
  asm("fsincos" : "=t"(cosine), "=u"(sine) : "0"(x));
}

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

// The checked forms keep FSIN and FCOS apart, each with its own fault test.
inline void SineCosine(Checked x, Checked& sine, Checked& cosine) {
  sine = Sine(x);
  cosine = Cosine(x);
}

inline Checked IntegerPart(Checked x) { return detail::Check(IntegerPart(detail::Pin(x.v))); }

inline Checked FractionalPart(Checked x) { return x - IntegerPart(x); }

inline Checked DegreesToRadians(Checked x) { return x * Checked(DegreesToRadiansFactor); }

}  // namespace gk
