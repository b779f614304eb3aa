#pragma once
// The numeric environment and the detection of floating-point faults.
//
// The program's environment is x87 precision 64, rounding to nearest, with an
// invalid operation, a division by zero and an overflow each stopping the
// computation. Linux's default x87 control word 0x037F already gives precision
// 64 and rounding to nearest; the exceptions stay masked in hardware and a
// fault is found by reading the x87 status flags instead of by a trap. The
// flags are sticky, so a computation can run unchecked and be asked at its end
// whether any operation faulted; Checked (below) finds the first one.

#include <cstdint>

#include "extended.hpp"

namespace gk {

// x87 status word bits of the three faults; IE also marks a stack fault.
inline constexpr std::uint16_t kInvalidFlag = 0x0001;
inline constexpr std::uint16_t kZeroDivideFlag = 0x0004;
inline constexpr std::uint16_t kOverflowFlag = 0x0008;
inline constexpr std::uint16_t kFaultFlags = kInvalidFlag | kZeroDivideFlag | kOverflowFlag;
// All six exception flags (IE, DE, ZE, OE, UE, PE).
inline constexpr std::uint16_t kAllFlags = 0x003F;

// The x87 control word of the environment: precision 64, rounding to nearest,
// every exception masked (faults are read from the flags).
inline constexpr std::uint16_t kControlWord = 0x037F;

inline std::uint16_t X87StatusWord() {
  std::uint16_t sw;
  asm volatile("fnstsw %0" : "=a"(sw));
  return sw;
}

inline std::uint16_t X87ControlWord() {
  std::uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

inline void X87LoadControlWord(std::uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }

inline void X87ClearFlags() { asm volatile("fnclex"); }

// True when an invalid operation, a division by zero or an overflow happened
// since the flags were last cleared.
inline bool FaultPending() { return (X87StatusWord() & kFaultFlags) != 0; }

// Puts the start-up environment in force: no pending fault, flags cleared,
// register stack empty, control word kControlWord.
void InitNumericEnvironment();

// Resets the environment and throws the error of the fault flagged in the
// status word sw (invalid operation before division by zero before overflow;
// one operation raises at most one of them).
[[noreturn]] void RaiseFault(std::uint16_t sw);

// Restores the exception flags to `saved` (a status word read before); the
// control word and the rest of the environment stay.
void X87RestoreFlags(std::uint16_t saved);

// ---------------------------------------------------------------------------
// Checked: an Extended whose every operation stops at its own fault.
//
// Each operation pins its operands and its result with volatile asm, so the
// compiler cannot move the operation across the flag test of the one before
// it: the first faulting operation in written order is the one reported.
// Arithmetic is the same x87 operation as on a plain Extended, so a checked
// run computes bit for bit what an unchecked run computes.
struct Checked {
  Extended v;
  Checked() = default;
  constexpr Checked(Extended x) : v(x) {}
};

namespace detail {
inline Extended Pin(Extended x) {
  asm volatile("" : "+t"(x));
  return x;
}
inline Extended Check(Extended r) {
  std::uint16_t sw;
  asm volatile("fnstsw %0" : "=a"(sw), "+t"(r));
  if (sw & kFaultFlags) [[unlikely]]
    RaiseFault(sw);
  return r;
}
}  // namespace detail

inline Checked operator+(Checked a, Checked b) {
  return detail::Check(detail::Pin(a.v) + detail::Pin(b.v));
}
inline Checked operator-(Checked a, Checked b) {
  return detail::Check(detail::Pin(a.v) - detail::Pin(b.v));
}
inline Checked operator*(Checked a, Checked b) {
  return detail::Check(detail::Pin(a.v) * detail::Pin(b.v));
}
inline Checked operator/(Checked a, Checked b) {
  return detail::Check(detail::Pin(a.v) / detail::Pin(b.v));
}

// The plain value of an Extended or a Checked.
inline Extended Value(Extended x) { return x; }
inline Extended Value(Checked x) { return x.v; }

}  // namespace gk
