// Fuzz target: ParseNumber on any bytes.
// Input: byte 0 picks the decimal separator (even: ',', odd: '.') and, in
// its bit 1, whether inexact and underflow flags are set before the parse;
// the rest is the text.
// Properties: the parse returns or throws EConvertError, nothing else; it
// leaves the x87 control word and flags as it found them; a value it
// returns, written by FormatGeneral, reads back to a value that writes the
// same text; the inline reading of the batches gives what the reading out
// of line gives, value and bits.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "errors.hpp"
#include "fpu.hpp"
#include "numtext.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  gk::InitNumericEnvironment();
  gk::SetDecimalSeparator((data[0] & 1) ? '.' : ',');
  if (data[0] & 2) {
    volatile gk::Extended tiny = 1e-4940L, third = 1;
    volatile gk::Extended r = tiny / 3 + third / 3;  // underflow and inexact
    (void)r;
  }
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::uint16_t control = gk::X87ControlWord();
  const std::uint16_t flags = gk::X87StatusWord() & gk::kAllFlags;
  gk::Extended value = 0;
  bool parsed = false;
  try {
    value = gk::ParseNumber(text);
    parsed = true;
  } catch (const gk::EConvertError&) {
  }
  if (gk::X87ControlWord() != control || (gk::X87StatusWord() & gk::kAllFlags) != flags) abort();
  gk::Extended inline_value = 0, outline_value = 0;
  const char sep = gk::DecimalSeparator;
  const bool read_inline = gk::ReadNumberInline(text, sep, inline_value);
  if (read_inline != gk::ReadNumberUnguarded(text, sep, outline_value) ||
      (read_inline && !(gk::ToBits(inline_value) == gk::ToBits(outline_value))))
    abort();
  gk::X87ClearFlags();
  if (parsed) {
    const std::string once = gk::FormatGeneral(value);
    const std::string twice = gk::FormatGeneral(gk::ParseNumber(once));
    if (once != twice) abort();
  }
  return 0;
}
