#pragma once
// The two conversions between geographic coordinates and Gauss-Krueger plane
// coordinates on the Krasovsky ellipsoid, by the classic closed series with
// fixed coefficients.
//
// The windows call ForwardConversion and InverseConversion: field texts and
// the window's computation counter in, the lines for the result log out, or
// a failure and no line at all. Below them the same conversions as numbers,
// from the texts (parsed in the windows' order) or from values, for gkconv
// and the benchmarks; the lines are made by the builders of lines.hpp.

#include <cstddef>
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

// The forward conversion: header lines 1 and 2 when counter == 1, then the
// 6-degree line (ZoneType "6"), the 3-degree line ("3") or none.
// @exception EConvertError the first field text, in the order LatitudeSeconds,
//   LatitudeMinutes, LatitudeDegrees, LongitudeDegrees, CentralMeridian,
//   LongitudeMinutes, LongitudeSeconds, that is not a number.
// @exception EOverflow an intermediate beyond the Extended range.
// decimal: the separator of the texts and of the lines (0: DecimalSeparator),
// for callers that must not change the process's.
std::vector<std::string> ForwardConversion(const ForwardFieldTexts& fields, std::int32_t counter,
                                           char decimal = 0);

// The inverse conversion: header lines 1 and 2 when counter == 1, then the
// result line "X & Y & Bd Bm Bs & Ld Lm Ls".
// @exception EConvertError the first text, in the order Y, CentralMeridian
//   (3-degree zone only), X, that is not a number.
// @exception EZeroDivide, EInvalidOp for |X| of about 5.9e25 m or more, where
//   the cosine yields 0; EOverflow for an intermediate beyond the range.
std::vector<std::string> InverseConversion(const InverseFieldTexts& fields, std::int32_t counter,
                                           char decimal = 0);

// ---- The conversions as numbers ------------------------------------------

// The inputs of the forward conversion as values.
struct ForwardValues {
  Extended LatitudeDegrees, LatitudeMinutes, LatitudeSeconds;
  Extended LongitudeDegrees, LongitudeMinutes, LongitudeSeconds;
  Extended CentralMeridian;
  bool SixDegreeZone;  // Y with the 500000 m false easting
};
// Its results, unformatted.
struct ForwardNumbers {
  Extended X, Y, Zone;
  Extended LongitudeOffset;  // l'', arc seconds east of the central meridian
  ForwardValues Inputs;      // the values the conversion read
};

// The inputs of the inverse conversion as values.
struct InverseValues {
  Extended X, Y;
  bool ThreeDegreeZone;
  Extended CentralMeridian;  // read only with ThreeDegreeZone
};
// Its results, unformatted: B and L split as the result line writes them
// (integer parts of degrees and minutes, seconds), and as degrees.
struct InverseNumbers {
  Extended LatitudeDegrees, LatitudeMinutes, LatitudeSeconds;
  Extended LongitudeDegrees, LongitudeMinutes, LongitudeSeconds;
  Extended Latitude, Longitude;  // B and L in degrees
  Extended Zone;                 // the zone number split off Y (0 in a 3-degree zone)
  Extended CentralMeridian;      // L0, degrees
  // The integer parts of the latitude's and the longitude's degrees and
  // minutes as integers, where the conversion kept them (WholeParts): the
  // general form of each is then its digits.
  bool WholeParts = false;
  std::int64_t LatitudeWhole[2] = {0, 0}, LongitudeWhole[2] = {0, 0};
};

// The window's texts as views, for callers that keep the texts elsewhere.
struct ForwardFieldViews {
  std::string_view LatitudeDegrees, LatitudeMinutes, LatitudeSeconds;
  std::string_view LongitudeDegrees, LongitudeMinutes, LongitudeSeconds;
  std::string_view CentralMeridian;
  bool SixDegreeZone;
  char decimal = 0;  // the texts' decimal separator; 0: DecimalSeparator
};
struct InverseFieldViews {
  std::string_view X, Y;
  bool ThreeDegreeZone = false;
  std::string_view CentralMeridian;
  char decimal = 0;  // as above
};

// From the texts, parsed where each is first named, with the failures of
// ForwardConversion and InverseConversion.
ForwardNumbers ForwardFromTexts(const ForwardFieldViews& fields);
InverseNumbers InverseFromTexts(const InverseFieldViews& fields);

// Latitude and Longitude of r split as the result line writes them (the
// conversion's last step), for a latitude and longitude found otherwise.
void SplitAngles(InverseNumbers& r);

// From values: the same arithmetic and the same faults.
ForwardNumbers ForwardFromValues(const ForwardValues& values);
InverseNumbers InverseFromValues(const InverseValues& values);

// The unchecked run of n points in turn, for a batch: the numbers that
// ForwardFromValues or InverseFromValues gives each of them when no fault
// occurs. false when a fault flag is set at the end (from these points or
// left from before): the caller then clears the flags and converts the
// points one at a time, which finds the faulting one and its error.
bool ForwardUnchecked(const ForwardValues* values, std::size_t n, ForwardNumbers* numbers);
// split false: Latitude and Longitude alone, not split into the line's
// degrees, minutes and seconds.
bool InverseUnchecked(const InverseValues* values, std::size_t n, InverseNumbers* numbers,
                      bool split = true);
// The same for X and Y as float64 values, the position alone: what the
// numbers of InverseFromValues({X[i], Y[i], three, central_meridian}) say.
struct InversePosition {
  Extended Latitude, Longitude, Zone, CentralMeridian;
};
bool InverseUncheckedPositions(const double* X, const double* Y, bool three,
                               Extended central_meridian, std::size_t n,
                               InversePosition* positions);

// The window's texts as numbers (tests and benchmarks).
ForwardNumbers ComputeForwardNumbers(const ForwardFieldTexts& fields);
InverseNumbers ComputeInverseNumbers(const InverseFieldTexts& fields);

}  // namespace gk
