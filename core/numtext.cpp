// Number text forms.
//
// The reading and the digit generation follow the classic x87 runtime of the
// records that users compare with: digits accumulated in Extended one at a
// time, scaled by at most three table powers of ten, and on output a first
// rounding to 18 significant digits followed by a half-away-from-zero rounding
// on that digit string. Departures, each on an input no record can hold:
//  - a value whose 18-digit integer rounds up to 10^18 after the division by
//    ten is written as 10^17 with N one larger (the 18-digit field would not
//    hold it);
//  - decimals are clamped to 0..18 (negative ones read as 0);
//  - unnormals and pseudo-infinities, which the x87 rejects as operands, are
//    written as NAN.

#include "numtext.hpp"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "errors.hpp"
#include "fpu.hpp"
#include "powers.hpp"

namespace gk {

namespace detail {
char decimal_separator = '.';
}  // namespace detail

namespace {
std::atomic<int> converting_threads{0};
}  // namespace

ConvertingThreads::ConvertingThreads() { converting_threads.fetch_add(1); }
ConvertingThreads::~ConvertingThreads() { converting_threads.fetch_sub(1); }

void SetDecimalSeparator(char separator) {
  if (converting_threads.load() != 0)
    throw std::logic_error("the decimal separator is set while threads convert");
  detail::decimal_separator = separator;
}

bool ReadWholeNumber(std::string_view text, long long max, long long& value) {
  if (text.empty()) return false;
  long long n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
    if (n > max) return false;
  }
  value = n;
  return true;
}

void LoadDecimalSeparator() {
  char sep = '.';
  if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
    const char* point = nl_langinfo_l(RADIXCHAR, loc);
    if (point && point[0] != '\0' && point[1] == '\0') sep = point[0];
    freelocale(loc);
  }
  SetDecimalSeparator(sep);
}

namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The reading proper. Kept out of line so that none of its arithmetic can be
// moved across the flag handling of its callers.
[[gnu::noinline]] bool ReadNumberUnguarded(std::string_view t, char sep, Extended& out) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  while (i < n && t[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  // acc := acc * 10 + digit, each step rounded. While the digits so far
  // fit in 64 bits every such step is exact, so they are gathered in an
  // integer first and go over to Extended at the first that does not fit.
  std::uint64_t whole = 0;
  bool exact = true;
  Extended acc = 0.0L;
  auto push = [&](int digit) {
    if (exact) {
      if (whole <= (UINT64_MAX - static_cast<unsigned>(digit)) / 10) {
        whole = whole * 10 + static_cast<unsigned>(digit);
        return;
      }
      acc = static_cast<Extended>(whole);
      exact = false;
    }
    acc = acc * 10.0L;
    acc = acc + static_cast<Extended>(digit);
  };
  // Any 19 digits fit in 64 bits: the first 19 go in without the test.
  int unchecked = 19;
  bool any = false;
  while (i < n && IsDigit(t[i])) {
    if (unchecked > 0) {
      whole = whole * 10 + static_cast<unsigned>(t[i] - '0');
      --unchecked;
    } else {
      push(t[i] - '0');
    }
    ++i;
    any = true;
  }
  long long fraction_digits = 0;
  if (i < n && t[i] == sep) {
    ++i;
    any = true;
    while (i < n && IsDigit(t[i])) {
      if (unchecked > 0) {
        whole = whole * 10 + static_cast<unsigned>(t[i] - '0');
        --unchecked;
      } else {
        push(t[i] - '0');
      }
      ++fraction_digits;
      ++i;
    }
  }
  if (!any) return false;
  int exponent = 0;
  if (i < n && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) {
      exponent_negative = t[i] == '-';
      ++i;
    }
    // Reading stops right after the digit that brings the value to 500 or
    // more, so the largest exponent read is 4999.
    while (i < n && IsDigit(t[i]) && exponent < 500) {
      exponent = exponent * 10 + (t[i] - '0');
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
  }
  while (i < n && t[i] == ' ') ++i;
  if (i != n) return false;
  if (exact) acc = static_cast<Extended>(whole);
  // Overflow: the accumulation or a scaling step reached infinity (with every
  // exception masked nothing else can overflow here, and nothing is invalid).
  if (std::isinf(acc)) return false;
  long long scale = exponent - fraction_digits;
  if (scale < -5120) scale = -5120;
  acc = ScaleByPowerOfTen(acc, static_cast<int>(scale));
  if (std::isinf(acc)) return false;
  out = negative ? -acc : acc;
  return true;
}

bool TryParseNumber(std::string_view text, char separator, Extended& value) {
  const std::uint16_t status = X87StatusWord();
  const std::uint16_t control = X87ControlWord();
  if (control != kControlWord) X87LoadControlWord(kControlWord);
  const bool ok = ReadNumberUnguarded(text, separator, value);
  if ((X87StatusWord() ^ status) & kAllFlags) X87RestoreFlags(status);
  if (control != kControlWord) X87LoadControlWord(control);
  return ok;
}

std::string NotANumberMessage(std::string_view text) {
  std::string message;
  message.reserve(text.size() + 40);
  message += '\'';
  message += text;
  message += "' is not a valid floating point value";
  return message;
}

void ThrowNotANumber(std::string_view text) { throw EConvertError(NotANumberMessage(text)); }

Extended ParseNumber(std::string_view text) { return ParseNumber(text, DecimalSeparator); }

Extended ParseNumber(std::string_view text, char separator) {
  Extended value;
  if (!TryParseNumber(text, separator, value)) ThrowNotANumber(text);
  return value;
}

namespace {

// "00" "01" ... "99".
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

constexpr std::uint64_t kTen18 = 1000000000000000000ULL;

// x rounded to an integer under the current rounding mode; |x| < 2^63.
inline std::int64_t RoundToInt64(Extended x) {
  std::int64_t r;
  asm("fistpll %0" : "=m"(r) : "t"(x) : "st");
  return r;
}

// v < 10^9 as exactly nine digits, leading zeros included.
void WriteDigits9(char* out, std::uint32_t v) {
  out[0] = static_cast<char>('0' + v / 100000000);
  v %= 100000000;
  const std::uint32_t high = v / 10000, low = v % 10000;
  std::memcpy(out + 1, &kDigitPairs[2 * (high / 100)], 2);
  std::memcpy(out + 3, &kDigitPairs[2 * (high % 100)], 2);
  std::memcpy(out + 5, &kDigitPairs[2 * (low / 100)], 2);
  std::memcpy(out + 7, &kDigitPairs[2 * (low % 100)], 2);
}

// The first 18 digits of a normal |v| as an integer in [10^17, 10^18), and
// the number N of digits before the point: the scaling by the estimated N,
// and where that estimate was one short, the rounding of step 5 and the
// division by ten.
struct EighteenDigits {
  std::uint64_t u;
  int N;
};
inline EighteenDigits FirstEighteenDigits(Extended magnitude, int field) {
  const int e = field - 16383;
  // 19728 / 65536 stands for log10 2; >> floors, for |e| <= 16383.
  int N = ((e * 19728) >> 16) + 1;
  const Extended scaled = ScaleByPowerOfTen(magnitude, 18 - N);
  std::uint64_t u;
  // The common case in one step: FISTP rounds to nearest even as rint does,
  // and below 10^18 the rounded s is already the integer of step 5.
  if (scaled < 1e18L && (u = static_cast<std::uint64_t>(RoundToInt64(scaled))) < kTen18)
    return {u, N};
  Extended s = __builtin_rintl(scaled);
  if (s >= 1e18L) {
    s = s / 10.0L;
    ++N;
  }
  s = __builtin_rintl(s);
  u = static_cast<std::uint64_t>(RoundToInt64(s));  // whole, <= 10^18: exact, no FLDCW
  if (u >= kTen18) {
    u = kTen18 / 10;
    ++N;
  }
  return {u, N};
}

}  // namespace

DecimalDigits GenerateDigits(Extended v, int P, int k) {
  DecimalDigits dd;
  const Bits bits = ToBits(v);
  const int field = bits.word & 0x7FFF;
  const bool sign = (bits.word & 0x8000) != 0;
  if (field == 0x7FFF) {
    if (bits.significand == 0x8000000000000000ULL) {
      dd.kind = DecimalDigits::Kind::Infinity;
      dd.negative = sign;
    } else {
      dd.kind = DecimalDigits::Kind::NaN;
    }
    return dd;
  }
  if (field == 0) return dd;            // zero and subnormals: written as zero
  if ((bits.significand >> 63) == 0) {  // unnormal
    dd.kind = DecimalDigits::Kind::NaN;
    return dd;
  }
  const EighteenDigits first = FirstEighteenDigits(__builtin_fabsl(v), field);
  const std::uint64_t u = first.u;
  int N = first.N;
  char digits[18];
  WriteDigits9(digits, static_cast<std::uint32_t>(u / 1000000000));
  WriteDigits9(digits + 9, static_cast<std::uint32_t>(u % 1000000000));
  int r = N + k;
  if (r < 0) return dd;
  r = std::min(r, P);
  int length = 18;
  if (r < 18) {
    length = r;
    if (digits[r] >= '5') {
      while (length > 0 && digits[length - 1] == '9') --length;
      if (length == 0) {
        digits[0] = '1';
        length = 1;
        ++N;
      } else {
        ++digits[length - 1];
      }
    }
  }
  while (length > 0 && digits[length - 1] == '0') --length;
  if (length == 0) return dd;
  dd.negative = sign;
  dd.N = static_cast<std::int16_t>(N);
  dd.length = static_cast<std::uint8_t>(length);
  std::memcpy(dd.D, digits, length);
  return dd;
}

namespace {

// The decimal digits of value written two at a time so that they end at
// end; returns where they begin.
char* DigitsBefore(char* end, std::uint64_t value) {
  char* p = end;
  while (value >= 100) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * (value % 100)], 2);
    value /= 100;
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * value], 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return p;
}

