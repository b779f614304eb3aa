// The two conversions: whole result lines, the unformatted results by bits,
// failures by class and message, and the environment after each.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "conversion.hpp"
#include "errors.hpp"
#include "lines.hpp"
#include "numtext.hpp"
#include "steps.hpp"
#include "fpenv.hpp"

namespace gk {
namespace {

using Lines = std::vector<std::string>;

// Characters of a UTF-8 text.
std::size_t Utf8Length(const char* utf8) {
  // A continuation byte has the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for it and some
  // other value for the byte that starts a character. Counting only the starts makes the two bytes
  // D0 A5 one character.
  std::size_t n = 0;
  for (const char* p = utf8; *p; ++p) n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  return n;
}

// Gives 15 significant digits for comparing results where the last bits of the Extended are not
// pinned. The point comes from the C library's locale, not from the separator the conversions use,
// so expected texts here are written with a dot.
std::string FormatGeneralDigits(Extended x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15Lg", x);
  return text;
}

// Works on its own copy, so the caller's field text keeps the comma that the conversion needs
// while std::stod gets a point.
std::string ReplaceComma(std::string s) {
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

// The order is latitude degrees, minutes, seconds, then the same three for longitude, then the
// central meridian and the zone width in degrees. ForwardOf and the rows of the forward tables
// depend on the same order.
ForwardFieldTexts DefaultForward() {
  return {"51", "38", "43,9023", "24", "02", "13,1360", "21", "6"};
}
// The order is X, Y, whether the zone is a 3-degree one, and the central meridian. With the flag
// false the meridian text plays no part: the zone comes from the millions of Y, here 4, giving the
// meridian 6 * 4 - 3 = 21.
InverseFieldTexts DefaultInverse() { return {"5728374,726", "4710198,207", false, "21"}; }

using ConversionTest = NumericTest;

// In the expected line the zone number stands before Y as a field of its own: (21 + 3) / 6 = 4,
// then the easting 710198,207 with its 500000 offset included.
TEST_F(ConversionTest, ForwardDefaultPointWithHeaders) {
  EXPECT_EQ(ForwardConversion(DefaultForward(), 1),
            (Lines{"Первод географических координат в прямоугольные",
                   "    Широта            Долгота               Х                    Y",
                   "51 38 43,9023  24 02 13,1360  5728374,724  4 710198,207"}));
  // The second argument counts the conversions: 1 puts the two headers in front, while 2 and even
  // a negative number give the result line alone.
  EXPECT_EQ(ForwardConversion(DefaultForward(), 2),
            (Lines{"51 38 43,9023  24 02 13,1360  5728374,724  4 710198,207"}));
  EXPECT_EQ(ForwardConversion(DefaultForward(), -7).size(), 1u);
  // Header line 2 holds the Cyrillic Ha, not the Latin X, and both have
  // their stated lengths in characters.
  EXPECT_NE(std::string(kForwardHeader2).find("\xD0\xA5"), std::string::npos);
  // Lengths are counted in characters because each Cyrillic letter takes two bytes in UTF-8, so
  // strlen would give a larger number.
  EXPECT_EQ(Utf8Length(kForwardHeader1), 47u);
  EXPECT_EQ(Utf8Length(kForwardHeader2), 66u);
}

// Guards the build against folded, reordered or contracted operations: the
// unformatted X and Y of the default point to the last bit
// (5728374.723959202576... and 710198.206711933392...).
TEST_F(ConversionTest, ForwardUnformattedBits) {
  const ForwardNumbers n = ComputeForwardNumbers(DefaultForward());
  // The literals carry 21 significant digits, enough to select one single 64-bit significand, so a
  // difference of one unit in the last place fails here although the printed line would stay the
  // same.
  EXPECT_EQ(ToBits(n.X), ToBits(5728374.72395920257668L));
  EXPECT_EQ(ToBits(n.Y), ToBits(710198.206711933392739L));
  EXPECT_EQ(ToBits(n.Zone), ToBits(4.0L));
}

TEST_F(ConversionTest, InverseUnformattedBits) {
  const InverseNumbers n = ComputeInverseNumbers(DefaultInverse());
  // The seconds are held to 15 digits only, while degrees and minutes are whole numbers and can be
  // compared by bits.
  EXPECT_EQ(FormatGeneralDigits(n.LatitudeSeconds), "43.9024265994372");
  EXPECT_EQ(FormatGeneralDigits(n.LongitudeSeconds), "13.1360506602962");
  EXPECT_EQ(ToBits(n.LatitudeDegrees), ToBits(51.0L));
  EXPECT_EQ(ToBits(n.LongitudeMinutes), ToBits(2.0L));
}

// One row type serves both directions. The number of fields matters for the inverse: two mean a
// 6-degree zone taken from Y, three mean a 3-degree zone with its meridian given.
struct LineCase {
  const char* name;
  std::vector<std::string> fields;  // forward: 8 texts; inverse: X, Y[, CM for 3-degree]
  const char* want;                 // nullptr: no result line
};

// The case by its name in test output, not as bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// A 3-degree row has neither zone number nor 500000 offset: the default point gives 210198,207
// instead of 4 and 710198,207. West of the meridian that makes Y negative, -205079,978, where the
// 6-degree row shows 500000 - 205079,978 = 294920,022. A meridian of 22 gives the zone (22 + 3) /
// 6 = 4,16666666666667, which is printed and not refused. The zone type is matched as text, so "6
// " yields no line, while blanks around the numbers are accepted.
const LineCase kForwardCases[] = {
    {"Zone3", {"51", "38", "43,9023", "24", "02", "13,1360", "21", "3"},
     "51 38 43,9023  24 02 13,1360  5728374,724  210198,207"},
    {"Zone3OwnMeridian", {"51", "38", "43,9023", "24", "02", "13,1360", "24", "3"},
     "51 38 43,9023  24 02 13,1360  5724004,995  2559,920"},
    {"FractionalZone", {"51", "38", "43,9023", "24", "02", "13,1360", "22", "6"},
     "51 38 43,9023  24 02 13,1360  5725970,128  4,16666666666667 640993,690"},
    {"WestZone3", {"51", "38", "43,9023", "18", "02", "13,1360", "21", "3"},
     "51 38 43,9023  18 02 13,1360  5728164,377  -205079,978"},
    {"WestZone6", {"51", "38", "43,9023", "18", "02", "13,1360", "21", "6"},
     "51 38 43,9023  18 02 13,1360  5728164,377  4 294920,022"},
    {"OnMeridian3", {"51", "38", "43,9023", "21", "00", "00", "21", "3"},
     "51 38 43,9023  21 00 00  5724004,347  0,000"},
    {"OnMeridian6", {"51", "38", "43,9023", "21", "00", "00", "21", "6"},
     "51 38 43,9023  21 00 00  5724004,347  4 500000,000"},
    {"Origin", {"0", "0", "0", "21", "0", "0", "21", "6"}, "0 0 0  21 0 0  0,000  4 500000,000"},
    // The minus sign belongs to the degrees only: -51 + 38/60 + ...
    {"NegativeDegrees", {"-51", "38", "43,9023", "24", "02", "13,1360", "21", "6"},
     "-51 38 43,9023  24 02 13,1360  -5584786,322  4 716118,467"},
    // Texts reach the line as typed.
    {"Blanks", {" 51", "38", "43,9023", "24", "02", "13,1360 ", "21", "6"},
     " 51 38 43,9023  24 02 13,1360   5728374,724  4 710198,207"},
    {"ZoneTypeFive", {"51", "38", "43,9023", "24", "02", "13,1360", "21", "5"}, nullptr},
    {"ZoneTypeBlank", {"51", "38", "43,9023", "24", "02", "13,1360", "21", "6 "}, nullptr},
    {"ZoneTypeEmpty", {"51", "38", "43,9023", "24", "02", "13,1360", "21", ""}, nullptr},
};

// The line repeats X and Y as typed, then gives the position. Without zone digits the zone is 0
// and its meridian -3, so the default point moves from 24 2 to 0 2. A negative Y is cut toward
// zero: -4710198,207 belongs to zone -4 with the meridian -27. In a 3-degree row the meridian is
// simply added, so 21,5 instead of 21 moves the longitude by 30 minutes.
const LineCase kInverseCases[] = {
    {"RoundTrip", {"5728374,724", "4710198,207"},
     "5728374,724 & 4710198,207 & 51 38 43,9024 & 24 2 13,1360"},
    {"Zone3", {"5724004,995", "2559,920", "24"},
     "5724004,995 & 2559,920 & 51 38 43,9023 & 24 2 13,1360"},
    {"Zone3About21", {"5728374,726", "210198,207", "21"},
     "5728374,726 & 210198,207 & 51 38 43,9024 & 24 2 13,1361"},
    {"FractionalMeridian", {"5728374,726", "210198,207", "21,5"},
     "5728374,726 & 210198,207 & 51 38 43,9024 & 24 32 13,1361"},
    {"ZoneOrigin", {"0", "4500000"}, "0 & 4500000 & 0 0 0,0000 & 21 0 0,0000"},
    {"NoZoneDigits", {"5728374,726", "710198,207"},
     "5728374,726 & 710198,207 & 51 38 43,9024 & 0 2 13,1361"},
    {"ZoneZeroMeridian", {"5728374,726", "500000"},
     "5728374,726 & 500000 & 51 41 5,3094 & -3 0 0,0000"},
    {"NegativeX", {"-5728374,726", "4710198,207"},
     "-5728374,726 & 4710198,207 & -51 -38 -43,9024 & 24 2 13,1361"},
    // Degrees and minutes are negative zeros, written "0".
    {"JustSouth", {"-1000", "4500000"}, "-1000 & 4500000 & 0 0 -32,5567 & 21 0 0,0000"},
    {"NegativeY", {"5728374,726", "-4710198,207"},
     "5728374,726 & -4710198,207 & 50 25 5,8920 & -44 -4 -46,3942"},
    // Seconds are never carried into the minutes.
    {"SixtySeconds", {"5728872,942", "4710198,207"},
     "5728872,942 & 4710198,207 & 51 38 60,0000 & 24 2 14,2127"},
    {"NextMinute", {"5728872,943", "4710198,207"},
     "5728872,943 & 4710198,207 & 51 39 0,0000 & 24 2 14,2127"},
    {"Blanks", {" 5728374,726", "4710198,207 "},
     " 5728374,726 & 4710198,207  & 51 38 43,9024 & 24 2 13,1361"},
};

// The fields are indexed without a check, so every forward row needs all eight texts, including an
// empty one where emptiness is the case.
ForwardFieldTexts ForwardOf(const std::vector<std::string>& f) {
  return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
}
// With two fields the meridian becomes a text that cannot be parsed. A 6-degree conversion that
// read it would fail with a message naming it, so the rows also prove that it is left alone.
InverseFieldTexts InverseOf(const std::vector<std::string>& f) {
  return {f[0], f[1], f.size() == 3, f.size() == 3 ? f[2] : "garbage"};
}

// NumericTest is a plain fixture without parameters, so the parameter interface is added beside
// it; both are needed for TEST_P.
class ForwardLineTest : public NumericTest, public testing::WithParamInterface<LineCase> {};
TEST_P(ForwardLineTest, MatchesTable) {
  const LineCase& c = GetParam();
  const Lines got = ForwardConversion(ForwardOf(c.fields), 2);
  // A null want stands for an empty result: an unknown zone type is answered with no line rather
  // than with an exception.
  EXPECT_EQ(got, c.want ? Lines{c.want} : Lines{});
  // Counter 1 puts the two headers in front, also without a result line.
  EXPECT_EQ(ForwardConversion(ForwardOf(c.fields), 1).size(), got.size() + 2);
}
// The row's name becomes part of the test's name, so within a table names must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ForwardLineTest, testing::ValuesIn(kForwardCases),
                         [](const auto& info) { return std::string(info.param.name); });

class InverseLineTest : public NumericTest, public testing::WithParamInterface<LineCase> {};
TEST_P(InverseLineTest, MatchesTable) {
  const LineCase& c = GetParam();
  // Unlike the forward check, this one builds a string from want without looking for null, so
  // every inverse row must have a result line.
  EXPECT_EQ(InverseConversion(InverseOf(c.fields), 2), Lines{c.want});
}
INSTANTIATE_TEST_SUITE_P(Table, InverseLineTest, testing::ValuesIn(kInverseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConversionTest, InverseDefaultPointWithHeaders) {
  EXPECT_EQ(InverseConversion(DefaultInverse(), 1),
            (Lines{"Первод прямоугольных координат в географические",
                   "        X                        Y                  Широта            Долгота",
                   "5728374,726 & 4710198,207 & 51 38 43,9024 & 24 2 13,1361"}));
  // The header's column titles are placed by blanks, so the length catches a lost or added blank
  // that is hard to spot in the literal above.
  EXPECT_EQ(Utf8Length(kInverseHeader2), 77u);
}

// The message must match exactly. For parse errors it quotes the offending text, which is how a
// row with several bad texts shows which one was read first.
struct FailureCase {
  const char* name;
  std::vector<std::string> fields;
  const char* message;
};

// The case by its name in test output, not as bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Which error, and for parse errors which text: the first in parse order.
const FailureCase kForwardFailures[] = {
    {"DotSeconds", {"51", "38", "43.9023", "24", "02", "13,1360", "21", "6"},
     "'43.9023' is not a valid floating point value"},
    {"SecondsBeforeDegrees", {"x", "38", "43.9023", "24", "02", "13,1360", "21", "6"},
     "'43.9023' is not a valid floating point value"},
    {"MeridianBeforeMinutes", {"51", "38", "43", "24", "m", "13", "cm", "6"},
     "'cm' is not a valid floating point value"},
    {"BadZoneTypeStillParses", {"51", "38", "43", "", "02", "13", "21", "5"},
     "'' is not a valid floating point value"},
    {"ArcSecondsOverflow", {"1E4930", "38", "43,9023", "24", "02", "13,1360", "21", "6"},
     "Floating point overflow"},
    // The latitude overflows before the bad longitude text is read.
    {"OverflowBeforeParse", {"1,1897E4932", "1E4932", "0", "bad", "02", "13", "21", "6"},
     "Floating point overflow"},
};

// Y is read before X, and in a 3-degree row the meridian is read before X too: the rows with "x"
// as X report the other text.
const FailureCase kInverseFailures[] = {
    {"DotY", {"5728374,726", "4710198.207"}, "'4710198.207' is not a valid floating point value"},
    {"YBeforeX", {"x", "4710198.207"}, "'4710198.207' is not a valid floating point value"},
    {"EmptyMeridian", {"x", "2559,920", ""}, "'' is not a valid floating point value"},
    // Beyond the cosine's range the divisor cos Bx * N0 is 0. With Y
    // "500000" the easting is not 0: 500000 * K6 rounds to 0.5 and
    // 0.5 / K6 to 500000 - 2^-45, so it is a division by zero too.
    {"CosineRange", {"6E25", "4710198,207"}, "Floating point division by zero"},
    {"CosineRangeY500000", {"6E25", "500000"}, "Floating point division by zero"},
    {"CosineRangeZeroEasting", {"6E25", "0", "21"}, "Invalid floating point operation"},
    {"EastingSquared", {"5728374,726", "1E3000", "21"}, "Floating point overflow"},
};

class ForwardFailureTest : public NumericTest, public testing::WithParamInterface<FailureCase> {};
TEST_P(ForwardFailureTest, ThrowsTheFirstFailure) {
  const FailureCase& c = GetParam();
  // The base class is enough here because the message tells the faults apart; the exact classes
  // are checked in FaultsHaveTheirClasses. Counter 1 asks for headers, yet a failure delivers no
  // lines at all.
  EXPECT_THROW_MSG(ForwardConversion(ForwardOf(c.fields), 1), Exception, c.message);
  // The next computation behaves as after start-up.
  EXPECT_EQ(ForwardConversion(DefaultForward(), 2),
            Lines{"51 38 43,9023  24 02 13,1360  5728374,724  4 710198,207"});
}
INSTANTIATE_TEST_SUITE_P(Table, ForwardFailureTest, testing::ValuesIn(kForwardFailures),
                         [](const auto& info) { return std::string(info.param.name); });

class InverseFailureTest : public NumericTest, public testing::WithParamInterface<FailureCase> {};
TEST_P(InverseFailureTest, ThrowsTheFirstFailure) {
  const FailureCase& c = GetParam();
  EXPECT_THROW_MSG(InverseConversion(InverseOf(c.fields), 1), Exception, c.message);
  // A flag or a control word left behind by the exception would disturb this conversion, so it
  // runs in the same test, directly after the failure.
  EXPECT_EQ(InverseConversion(DefaultInverse(), 2),
            Lines{"5728374,726 & 4710198,207 & 51 38 43,9024 & 24 2 13,1361"});
}
INSTANTIATE_TEST_SUITE_P(Table, InverseFailureTest, testing::ValuesIn(kInverseFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConversionTest, FaultsHaveTheirClasses) {
  EXPECT_THROW(InverseConversion(InverseOf({"6E25", "4710198,207"}), 1), EZeroDivide);
  EXPECT_THROW(InverseConversion(InverseOf({"6E25", "0", "21"}), 1), EInvalidOp);
  EXPECT_THROW(InverseConversion(InverseOf({"1", "1E3000", "21"}), 1), EOverflow);
  // The same input as the line before, caught by a more general class: a handler for EMathError
  // must also receive an overflow.
  EXPECT_THROW(InverseConversion(InverseOf({"1", "1E3000", "21"}), 1), EMathError);
  EXPECT_THROW(InverseConversion(InverseOf({"1", "1.5"}), 1), EConvertError);
}

// The split that keeps its integers takes the same steps as the plain one:
// the same bits, and integers whose digits are the general form of the parts.
TEST_F(ConversionTest, SplitWithIntegersIsThePlainSplit) {
  // The values sit on the edges of the split: both zeros, the largest Extended below 1 (1 -
  // 2^-64), seconds just short of 60, both sides of 1e15, and the infinities and NaN.
  const Extended cases[] = {
      0.0L, -0.0L, 0.5L, -0.5L, 55.79186771L, -37.4106L, 1.0L - 0x1p-64L, 59.9999999999L / 60,
      359.99999999999999L, 1e15L - 1, -(1e15L - 0.5L), 1e15L, 2.4e15L, 0x1p63L,
      __builtin_infl(), -__builtin_infl(), __builtin_nanl("")};
  // A fixed seed gives the same values in each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  std::vector<Extended> values(std::begin(cases), std::end(cases));
  // Shifting a 64-bit number by 0 to 63 places spreads the magnitudes evenly over the powers of
  // two. After scaling by 2^-40 they stay below 2^24, so the values of 1e15 and more come only
  // from the list above.
  for (int i = 0; i < 2000; ++i)
    values.push_back(static_cast<Extended>(rng() >> (rng() % 64)) * 0x1p-40L *
                     ((rng() & 1) ? 1 : -1));
  for (const Extended v : values) {
    SCOPED_TRACE(FormatGeneral(v));
    const DmsOf<Extended> plain = SplitDegrees(v);
    const DmsWhole kept = SplitDegreesWhole(v);
    // Comparing bits rather than values tells -0 from 0 and lets a NaN equal itself.
    EXPECT_EQ(ToBits(kept.dms.Degrees), ToBits(plain.Degrees));
    EXPECT_EQ(ToBits(kept.dms.Minutes), ToBits(plain.Minutes));
    EXPECT_EQ(ToBits(kept.dms.Seconds), ToBits(plain.Seconds));
    // Below 1e15 the general form writes a whole part as plain digits, and from there on as 1E15,
    // so integers can stand in for it only under that limit. A NaN compares false and so counts as
    // not whole.
    EXPECT_EQ(kept.whole, __builtin_fabsl(v) < 1e15L);
    // Without the whole flag the integers are not compared; only the three Extended parts have to
    // agree.
    if (!kept.whole) continue;
    char text[kMaxNumberText];
    // For -0.5 the degrees are a negative zero in one form and the integer 0 in the other; both
    // must be written "0".
    EXPECT_EQ(std::string(text, FormatWholeTo(text, kept.degrees)), FormatGeneral(plain.Degrees));
    EXPECT_EQ(std::string(text, FormatWholeTo(text, kept.minutes)), FormatGeneral(plain.Minutes));
  }
  // The flags are sticky, so the invalid operation would otherwise still be set for whatever runs
  // next.
  X87ClearFlags();  // infinity minus infinity, on purpose
}

// The batch reads a point's texts itself and converts their values: the
// values path must give the texts path's bits, whatever the texts' forms
// (whole, decimal, signed, zero minutes, many digits).
TEST_F(ConversionTest, TextsAndTheirValuesGiveTheSameBits) {
  std::mt19937 rng(2026);
  std::uniform_real_distribution<double> lat(-80, 84), dl(-4, 4), part(0, 59.9999);
  std::uniform_int_distribution<int> zone(1, 60), form(0, 3);
  // Writes a value with the given number of decimals and the comma that the parser is told to
  // expect below.
  const auto text = [&](double v, int digits) {
    char t[64];
    std::snprintf(t, sizeof t, "%.*f", digits, v);
    std::string s = t;
    for (char& c : s)
      if (c == '.') c = ',';
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    const int z = zone(rng);
    const bool six = i % 2 == 0;
    // Zones 1 to 60 give the meridians 3 to 357 in 6-degree rows and 18 to 195 in 3-degree rows.
    const double cm = six ? 6 * z - 3 : 3 * (z + 5);
    // The form varies the texts: 0 sets the latitude minutes to zero, 1 gives the longitude
    // degrees nine decimals, 2 sets the longitude minutes to zero. The latitude seconds get three
    // decimals per step, from none to nine.
    const int f = form(rng);
    const std::string t[7] = {text(static_cast<int>(lat(rng)), 0),
                              text(f == 0 ? 0 : static_cast<int>(part(rng)), 0),
                              text(part(rng), f * 3),
                              text(cm + dl(rng), f == 1 ? 9 : 0),
                              text(f == 2 ? 0 : static_cast<int>(part(rng)), 0),
                              text(part(rng), 4),
                              text(cm, 0)};
    Extended v[7];
    // Stops at a text that does not parse, since a comparison with a value that was not read would
    // mean nothing.
    for (int k = 0; k < 7; ++k) ASSERT_TRUE(TryParseNumber(t[k], ',', v[k])) << t[k];
    const ForwardNumbers a = ForwardFromTexts({t[0], t[1], t[2], t[3], t[4], t[5], t[6], six});
    const ForwardNumbers b = ForwardFromValues({v[0], v[1], v[2], v[3], v[4], v[5], v[6], six});
    SCOPED_TRACE(t[0] + " " + t[1] + " " + t[2] + " " + t[3] + " " + t[4] + " " + t[5] + " " +
                 t[6]);
    EXPECT_EQ(ToBits(a.X), ToBits(b.X));
    EXPECT_EQ(ToBits(a.Y), ToBits(b.Y));
    EXPECT_EQ(ToBits(a.LongitudeOffset), ToBits(b.LongitudeOffset));
    // And back: X and Y as texts against their values.
    const std::string x = text(static_cast<double>(a.X), 3);
    // The forward Y carries no zone, so for a 6-degree row it is put back as millions: zone 4 and
    // 710198,207 become 4710198,207, from which the inverse finds its meridian.
    const std::string y = text(static_cast<double>(six ? a.Y + 1e6L * z : a.Y), 3);
    const std::string m = text(cm, 0);
    Extended X, Y, M;
    // The three are read in one condition because the inverse below needs all of them.
    ASSERT_TRUE(TryParseNumber(x, ',', X) && TryParseNumber(y, ',', Y) &&
                TryParseNumber(m, ',', M));
    const InverseNumbers c = InverseFromTexts({x, y, !six, m});
    const InverseNumbers d = InverseFromValues({X, Y, !six, M});
    EXPECT_EQ(ToBits(c.Latitude), ToBits(d.Latitude));
    EXPECT_EQ(ToBits(c.Longitude), ToBits(d.Longitude));
    EXPECT_EQ(ToBits(c.LatitudeSeconds), ToBits(d.LatitudeSeconds));
    EXPECT_EQ(ToBits(c.LongitudeSeconds), ToBits(d.LongitudeSeconds));
  }
}

// A batch's unchecked runs overlap neighbouring points (the next point's
// latitude, foot-point latitude and start go ahead of this one's rest): each
// point must still get the bits of its own conversion, in runs of every
// short length, where the look-ahead meets the end, and a fault anywhere in
// a run must show at its end.
TEST_F(ConversionTest, BatchRunsGiveEachPointItsOwnBits) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> degrees(40, 69), minutes(0, 59), zone(4, 12);
  std::uniform_real_distribution<double> seconds(0, 59.9999), dl(-3.5, 3.5);
  const auto same = [](const Extended& a, const Extended& b) { return ToBits(a) == ToBits(b); };
  // The lengths include 0, where a run has nothing to do and must still report success, and 1,
  // where no next point exists.
  for (const std::size_t n : {0, 1, 2, 3, 4, 7, 64}) {
    SCOPED_TRACE(n);
    std::vector<ForwardValues> fv(n);
    std::vector<InverseValues> iv(n);
    std::vector<double> X(n), Y(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Every third point is in a 3-degree zone, so neighbours differ in zone width and a value
      // taken from the wrong point shows up.
      const bool six = i % 3 != 1;
      const Extended cm = six ? 6.0L * zone(rng) - 3 : 3.0L * zone(rng);
      const Extended L = cm + dl(rng);
      // Only the whole degrees of L are kept; the minutes and seconds are drawn anew, so the point
      // lies near the meridian but not exactly at L.
      fv[i] = {Extended(degrees(rng)),
               Extended(minutes(rng)),
               Extended(seconds(rng)),
               Extended(static_cast<int>(L)),
               Extended(minutes(rng)),
               Extended(seconds(rng)),
               cm,
               six};
      const ForwardNumbers f = ForwardFromValues(fv[i]);
      const Extended y = six ? f.Y + 1e6L * f.Zone : f.Y;
      // The inverse input is the point's own forward result. A 6-degree point gets 0 as its
      // meridian, because its zone is in y.
      iv[i] = {f.X, y, !six, six ? 0.0L : cm};
      // The positions form takes doubles and one zone setting for the whole run, here 6-degree.
      // The zone added is random and need not be the point's own: the result is compared only with
      // the single conversion of the same numbers.
      X[i] = static_cast<double>(f.X), Y[i] = static_cast<double>(f.Y + 1e6L * zone(rng));
    }
    std::vector<ForwardNumbers> fn(n);
    std::vector<InverseNumbers> split(n), degrees_only(n);
    std::vector<InversePosition> positions(n);
    EXPECT_TRUE(ForwardUnchecked(fv.data(), n, fn.data()));
    EXPECT_TRUE(InverseUnchecked(iv.data(), n, split.data(), true));
    // The last argument asks for minutes and seconds. Without it only the degrees, zone and
    // meridian are compared below, and they must not depend on that choice.
    EXPECT_TRUE(InverseUnchecked(iv.data(), n, degrees_only.data(), false));
    EXPECT_TRUE(InverseUncheckedPositions(X.data(), Y.data(), false, 0.0L, n, positions.data()));
    for (std::size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const ForwardNumbers f = ForwardFromValues(fv[i]);
      EXPECT_TRUE(same(fn[i].X, f.X) && same(fn[i].Y, f.Y) && same(fn[i].Zone, f.Zone) &&
                  same(fn[i].LongitudeOffset, f.LongitudeOffset) &&
                  same(fn[i].Inputs.LatitudeSeconds, fv[i].LatitudeSeconds));
      const InverseNumbers r = InverseFromValues(iv[i]);
      for (const InverseNumbers* u : {&split[i], &degrees_only[i]})
        EXPECT_TRUE(same(u->Latitude, r.Latitude) && same(u->Longitude, r.Longitude) &&
                    same(u->Zone, r.Zone) && same(u->CentralMeridian, r.CentralMeridian));
      EXPECT_TRUE(same(split[i].LatitudeSeconds, r.LatitudeSeconds) &&
                  same(split[i].LongitudeSeconds, r.LongitudeSeconds) &&
                  same(split[i].LongitudeMinutes, r.LongitudeMinutes));
      // Widening a double to Extended is exact, so both paths start from equal values.
      const InverseNumbers p = InverseFromValues({X[i], Y[i], false, 0.0L});
      EXPECT_TRUE(same(positions[i].Latitude, p.Latitude) &&
                  same(positions[i].Longitude, p.Longitude) && same(positions[i].Zone, p.Zone));
    }
    // A latitude whose seconds overflow, first, in the middle or last.
    for (std::size_t bad = 0; bad<n; bad += n> 2 ? n / 2 : 1) {
      // A run of 7 is stepped by 7 / 2 = 3 and gets its fault at 0, 3 and 6; runs of 1 and 2 try
      // every place. The copy keeps the other points valid, so the fault has one source.
      std::vector<ForwardValues> faulty = fv;
      // 1e4931 is itself a finite Extended, but times 3600 it passes the largest one, about
      // 1.19e4932.
      faulty[bad].LatitudeDegrees = 1e4931L;
      EXPECT_FALSE(ForwardUnchecked(faulty.data(), n, fn.data())) << bad;
      // An unchecked run does not throw, and the flags it raised stay set. They are cleared so
      // that the next run's answer speaks of that run alone.
      X87ClearFlags();
      std::vector<InverseValues> far = iv;
      far[bad].X = 1e4931L;
      EXPECT_FALSE(InverseUnchecked(far.data(), n, split.data(), true)) << bad;
      X87ClearFlags();
    }
  }
}

TEST_F(ConversionTest, RoundTripWithinATenThousandthSecond) {
  // Forward then inverse returns the point, over a spread of zones and
  // latitudes; seconds compared in their four-decimal form, allowing the
  // last digit to differ by one.
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> lat(40, 70), dl(-3, 3), zone(1, 60);
  for (int i = 0; i < 200; ++i) {
    // Cutting the drawn number toward zero gives zones 1 to 59.
    const int z = static_cast<int>(zone(rng));
    // The offset of at most 3 degrees keeps the point inside its zone and L from going below 0, so
    // the casts to int below round down.
    const double B = lat(rng), L = 6 * z - 3 + dl(rng);
    // Takes the whole minutes away from the total seconds. For B = 51.5125 that is 185445 - 60 *
    // 3090 = 45, written "45,0000"; the fields below then hold 51 and 3090 % 60 = 30.
    const std::string Bs = FormatFixed((B * 3600 - 60 * static_cast<int>(B * 60)), 7, 4);
    ForwardFieldTexts f{std::to_string(static_cast<int>(B)),
                        std::to_string(static_cast<int>(B * 60) % 60), Bs,
                        std::to_string(static_cast<int>(L)),
                        std::to_string(static_cast<int>(L * 60) % 60),
                        FormatFixed((L * 3600 - 60 * static_cast<int>(L * 60)), 7, 4),
                        std::to_string(6 * z - 3), "6"};
    const ForwardNumbers n = ComputeForwardNumbers(f);
    // Eleven significant digits leave four real decimals for a seven-digit X and three for a Y
    // with a two-digit zone; the rest are zeros. Half a millimetre is about 0.00005 seconds of
    // longitude at latitude 70, which stays within the tolerance.
    const std::string X = FormatFixed(n.X, 11, 6), Y = FormatFixed(n.Y + 1e6L * z, 11, 6);
    // The empty meridian would not parse, but with the flag false it is not needed.
    const InverseNumbers back = ComputeInverseNumbers({X, Y, false, ""});
    SCOPED_TRACE(X + " " + Y);
    // The result is compared with the seconds as typed, not with B, because the rounded text is
    // what the forward conversion received.
    EXPECT_NEAR(static_cast<double>(back.LatitudeSeconds), std::stod(ReplaceComma(f.LatitudeSeconds)),
                1e-4);
    EXPECT_NEAR(static_cast<double>(back.LongitudeSeconds),
                std::stod(ReplaceComma(f.LongitudeSeconds)), 1e-4);
  }
}

}  // namespace
}  // namespace gk
