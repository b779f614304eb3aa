// Number text forms: parse results by bit pattern, formatted texts by
// character, and the environment around them.

#include <gtest/gtest.h>

#include <locale.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "elementary.hpp"
#include "errors.hpp"
#include "fpenv.hpp"
#include "numtext.hpp"
#include "powers.hpp"

namespace gk {
namespace {

struct ParseCase {
  const char* name;  // becomes the test name
  const char* text;
  char sep;
  Bits want;
  bool fails;
};

// The case by its name in test output, not as bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Expected bits from glibc's strtold where the value is the nearest Extended.
const ParseCase kParseCases[] = {
    // name            text            sep  want                              fails
    {"Comma",          "43,9023",      ',', {0x4004, 0xAF9BF487FCB923A3}, false},
    {"CommaX",         "5728374,726",  ',', {0x4015, 0xAED0ED73B645A1CB}, false},
    {"LeadingZero",    "02",           ',', {0x4000, 0x8000000000000000}, false},
    {"DotUnderDot",    "43.9023",      '.', {0x4004, 0xAF9BF487FCB923A3}, false},
    {"DotUnderComma",  "43.9023",      ',', {}, true},
    {"CommaUnderDot",  "43,9023",      '.', {}, true},
    {"LeadingBlank",   " 51",          ',', {0x4004, 0xCC00000000000000}, false},
    {"TrailingBlank",  "51 ",          ',', {0x4004, 0xCC00000000000000}, false},
    {"BlankInside",    "5 1",          ',', {}, true},
    {"Grouping",       "1 000",        ',', {}, true},
    {"TwoSeparators",  "1,2,3",        ',', {}, true},
    {"BlankAfterSign", "- 5",          ',', {}, true},
    {"LeadingTab",     "\t5",          ',', {}, true},
    {"NoBreakSpace",   "\xC2\xA0" "5", ',', {}, true},
    {"Empty",          "",             ',', {}, true},
    {"Blank",          " ",            ',', {}, true},
    {"SignAlone",      "-",            ',', {}, true},
    {"Letters",        "abc",          ',', {}, true},
    {"Plus",           "+5",           ',', {0x4001, 0xA000000000000000}, false},
    {"SeparatorAlone", ",",            ',', {0x0000, 0}, false},
    {"MinusHalf",      "-,5",          ',', {0xBFFE, 0x8000000000000000}, false},
    {"TrailingSep",    "5,",           ',', {0x4001, 0xA000000000000000}, false},
    {"BareExponent",   "1E",           ',', {0x3FFF, 0x8000000000000000}, false},
    {"SignedExponent", "1E+2",         ',', {0x4005, 0xC800000000000000}, false},
    {"FractionExp",    "1,5e2",        ',', {0x4006, 0x9600000000000000}, false},
    {"NegativeExp",    "1e-3",         ',', {0x3FF5, 0x83126E978D4FDF3B}, false},
    {"ExponentOnly",   "E5",           ',', {}, true},
    {"SepExponent",    ",E5",          ',', {0x0000, 0}, false},
    {"MinusZero",      "-0",           ',', {0x8000, 0}, false},
    {"Max4932",        "1E4932",       ',', {0x7FFE, 0xD72CB2A95C7EF6CD}, false},
    // Overflow makes the text invalid, never a fault.
    {"Overflow",       "1E4933",       ',', {}, true},
    // The exponent reading stops at 500: the last "0" is left over.
    {"ExponentDigits", "1E5000",       ',', {}, true},
    {"ExpLeadZeros",   "1E0004932",    ',', {0x7FFE, 0xD72CB2A95C7EF6CD}, false},
    // Below the smallest subnormal: zero, no error.
    {"Underflow",      "1E-4999",      ',', {0x0000, 0}, false},
    // 19 digits, the most of the inline reading; 20, read out of line.
    {"Digits19",       "1234567890123456789", ',', {0x403B, 0x891087A3EF4C08A8}, false},
    // Whole numbers: the integer's own bits, the top one the significand's.
    {"Zero",           "0",            ',', {0x0000, 0}, false},
    {"One",            "0001",         ',', {0x3FFF, 0x8000000000000000}, false},
    {"Above2To63",     "9999999999999999999", ',', {0x403E, 0x8AC7230489E7FFFF}, false},
    {"NegativeWhole",  "-357",         ',', {0xC007, 0xB280000000000000}, false},
    {"Fraction19",     "-123456789,0123456789", ',', {0xC019, 0xEB79A2A06522C3E4}, false},
    {"Digits20",       "0,0000000000000000001", ',', {0x3FBF, 0xEC1E4A7DB69561A5}, false},
};

class ParseNumberTest : public NumericTest, public testing::WithParamInterface<ParseCase> {};

TEST_P(ParseNumberTest, MatchesTable) {
  const ParseCase& c = GetParam();
  SetDecimalSeparator(c.sep);
  if (c.fails) {
    EXPECT_THROW_MSG(ParseNumber(c.text), EConvertError,
                     ("'" + std::string(c.text) + "' is not a valid floating point value").c_str());
  } else {
    EXPECT_EQ(ToBits(ParseNumber(c.text)), c.want);
  }
  // The inline reading of the batches, on every shape.
  Extended value;
  EXPECT_EQ(ReadNumberInline(c.text, c.sep, value), !c.fails);
  if (!c.fails) {
    EXPECT_EQ(ToBits(value), c.want);
  }
  X87ClearFlags();  // unguarded: an overflow leaves its flag
}

INSTANTIATE_TEST_SUITE_P(Table, ParseNumberTest, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

using NumberTextTest = NumericTest;

TEST_F(NumberTextTest, ParseScalesInTableSteps) {
  // 10^500 is 10^20 * 10^480, two roundings; 10^-4000 is three divisions.
  EXPECT_EQ(ToBits(ParseNumber("1E500")), ToBits(P1[20] * P2[15]));
  const Extended x = 1.0L / P1[0];
  EXPECT_EQ(ToBits(ParseNumber("1E-4000")), ToBits(((x / P1[0]) / P2[13]) / P3[7]));
  // Every digit is accumulated, rounded, past the 19 that fit: 2^64 + 1.
  Extended acc = 0;
  for (char d : std::string("18446744073709551617")) acc = acc * 10 + (d - '0');
  EXPECT_EQ(ToBits(ParseNumber("18446744073709551617")), ToBits(acc));
}

TEST_F(NumberTextTest, ParseLeavesControlWordAndFlagsAsFound) {
  // Flags set by the caller survive, and the parse adds none of its own.
  volatile Extended big = 1e4000L;
  volatile Extended product = big * big;  // overflow: OE and PE
  (void)product;
  const std::uint16_t before = X87StatusWord() & kAllFlags;
  ASSERT_NE(before & kOverflowFlag, 0);
  EXPECT_THROW(ParseNumber("1E4933"), EConvertError);
  EXPECT_EQ(X87StatusWord() & kAllFlags, before);
  const Bits tenth = ToBits(strtold("0.1", nullptr));
  X87ClearFlags();
  const Bits parsed = ToBits(ParseNumber("0,1"));  // inexact, yet no PE left behind
  EXPECT_THROW(ParseNumber("1E99999"), EConvertError);
  EXPECT_EQ(X87StatusWord() & kAllFlags, 0);
  EXPECT_EQ(parsed, tenth);
  // A caller's rounding mode does not reach the parse.
  X87LoadControlWord(0x0F7F);  // rounding toward zero
  EXPECT_EQ(ToBits(ParseNumber("43,9023")), (Bits{0x4004, 0xAF9BF487FCB923A3}));
  EXPECT_EQ(X87ControlWord(), 0x0F7F);
  X87LoadControlWord(kControlWord);
}

TEST_F(NumberTextTest, PowerTablesAreTheNearestValues) {
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(ToBits(P1[i]), ToBits(strtold(("1e" + std::to_string(i)).c_str(), nullptr))) << i;
  for (int j = 1; j < 16; ++j)
    EXPECT_EQ(ToBits(P2[j]), ToBits(strtold(("1e" + std::to_string(32 * j)).c_str(), nullptr)))
        << j;
  for (int l = 1; l < 10; ++l)
    EXPECT_EQ(ToBits(P3[l]), ToBits(strtold(("1e" + std::to_string(512 * l)).c_str(), nullptr)))
        << l;
  EXPECT_EQ(ToBits(P1[28]), (Bits{0x405C, 0x813F3978F8940984}));
  EXPECT_EQ(ToBits(P3[1]), (Bits{0x46A3, 0xE319A0AEA60E91C7}));
  EXPECT_EQ(ToBits(P3[9]), (Bits{0x7BCA, 0xAE3511626ED559F0}));
}

TEST_F(NumberTextTest, StoredConstantsHaveTheirBits) {
  EXPECT_EQ(ToBits(RhoSeconds), (Bits{0x4010, 0xC96E333396365396}));
  EXPECT_EQ(ToBits(DegreesToRadiansFactor), (Bits{0x3FF9, 0x8EFA351294E9C8AE}));
  EXPECT_EQ(ToBits(MeridianArcFactor), ToBits(strtold("6367558.4969", nullptr)));
}

struct FormatCase {
  Extended value;
  int precision, decimals;  // precision 0: FormatGeneral
  const char* want;
};

void ExpectFormats(const FormatCase* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const FormatCase& c = cases[i];
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.precision == 0 ? FormatGeneral(c.value)
                               : FormatFixed(c.value, c.precision, c.decimals),
              c.want);
  }
}

TEST_F(NumberTextTest, FormatGeneral) {
  volatile Extended three = 3, six = 6;
  const FormatCase cases[] = {
      {4, 0, 0, "4"},
      {(21 + three) / six, 0, 0, "4"},
      {(22 + three) / six, 0, 0, "4,16666666666667"},
      {(24 + three) / six, 0, 0, "4,5"},
      {1 / three, 0, 0, "0,333333333333333"},
      {2 / three, 0, 0, "0,666666666666667"},
      {-2.5L, 0, 0, "-2,5"},
      {IntegerPart(51.6455L), 0, 0, "51"},
      {IntegerPart(-51.6455L), 0, 0, "-51"},
      {IntegerPart(-0.5L), 0, 0, "0"},  // negative zero
      {0, 0, 0, "0"},
      {999999999999999.0L, 0, 0, "999999999999999"},
      {999999999999999.5L, 0, 0, "1E15"},
      {1e15L, 0, 0, "1E15"},
      {123456789012345.678L, 0, 0, "123456789012346"},
      {1.5e20L, 0, 0, "1,5E20"},
      {0.0001L, 0, 0, "0,0001"},
      {0.0001234L, 0, 0, "0,0001234"},
      {0.00001234L, 0, 0, "1,234E-5"},
      {-0.00001L, 0, 0, "-1E-5"},
      {FromBits(0x0001, 0x8000000000000000), 0, 0, "3,36210314311209E-4932"},
      {FromBits(0x0000, 0x0000000000000001), 0, 0, "0"},  // subnormal
      {FromBits(0x7FFF, 0x8000000000000000), 0, 0, "INF"},
      {FromBits(0xFFFF, 0x8000000000000000), 0, 0, "-INF"},
      {FromBits(0xFFFF, 0xC000000000000000), 0, 0, "NAN"},
  };
  ExpectFormats(cases, std::size(cases));
}

TEST_F(NumberTextTest, FormatFixed) {
  const FormatCase cases[] = {
      {5728374.72395L, 11, 3, "5728374,724"},
      {4710198.2065L, 11, 3, "4710198,207"},
      {9999999.9996L, 11, 3, "10000000,000"},
      {0, 11, 3, "0,000"},
      {500000, 10, 3, "500000,000"},
      {-1234.5678L, 10, 3, "-1234,568"},
      {12345678.9L, 10, 3, "12345678,900"},  // ten digits leave two real decimals
      {99999999.9996L, 10, 3, "100000000,000"},
      {12345678901.5L, 10, 3, "1,23456789E10"},
      {9999999999.9996L, 10, 3, "1E10"},
      {0.5L, 7, 4, "0,5000"},
      {59.99996L, 7, 4, "60,0000"},
      {0.99996L, 7, 4, "1,0000"},
      {1234.56785L, 7, 4, "1234,5680"},
      {12345678, 7, 4, "1,234568E7"},
      {0.00005L, 7, 4, "0,0001"},
      {0.00004L, 7, 4, "0,0000"},
      {-0.00004L, 7, 4, "0,0000"},  // no minus sign once no digit remains
      {-0.00006L, 7, 4, "-0,0001"},
      // The Extended of 2.00005 is 2.00004999999999999991..., but its
      // 18-digit form shows the tie, which then rounds up.
      {2.00005L, 7, 4, "2,0001"},
      {13.13605L, 7, 4, "13,1361"},
      // Precision and decimals are clamped.
      {1.0L / 3, 1, 3, "0,330"},  // precision 1 is 2
      {1.0L / 3, 40, 25, "0,333333333333333333"},
      {FromBits(0x7FFF, 0x8000000000000000), 11, 3, "INF"},
  };
  ExpectFormats(cases, std::size(cases));
}

// The fixed form lays out the digit string of GenerateDigits: D padded with
// zeros to N integer digits and exactly d decimals, whatever the path that
// writes it. Values from every magnitude that X, Y, seconds and degrees
// take, on and next to the rounding ties of each decimal count.
TEST_F(NumberTextTest, FixedFormIsTheLayoutOfItsDigits) {
  std::srand(7);
  std::vector<Extended> values;
  for (int i = 0; i < 40000; ++i) {
    const Extended unit = static_cast<Extended>(std::rand()) / RAND_MAX;
    const int magnitude = i % 20 - 3;
    Extended v = unit * ScaleByPowerOfTen(1.0L, magnitude);
    if (i % 3 == 0) {  // a tie at some decimal, or the nines before it
      const Extended step = ScaleByPowerOfTen(1.0L, -(i % 9));
      v = (__builtin_floorl(v / step) + (i % 2 ? 0.5L : 0.99999L)) * step;
    }
    values.push_back(i % 5 == 0 ? -v : v);
  }
  for (const Extended v : values) {
    for (int P = 2; P <= 18; ++P) {
      for (int d = 0; d <= 18; d += (d < 9 ? 1 : 3)) {
        const DecimalDigits dd = GenerateDigits(v, P, d);
        if (dd.N > P) {  // more integer digits than the precision: the exponent form
          ASSERT_NE(FormatFixed(v, P, d).find('E'), std::string::npos)
              << std::hexfloat << static_cast<double>(v) << " P " << P << " d " << d;
          continue;
        }
        std::string want = dd.negative ? "-" : "";
        int next = 0;
        if (dd.N <= 0) want += '0';
        for (; next < dd.N; ++next) want += next < dd.length ? dd.D[next] : '0';
        if (d) want += ',';
        for (int k = 0; k < d; ++k) {
          const int at = dd.N + k;  // the digit k + 1 places after the point
          want += at >= 0 && at < dd.length ? dd.D[at] : '0';
        }
        ASSERT_EQ(FormatFixed(v, P, d), want)
            << std::hexfloat << static_cast<double>(v) << " P " << P << " d " << d;
      }
    }
  }
}

TEST_F(NumberTextTest, FormattedTextParsesBack) {
  // The 15-digit general form of a value reads back to a value of the same text.
  for (Extended v : {1.0L / 3, 5728374.72395920257668L, -1e-300L, 6.02214076e23L, 1e4931L}) {
    const std::string text = FormatGeneral(v);
    EXPECT_EQ(FormatGeneral(ParseNumber(text)), text);
  }
}

TEST_F(NumberTextTest, ElementaryFunctions) {
  EXPECT_EQ(ToBits(DegreesToRadians(180)), (Bits{0x4000, 0xC90FDAA22168C235}));  // nearest pi
  EXPECT_EQ(ToBits(DegreesToRadians(90)), (Bits{0x3FFF, 0xC90FDAA22168C235}));
  EXPECT_EQ(ToBits(Sine(1e19L)), ToBits(0.0L));  // at least 2^63: out of range
  EXPECT_EQ(ToBits(Cosine(1e19L)), ToBits(0.0L));
  EXPECT_EQ(ToBits(Cosine(0.0L)), ToBits(1.0L));
  EXPECT_EQ(ToBits(FractionalPart(-3.25L)), ToBits(-0.25L));
  EXPECT_EQ(ToBits(FractionalPart(51.6455L)), ToBits(51.6455L - 51));
  EXPECT_EQ(ToBits(FractionalPart(7.0L)), ToBits(0.0L));
  EXPECT_EQ(ToBits(IntegerPart(-0.5L)), ToBits(-0.0L));
  // The checked forms compute the same bits.
  for (Extended x : {0.9L, -1234.5678L, 1e19L, 3.0e-4940L}) {
    EXPECT_EQ(ToBits(Value(Sine(Checked(x)))), ToBits(Sine(x)));
    EXPECT_EQ(ToBits(Value(Cosine(Checked(x)))), ToBits(Cosine(x)));
    EXPECT_EQ(ToBits(Value(FractionalPart(Checked(x)))), ToBits(FractionalPart(x)));
  }
}

TEST_F(NumberTextTest, CheckedArithmeticStopsAtTheFirstFault) {
  const Checked zero = 0.0L, one = 1.0L, big = 1e4000L, tiny = 1e-4000L;
  EXPECT_THROW_MSG(one / zero, EZeroDivide, "Floating point division by zero");
  EXPECT_THROW_MSG(zero / zero, EInvalidOp, "Invalid floating point operation");
  EXPECT_THROW_MSG(big * big, EOverflow, "Floating point overflow");
  EXPECT_EQ(ToBits(Value(tiny * tiny)), ToBits(0.0L));  // underflow passes
  X87ClearFlags();
  // Two faults in a row: the one written first is reported, whichever the
  // compiler could have scheduled first.
  auto overflow_then_invalid = [&] {
    Checked a = big * big;
    Checked b = zero / zero;
    return a + b;
  };
  auto invalid_then_overflow = [&] {
    Checked b = zero / zero;
    Checked a = big * big;
    return a + b;
  };
  EXPECT_THROW(overflow_then_invalid(), EOverflow);
  EXPECT_THROW(invalid_then_overflow(), EInvalidOp);
  // After a fault the environment is as after start-up.
  EXPECT_EQ(X87StatusWord() & kAllFlags, 0);
  EXPECT_EQ(ToBits(ParseNumber("43,9023")), (Bits{0x4004, 0xAF9BF487FCB923A3}));
}

TEST(DecimalSeparator, ComesFromTheLocale) {
  const char* saved = std::getenv("LC_ALL");
  const std::string keep = saved ? saved : "";
  setenv("LC_ALL", "C", 1);
  SetDecimalSeparator(',');
  LoadDecimalSeparator();
  EXPECT_EQ(DecimalSeparator, '.');
  setenv("LC_ALL", "no_SUCH_locale.UTF-8", 1);  // unknown: "."
  SetDecimalSeparator(',');
  LoadDecimalSeparator();
  EXPECT_EQ(DecimalSeparator, '.');
  // The set-up installs ru_RU.UTF-8: without it this part would say nothing.
  locale_t ru = newlocale(LC_NUMERIC_MASK, "ru_RU.UTF-8", static_cast<locale_t>(nullptr));
  EXPECT_NE(ru, static_cast<locale_t>(nullptr)) << "ru_RU.UTF-8 is not installed (scripts/setup.sh)";
  if (ru) {
    freelocale(ru);
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    LoadDecimalSeparator();
    EXPECT_EQ(DecimalSeparator, ',');
  }
  if (saved) setenv("LC_ALL", keep.c_str(), 1); else unsetenv("LC_ALL");
  SetDecimalSeparator('.');
}

// While threads convert, the separator they all read stays as it is.
TEST(DecimalSeparator, CannotBeSetWhileThreadsConvert) {
  SetDecimalSeparator(',');
  {
    const ConvertingThreads converting;
    EXPECT_THROW(SetDecimalSeparator('.'), std::logic_error);
    EXPECT_THROW(LoadDecimalSeparator(), std::logic_error);
    EXPECT_EQ(DecimalSeparator, ',');
  }
  SetDecimalSeparator('.');
  EXPECT_EQ(DecimalSeparator, '.');
}

}  // namespace
}  // namespace gk