char* PutInteger(char* out, std::uint64_t value) {
  if (value < 10) {  // degrees, minutes and zones mostly take one pair at most
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  if (value < 100) {
    std::memcpy(out, &kDigitPairs[2 * value], 2);
    return out + 2;
  }
  char tmp[20];
  const char* const p = DigitsBefore(tmp + sizeof tmp, value);
  const std::size_t n = static_cast<std::size_t>(tmp + sizeof tmp - p);
  std::memcpy(out, p, n);
  return out + n;
}

char* GeneralLayout(char* out, const DecimalDigits& dd, int P, char sep) {
  if (dd.kind == DecimalDigits::Kind::Infinity) {
    if (dd.negative) *out++ = '-';
    return std::copy_n("INF", 3, out);
  }
  if (dd.kind == DecimalDigits::Kind::NaN) return std::copy_n("NAN", 3, out);
  if (dd.negative) *out++ = '-';
  const int N = dd.N, length = dd.length;
  if (N > P || N < -3) {
    *out++ = dd.D[0];
    if (length > 1) {
      *out++ = sep;
      out = std::copy(dd.D + 1, dd.D + length, out);
    }
    *out++ = 'E';
    const int x = N - 1;
    if (x < 0) *out++ = '-';
    return PutInteger(out, static_cast<std::uint64_t>(x < 0 ? -x : x));
  }
  if (N <= 0) {
    *out++ = '0';
    if (length > 0) {
      *out++ = sep;
      out = std::fill_n(out, -N, '0');
      out = std::copy(dd.D, dd.D + length, out);
    }
    return out;
  }
  for (int i = 0; i < N; ++i) *out++ = i < length ? dd.D[i] : '0';
  if (length > N) {
    *out++ = sep;
    out = std::copy(dd.D + N, dd.D + length, out);
  }
  return out;
}

char* FixedLayout(char* out, const DecimalDigits& dd, int d, char sep) {
  if (dd.negative) *out++ = '-';
  const int N = dd.N, length = dd.length;
  int next = 0;  // first digit of D not yet written
  if (N <= 0) {
    *out++ = '0';
  } else {
    for (int i = 0; i < N; ++i) *out++ = i < length ? dd.D[i] : '0';
    next = N;
  }
  if (d != 0) {
    *out++ = sep;
    int written = 0;
    if (N < 0) {
      const int zeros = std::min(-N, d);
      out = std::fill_n(out, zeros, '0');
      written = zeros;
    }
    for (; written < d; ++written) *out++ = next < length ? dd.D[next++] : '0';
  }
  return out;
}

}  // namespace

