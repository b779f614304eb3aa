#pragma once
// Number text forms: reading a number from the text of a field, and writing
// a value in the general and the fixed layout. Exact: the same text gives the
// same Extended bit for bit, the same value the same text character for
// character. The only locale dependence is DecimalSeparator.

#include <cstdint>
#include <string>
#include <string_view>

#include "extended.hpp"
#include "powers.hpp"

namespace gk {

namespace detail {
extern char decimal_separator;
}  // namespace detail

// The one decimal separator of the process: the only decimal point that
// ParseNumber accepts and the formatters write. One byte; "." when nothing
// else is known. Set at start-up, before any converting thread starts, and
// read everywhere: this name can only read it.
inline constexpr const char& DecimalSeparator = detail::decimal_separator;

// Sets DecimalSeparator. Only while no converting threads run: the other
// threads would parse and write with whatever it is at each moment.
// @exception std::logic_error while a ConvertingThreads lives
void SetDecimalSeparator(char separator);

// Sets DecimalSeparator to the decimal point of the user's locale (LC_ALL,
// LC_NUMERIC and LANG from the environment, as setlocale(LC_NUMERIC, "")
// reads them); "." when that locale is unknown or its decimal point is not
// exactly one byte. The process's own locale is left alone.
void LoadDecimalSeparator();

// Held while threads convert (a batch's workers): DecimalSeparator cannot be
// set meanwhile.
class ConvertingThreads {
 public:
  ConvertingThreads();
  ~ConvertingThreads();
  ConvertingThreads(const ConvertingThreads&) = delete;
  ConvertingThreads& operator=(const ConvertingThreads&) = delete;
};

// Reads a number: blanks (only ' '), an optional sign, digits with at most one
// DecimalSeparator (at least one digit or the separator), an optional exponent
// ("E" or "e", optional sign, digits; reading stops at the digit that brings it
// to 500 or more), blanks, end. Every digit is accumulated as acc * 10 + digit
// in Extended, each step rounded; then scaled by ScaleByPowerOfTen.
//   "43,9023" (separator ',') -> the Extended nearest to 43.9023
//   "-,5" -> -0.5     "5," -> 5     "1E" -> 1     "-0" -> -0
// Never raises a floating-point fault and leaves the x87 control word and
// flags as it found them.
// @exception EConvertError "'<text>' is not a valid floating point value",
//   the text quoted whole, for a text of another shape or beyond the range.
Extended ParseNumber(std::string_view text);
Extended ParseNumber(std::string_view text, char separator);

// As ParseNumber with an explicit separator; false instead of the exception.
bool TryParseNumber(std::string_view text, char separator, Extended& value);

// As ParseNumber, but under the caller's control word and leaving behind the
// flags its arithmetic sets (inexact, underflow, and overflow when it fails).
// For a computation that reads the fault flags at its end and, if one is
// set, runs again checked: a failed parse is then reported as the same
// EConvertError, and no flag of a successful parse is a fault.
inline Extended ParseNumberUnguarded(std::string_view text);
inline Extended ParseNumberUnguarded(std::string_view text, char separator);

// The reading proper (out of line, so that none of its arithmetic moves
// across its callers' flag handling), and the failure of a text.
bool ReadNumberUnguarded(std::string_view text, char separator, Extended& value);
[[noreturn]] void ThrowNotANumber(std::string_view text);
// Its message: "'<text>' is not a valid floating point value".
std::string NotANumberMessage(std::string_view text);

// The reading of the common short form, inline: a sign or none, digits,
// and a separator with digits after it or none, at most 19 digits in all
// and nothing else. Its value is then the digits' integer, exact, over one
// power of ten: the steps of ReadNumberUnguarded for such a text. Every
// other text is read by ReadNumberUnguarded.
inline bool ReadNumberInline(std::string_view t, char separator, Extended& value) {
  const char* p = t.data();
  const char* const end = p + t.size();
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  const char* const digits = p;
  std::uint64_t whole = 0;
  while (p != end && static_cast<unsigned char>(*p - '0') < 10) whole = whole * 10 + (*p++ - '0');
  const char* const point = p;
  int fraction = 0;
  if (p != end && *p == separator && point != digits) {
    ++p;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10)
      whole = whole * 10 + (*p++ - '0'), ++fraction;
    if (fraction == 0) p = point;  // "5." and the like: read in full below
  }
  if (p != end || point == digits || (point - digits) + fraction > 19) [[unlikely]]
    return ReadNumberUnguarded(t, separator, value);
  if (fraction == 0) {
    // A whole number is its integer exactly: its bits written as integers,
    // without a trip through the x87 unit (FILD, then an 80-bit store).
    const int shift = whole ? __builtin_clzll(whole) : 0;
    StoreBits(
        value,
        static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (whole ? 16383 + 63 - shift : 0)),
        whole << shift);
    return true;
  }
  const Extended acc = static_cast<Extended>(whole) / P1[fraction];
  value = negative ? -acc : acc;
  return true;
}

