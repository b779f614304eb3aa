#include "fpu.hpp"

#include "errors.hpp"

namespace gk {

void InitNumericEnvironment() {
  // fninit empties the register stack, clears every flag and loads 0x037F.
  // Called out of line, where the ABI leaves the x87 stack empty.
  asm volatile("fninit");
  X87LoadControlWord(kControlWord);
}

void RaiseFault(std::uint16_t sw) {
  InitNumericEnvironment();
  if (sw & kInvalidFlag) throw EInvalidOp();
  if (sw & kZeroDivideFlag) throw EZeroDivide();
  throw EOverflow();
}

void X87RestoreFlags(std::uint16_t saved) {
  if ((saved & kAllFlags) == 0) {  // the common case, and far cheaper
    X87ClearFlags();
    return;
  }
  // The 28-byte protected-mode environment: control word, status word, ...
  struct {
    std::uint16_t control, pad0, status, pad1;
    std::uint32_t rest[5];
  } env;
  asm volatile("fnstenv %0" : "=m"(env));
  env.status = static_cast<std::uint16_t>((env.status & ~kAllFlags) | (saved & kAllFlags));
  // fnstenv masks all exceptions as a side effect; the stored image keeps the
  // caller's control word, which fldenv brings back.
  asm volatile("fldenv %0" : : "m"(env));
}

}  // namespace gk