char* FormatGeneralTo(char* out, const Extended& v, char separator) {
  // A whole number below 10^15 (degrees, minutes, zone numbers) is its own
  // decimal: scaling it by an exact power of ten to 18 digits is exact and
  // 15 digits need no rounding, so the general form is the integer itself.
  // It is read from the bits, without a trip through the x87 unit: a zero,
  // or a normal value below 2^50 with no bit below its binary point (an
  // unnormal or a pseudo-infinity goes the general way).
  const Bits bits = ToBits(v);
  const int field = bits.word & 0x7FFF;
  const bool negative = (bits.word & 0x8000) != 0;
  if (field == 0 && bits.significand == 0) return FormatWholeTo(out, 0);
  const int e = field - 16383;
  if ((bits.significand >> 63) != 0 && e >= 0 && e < 50 && (bits.significand << (e + 1)) == 0) {
    const std::uint64_t magnitude = bits.significand >> (63 - e);
    if (magnitude < 1000000000000000ULL) {
      const auto whole = static_cast<std::int64_t>(magnitude);
      return FormatWholeTo(out, negative ? -whole : whole);
    }
  }
  return GeneralLayout(out, GenerateDigits(v, 15, kUnlimitedDecimals), 15, separator);
}

char* FormatWholeTo(char* out, std::int64_t w) {
  if (w < 0) *out++ = '-';
  return PutInteger(out, static_cast<std::uint64_t>(w < 0 ? -w : w));
}