inline Extended ParseNumberUnguarded(std::string_view text, char separator) {
  Extended value;
  if (!ReadNumberInline(text, separator, value)) [[unlikely]]
    ThrowNotANumber(text);
  return value;
}

inline Extended ParseNumberUnguarded(std::string_view text) {
  return ParseNumberUnguarded(text, DecimalSeparator);
}

// A whole number of plain ASCII digits (no sign, no blanks), as option values,
// column numbers and the numbers in sheet names are written: false when the
// text is empty, holds anything else, or its value is above max.
bool ReadWholeNumber(std::string_view text, long long max, long long& value);

// The intermediate decimal form of a value: 0.D times 10^N.
struct DecimalDigits {
  enum class Kind : std::uint8_t { Finite, Infinity, NaN };
  Kind kind = Kind::Finite;
  bool negative = false;    // set only when at least one digit remains
  std::int16_t N = 0;       // position of the decimal point
  std::uint8_t length = 0;  // digits in D, 0..18; 0 for zero
  char D[18] = {};          // no trailing zeros
};

// Precision as the digit generation takes it for "no limit on the decimals".
inline constexpr int kUnlimitedDecimals = 1 << 20;

// Digit generation for precision P (2..18) and k decimals: first 18 digits,
// then half away from zero at position min(N + k, P) of that digit string.
DecimalDigits GenerateDigits(Extended v, int P, int k);

// The formatters take the value by reference: its bits are read where the
// caller keeps it, not from a copy stored for the purpose just before.

// Longest text any formatter writes, with room to spare.
inline constexpr int kMaxNumberText = 64;

// The general form with 15 significant digits, into out; returns the end.
//   4 -> "4"   25/6 -> "4,16666666666667"   1.5e20 -> "1,5E20"
//   0.0001 -> "0,0001"   0.00001234 -> "1,234E-5"   -0 -> "0"
char* FormatGeneralTo(char* out, const Extended& v, char separator);

// The general form of the whole number w, |w| < 10^15: its digits.
char* FormatWholeTo(char* out, std::int64_t w);

// The fixed form: at most `precision` (clamped to 2..18) significant digits,
// exactly `decimals` (clamped to 0..18) after the separator; the general
// layout (exponent form) when the rounded value has more than `precision`
// digits before the point. Into out; returns the end (the bytes after it,
// within kMaxNumberText of out, may have been written as scratch).
//   (11, 3): 5728374.72395 -> "5728374,724"   9999999.9996 -> "10000000,000"
//   (10, 3): 12345678901.5 -> "1,23456789E10"
//   (7, 4):  -0.00004 -> "0,0000"   2.00005 -> "2,0001"
char* FormatFixedTo(char* out, const Extended& v, int precision, int decimals, char separator);

// The general form with DecimalSeparator, appended to out.
void AppendGeneral(std::string& out, const Extended& v);

// The same with DecimalSeparator, as a string.
std::string FormatGeneral(const Extended& v);
std::string FormatFixed(const Extended& v, int precision, int decimals);

}  // namespace gk
