#pragma once
// The two conversions between geographic coordinates and Gauss-Krueger plane
// coordinates on the Krasovsky ellipsoid, by the classic closed series with
// fixed coefficients. Pure: field texts and the window's computation counter
// in, the lines for the result log out, or a failure and no line at all.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extended.hpp"

namespace gk {

// The forward window's field texts, exactly as typed (blanks included).
struct ForwardFieldTexts {
  std::string LatitudeDegrees;
  std::string LatitudeMinutes;
  std::string LatitudeSeconds;
  std::string LongitudeDegrees;  // east positive
  std::string LongitudeMinutes;
  std::string LongitudeSeconds;
  std::string CentralMeridian;  // degrees
  std::string ZoneType;         // "6" or "3"; any other text gives no result line
};

// The inverse window's field texts, exactly as typed.
struct InverseFieldTexts {
  std::string X;  // northing, metres
  std::string Y;  // 6-degree: zone * 1000000 + 500000 + easting; 3-degree: easting
  bool ThreeDegreeZone = false;
  std::string CentralMeridian;  // degrees; read only with ThreeDegreeZone
};

// The header lines, UTF-8. Line 2 of the forward headers has the Cyrillic
// capital Ha (U+0425) for X, the inverse one the Latin X.
extern const char* const kForwardHeader1;
extern const char* const kForwardHeader2;
extern const char* const kInverseHeader1;
extern const char* const kInverseHeader2;

// The unformatted results of one conversion, for tests and benchmarks.
struct ForwardNumbers {
  Extended X, Y, Zone;
  Extended LongitudeOffset;  // l'', arc seconds east of the central meridian
};
struct InverseNumbers {
  Extended LatitudeDegrees, LatitudeMinutes, LatitudeSeconds;  // integer parts and Bs
  Extended LongitudeDegrees, LongitudeMinutes, LongitudeSeconds;
  Extended Latitude, Longitude;  // B and L in degrees
  Extended Zone;                 // the zone number split off Y (0 in a 3-degree zone)
  Extended CentralMeridian;      // L0, degrees
};

// The zone split of the inverse conversion: Y * K6 truncated is the zone n,
// L0 = 6n - 3 and the easting ((fraction of Y * K6) / K6) - 500000; in a
// 3-degree zone L0 is the given meridian and the easting Y itself.
struct ZoneSplit {
  Extended Zone, CentralMeridian, Easting;
};
ZoneSplit SplitZone(Extended Y, bool three_degree_zone, Extended central_meridian);

// The forward conversion: header lines 1 and 2 when counter == 1, then the
// 6-degree line (ZoneType "6"), the 3-degree line ("3") or none.
// @exception EConvertError the first field text, in the order LatitudeSeconds,
//   LatitudeMinutes, LatitudeDegrees, LongitudeDegrees, CentralMeridian,
//   LongitudeMinutes, LongitudeSeconds, that is not a number.
// @exception EOverflow an intermediate beyond the Extended range.
std::vector<std::string> ForwardConversion(const ForwardFieldTexts& fields, std::int32_t counter);

// The inverse conversion: header lines 1 and 2 when counter == 1, then the
// result line "X & Y & Bd Bm Bs & Ld Lm Ls".
// @exception EConvertError the first text, in the order Y, CentralMeridian
//   (3-degree zone only), X, that is not a number.
// @exception EZeroDivide, EInvalidOp for |X| of about 5.9e25 m or more, where
//   the cosine yields 0; EOverflow for an intermediate beyond the range.
std::vector<std::string> InverseConversion(const InverseFieldTexts& fields, std::int32_t counter);

// The numeric part alone: the inputs as values instead of texts, the
// results unformatted; the same faults. For benchmarks and cross-checks.
struct ForwardValues {
  Extended LatitudeDegrees, LatitudeMinutes, LatitudeSeconds;
  Extended LongitudeDegrees, LongitudeMinutes, LongitudeSeconds;
  Extended CentralMeridian;
  bool SixDegreeZone;
};
struct InverseValues {
  Extended X, Y;
  bool ThreeDegreeZone;
  Extended CentralMeridian;
};
ForwardNumbers ForwardFromValues(const ForwardValues& values);
InverseNumbers InverseFromValues(const InverseValues& values);

// The numbers behind the result line, with the same failures.
ForwardNumbers ComputeForwardNumbers(const ForwardFieldTexts& fields);
InverseNumbers ComputeInverseNumbers(const InverseFieldTexts& fields);

// The same fields as views, for callers that keep the texts elsewhere.
struct ForwardFieldViews {
  std::string_view LatitudeDegrees, LatitudeMinutes, LatitudeSeconds;
  std::string_view LongitudeDegrees, LongitudeMinutes, LongitudeSeconds;
  std::string_view CentralMeridian, ZoneType;
};
struct InverseFieldViews {
  std::string_view X, Y;
  bool ThreeDegreeZone = false;
  std::string_view CentralMeridian;
};

// The result line alone, appended to out without a line end: no header lines,
// the failures as above, nothing appended on a failure. Returns false when
// the zone type gives no result line.
// The pieces of the result lines, with DecimalSeparator: "X  ZONE Y" (6-degree
// zone) or "X  Y", X with (11, 3) and Y with (10, 3), the zone in the general
// form; and "D M S", degrees and minutes in the general form, seconds (7, 4).
void AppendPlaneCoordinates(std::string& out, Extended X, Extended Y, Extended zone, bool six);
void AppendDms(std::string& out, Extended d, Extended m, Extended s);

// The numbers behind the line go to `numbers` when it is given.
bool AppendForwardLine(std::string& out, const ForwardFieldViews& fields,
                       ForwardNumbers* numbers = nullptr);
void AppendInverseLine(std::string& out, const InverseFieldViews& fields,
                       InverseNumbers* numbers = nullptr);

}  // namespace gk