namespace {

constexpr std::array<std::uint64_t, 19> kPowersOfTen = [] {
  std::array<std::uint64_t, 19> p{};
  p[0] = 1;
  for (int i = 1; i < 19; ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// u rounded to its first 18 - k digits, half away from zero, by the digit
// after them alone: as GenerateDigits rounds its digit string. Constant
// divisors, so that each is a multiplication.
std::uint64_t RoundDigits(std::uint64_t u, int k) {
  switch (k) {
#define GK_ROUND_CASE(n) \
  case n:                \
    return (u + 5 * kPowersOfTen[n - 1]) / kPowersOfTen[n];
    GK_ROUND_CASE(1) GK_ROUND_CASE(2) GK_ROUND_CASE(3) GK_ROUND_CASE(4) GK_ROUND_CASE(5)
    GK_ROUND_CASE(6) GK_ROUND_CASE(7) GK_ROUND_CASE(8) GK_ROUND_CASE(9) GK_ROUND_CASE(10)
    GK_ROUND_CASE(11) GK_ROUND_CASE(12) GK_ROUND_CASE(13) GK_ROUND_CASE(14) GK_ROUND_CASE(15)
    GK_ROUND_CASE(16) GK_ROUND_CASE(17)
#undef GK_ROUND_CASE
  }
  return u;
}

// The eight decimal digits of v < 10^8, leading zeros included, as the
// bytes of one word, the first digit in its lowest byte: each lane split
// by a multiplication (lanes of 32 bits into hundreds, of 16 into tens),
// with no division and no trip through memory.
inline std::uint64_t EightDigits(std::uint64_t v) {
  std::uint64_t x = (v / 10000) | ((v % 10000) << 32);
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
  x = ((x - hundreds * 100) << 16) | hundreds;
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;
  x = ((x - tens * 10) << 8) | tens;
  return x + 0x3030303030303030ULL;
}

template <class Word>
inline void StoreWord(char* out, Word w) {
  std::memcpy(out, &w, sizeof w);
}

// The last `length` digits of the word's digits, then the separator and the
// last d of them (d < length), written whole words at a time: the bytes
// past the end returned are scratch, within kMaxNumberText of out. Nothing
// is read back from memory, where small stores would not forward.
template <class Word>
inline char* LayOutDigits(char* out, Word digits, int length, int d, char sep) {
  constexpr int kBytes = sizeof(Word);
  StoreWord(out, static_cast<Word>(digits >> (8 * (kBytes - length))));
  if (d == 0) return out + length;
  out += length - d;
  *out++ = sep;
  StoreWord(out, static_cast<Word>(digits >> (8 * (kBytes - d))));
  return out + d;
}

// v as the x87 unit loads it from where the caller keeps it, rather than
// rebuilt on the stack from the integer words that its bits were read into
// (an 80-bit load from two 64-bit stores does not forward).
inline Extended LoadExtended(const Extended& v) {
  Extended x;
  asm("fldt %1" : "=t"(x) : "m"(v));
  return x;
}

// The fixed form of the common case, a normal v of at least one integer
// digit whose N + d digits are within the precision and below 18: the
// digits of GenerateDigits rounded in one integer step and written a word
// at a time. nullptr for every other case, which the general path takes.
char* FixedInOneStep(char* out, const Extended& v, int P, int d, char sep) {
  const Bits bits = ToBits(v);
  const int field = bits.word & 0x7FFF;
  if (field == 0 || field == 0x7FFF || (bits.significand >> 63) == 0) return nullptr;
  // The estimate of N is at most one short: a quick test before the digits.
  if ((((field - 16383) * 19728) >> 16) + 1 + d > P) return nullptr;
  const auto [u, N] = FirstEighteenDigits(__builtin_fabsl(LoadExtended(v)), field);
  const int r = N + d;
  if (N < 1 || r > P || r >= 18) return nullptr;
  const std::uint64_t q = RoundDigits(u, 18 - r);
  // All nines carried into one more integer digit: past the precision when
  // there are no decimals, which the general layout writes.
  const bool carried = q == kPowersOfTen[r];
  if (carried && N + 1 > P) return nullptr;
  const int length = r + carried;  // q has r digits, or r + 1 carried
  if ((bits.word & 0x8000) != 0) *out++ = '-';
  if (length <= 8) return LayOutDigits(out, EightDigits(q), length, d, sep);
  if (length <= 16) {
    const unsigned __int128 digits =
        EightDigits(q / 100000000) |
        (static_cast<unsigned __int128>(EightDigits(q % 100000000)) << 64);
    return LayOutDigits(out, digits, length, d, sep);
  }
  char digits[20];
  const char* const p = DigitsBefore(digits + sizeof digits, q);
  const std::size_t whole = static_cast<std::size_t>(length - d);
  std::memcpy(out, p, whole);
  out += whole;
  if (d == 0) return out;
  *out++ = sep;
  std::memcpy(out, p + whole, static_cast<std::size_t>(d));
  return out + d;
}

}  // namespace

char* FormatFixedTo(char* out, const Extended& v, int precision, int decimals, char separator) {
  const int P = std::clamp(precision, 2, 18);
  const int d = std::clamp(decimals, 0, 18);
  if (char* end = FixedInOneStep(out, v, P, d, separator)) return end;
  const DecimalDigits dd = GenerateDigits(v, P, d);
  if (dd.kind != DecimalDigits::Kind::Finite || dd.N > P)
    return GeneralLayout(out, dd, P, separator);
  return FixedLayout(out, dd, d, separator);
}

void AppendGeneral(std::string& out, const Extended& v) {
  char buf[kMaxNumberText];
  out.append(buf, static_cast<std::size_t>(FormatGeneralTo(buf, v, DecimalSeparator) - buf));
}

std::string FormatGeneral(const Extended& v) {
  char buf[kMaxNumberText];
  return std::string(buf, FormatGeneralTo(buf, v, DecimalSeparator));
}

std::string FormatFixed(const Extended& v, int precision, int decimals) {
  char buf[kMaxNumberText];
  return std::string(buf, FormatFixedTo(buf, v, precision, decimals, DecimalSeparator));
}

}  // namespace gk
