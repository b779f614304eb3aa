#pragma once
// Steps of the classic conversions that other computations share: written
// once, for plain Extended values and for the Checked ones of the faulting
// run, so that everyone who takes a step takes it in the same grouping.

#include "elementary.hpp"
#include "extended.hpp"
#include "fpu.hpp"

namespace gk {

// K6 splits a 6-degree Y into the zone number and the easting: the Extended
// nearest to 0.000001.
inline constexpr Extended K6 = 0.000001L;

// Degrees from degrees, minutes and seconds: d + ((m + (s / 60)) / 60). A sign
// belongs to its own part only.
template <class T>
T DegreesFromDms(T d, T m, T s) {
  return d + ((m + (s / T(60.0L))) / T(60.0L));
}

// The number of the 6-degree zone about central meridian L0: (L0 + 3) / 6,
// n for 6n - 3 and a fraction for any other meridian.
template <class T>
T ZoneNumber(T L0) {
  return (L0 + T(3.0L)) / T(6.0L);
}

// Y split into zone and easting. 6-degree zone: t = Y * K6 (a multiplication,
// not a division by 10^6), zone n = integer part of t, central meridian
// 6n - 3, easting ((fraction of t) / K6) - 500000. 3-degree zone: zone 0, the
// given meridian, the easting Y itself. Always inline: a call spills every
// x87 register that the batch's pipeline holds across it.
template <class T>
struct ZoneSplitOf {
  T Zone, CentralMeridian, Easting;
};
template <class T>
[[gnu::always_inline]] inline ZoneSplitOf<T> SplitZone(T Y, bool three_degree_zone,
                                                       T central_meridian) {
  const T t = Y * T(K6);
  const T n = IntegerPart(t);
  if (three_degree_zone) return {T(0.0L), central_meridian, Y};
  return {n, (n * T(6.0L)) - T(3.0L), (FractionalPart(t) / T(K6)) - T(500000.0L)};
}

// An angle in degrees as the inverse result line writes it: the integer
// parts of the degrees and of the minutes, and the seconds, each with the
// sign of the angle and never carried into one another.
template <class T>
struct DmsOf {
  T Degrees, Minutes, Seconds;
};
template <class T>
DmsOf<T> SplitDegrees(T degrees) {
  const T m = FractionalPart(degrees) * T(60.0L);
  const T s = FractionalPart(m) * T(60.0L);
  return {IntegerPart(degrees), IntegerPart(m), s};
}

// The same split, the same operations, keeping the two integer parts also as
// the integers they were truncated to, so that writing them takes no second
// conversion. whole is false where they are not below 10^15 in magnitude
// (there the general form has an exponent) or the angle is not finite.
struct DmsWhole {
  DmsOf<Extended> dms;
  std::int64_t degrees = 0, minutes = 0;
  bool whole = false;
};
inline DmsWhole SplitDegreesWhole(Extended degrees) {
  if (!__builtin_isless(__builtin_fabsl(degrees), 1e15L)) return {SplitDegrees(degrees)};
  // IntegerPart below 2^63, by hand: FISTTP, and a zero keeps the sign.
  const auto part = [](Extended x, std::int64_t& whole) {
    whole = TruncateToInt64(x);
    return whole == 0 ? __builtin_copysignl(0.0L, x) : static_cast<Extended>(whole);
  };
  DmsWhole r;
  const Extended d = part(degrees, r.degrees);
  const Extended m = (degrees - d) * 60.0L;  // |m| <= 60
  const Extended mi = part(m, r.minutes);
  r.dms = {d, mi, (m - mi) * 60.0L};
  r.whole = true;
  return r;
}

}  // namespace gk
