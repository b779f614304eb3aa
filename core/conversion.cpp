// Forward and inverse Gauss-Krueger conversion on the Krasovsky ellipsoid.
//
// A straight transcription of the classic closed formulas with fixed numeric
// coefficients, as the survey records of the 6- and 3-degree zones were
// computed: every operator is one Extended operation, in the written grouping
// and order, with every decimal constant the nearest Extended. Another
// grouping changes the last bits of X and Y and can change a printed digit.
//
// Each conversion runs once unchecked; only when a fault flag is set at its
// end (or a parse fails while one is set) does it run again with Checked
// numbers, which stop at the first faulting operation with its error. Both
// runs compute the same bits, so the common path pays for one flag test.

#include "conversion.hpp"

#include <cstring>
#include <type_traits>

#include "elementary.hpp"
#include "errors.hpp"
#include "fpu.hpp"
#include "lines.hpp"
#include "numtext.hpp"
#include "steps.hpp"

namespace gk {

namespace {

// The parse of each run: unguarded in the unchecked run, whose flags are read
// at its end; the guarded ParseNumber in the checked run, which stops at the
// first fault and must see none from a parse.
// separator 0: the process's DecimalSeparator.
inline Extended Parse(std::string_view text, char separator, Extended) {
  return ParseNumberUnguarded(text, separator ? separator : DecimalSeparator);
}
inline Extended Parse(std::string_view text, char separator, Checked) {
  return ParseNumber(text, separator ? separator : DecimalSeparator);
}

// Constants that are whole numbers or short binary fractions are exact.
template <class T>
T PrimeVerticalRadius(T c) {
  return T(6399698.902L) - ((T(21562.267L) - ((T(108.973L) - (T(0.612L) * c)) * c)) * c);
}

// Where a conversion takes its inputs from: the field texts, parsed where
// each is first named, or values given directly (the numeric part alone).
enum Field { kLatD, kLatM, kLatS, kLonD, kLonM, kLonS, kMeridian, kX, kY };

struct ForwardTextSource {
  const ForwardFieldViews& f;
  template <class T>
  T Get(Field field) const {
    switch (field) {
      case kLatD:
        return Parse(f.LatitudeDegrees, f.decimal, T());
      case kLatM:
        return Parse(f.LatitudeMinutes, f.decimal, T());
      case kLatS:
        return Parse(f.LatitudeSeconds, f.decimal, T());
      case kLonD:
        return Parse(f.LongitudeDegrees, f.decimal, T());
      case kLonM:
        return Parse(f.LongitudeMinutes, f.decimal, T());
      case kLonS:
        return Parse(f.LongitudeSeconds, f.decimal, T());
      default:
        return Parse(f.CentralMeridian, f.decimal, T());
    }
  }
  bool SixDegreeZone() const { return f.SixDegreeZone; }
};

struct ForwardValueSource {
  const ForwardValues& v;
  template <class T>
  T Get(Field field) const {
    switch (field) {
      case kLatD:
        return v.LatitudeDegrees;
      case kLatM:
        return v.LatitudeMinutes;
      case kLatS:
        return v.LatitudeSeconds;
      case kLonD:
        return v.LongitudeDegrees;
      case kLonM:
        return v.LongitudeMinutes;
      case kLonS:
        return v.LongitudeSeconds;
      default:
        return v.CentralMeridian;
    }
  }
  bool SixDegreeZone() const { return v.SixDegreeZone; }
};

struct InverseTextSource {
  const InverseFieldViews& f;
  template <class T>
  T Get(Field field) const {
    return Parse(field == kX ? f.X : field == kY ? f.Y : f.CentralMeridian, f.decimal, T());
  }
  bool ThreeDegreeZone() const { return f.ThreeDegreeZone; }
};

struct InverseValueSource {
  const InverseValues& v;
  template <class T>
  T Get(Field field) const {
    return field == kX ? v.X : field == kY ? v.Y : v.CentralMeridian;
  }
  bool ThreeDegreeZone() const { return v.ThreeDegreeZone; }
};

// The latitude as read, and B in radians.
template <class T>
struct Latitude {
  T s, m, d, B;
};

// 1-2. Latitude in degrees, then radians.
template <class T>
T LatitudeRadians(const T d, const T m, const T s) {
  const T Bdeg = DegreesFromDms(d, m, s);
  return DegreesToRadians(Bdeg);
}

template <class T, class In>
Latitude<T> ReadLatitude(const In& in) {
  const T s = in.template Get<T>(kLatS);
  const T m = in.template Get<T>(kLatM);
  const T d = in.template Get<T>(kLatD);
  return {s, m, d, LatitudeRadians(d, m, s)};
}

// The series from the latitude read: a batch computes the next point's B
// before this one's sine and cosine, which then need not wait for it.
// inputs: the values read go into the numbers too (the unchecked run of a
// batch copies them from its values as bytes instead).
template <class T, class In, bool inputs = true>
ForwardNumbers ComputeForwardAt(const In& in, const Latitude<T>& latitude) {
  const T s = latitude.s, m = latitude.m, d = latitude.d, B = latitude.B;
  // 5-6. Longitude difference in arc seconds, then radians; the central
  // meridian is taken from the degrees before they become seconds. These
  // and step 7 come before the sine and cosine, which they need not wait
  // for (the steps of B's terms cannot fault once B is finite, so the
  // first fault found is the same).
  const T Ld = in.template Get<T>(kLonD);
  const T L0 = in.template Get<T>(kMeridian);
  const T Lm = in.template Get<T>(kLonM);
  const T Ls = in.template Get<T>(kLonS);
  const T lsec = (((Ld - L0) * T(3600.0L)) + (Lm * T(60.0L))) + Ls;
  const T l = lsec / T(RhoSeconds);
  // 7. Latitude in arc seconds.
  const T Bsec = ((d * T(3600.0L)) + (m * T(60.0L))) + s;
  const T l2 = l * l;
  // 3-4. The latitude terms, in c = cos^2 B.
  T sinB, cosB;
  SineCosine(B, sinB, cosB);
  const T c = cosB * cosB;
  const T N = PrimeVerticalRadius(c);
  const T a0 = T(32140.404L) - ((T(135.3302L) - ((T(0.7092L) - (T(0.004L) * c)) * c)) * c);
  const T a4 = (((T(0.00252L) * c) + T(0.25L)) * c) - T(0.04166L);
  const T a6 = ((T(0.166L) * c) - T(0.084L)) * c;
  const T a3 = (((T(0.001123L) * c) + T(0.3333333L)) * c) - T(0.1666667L);
  const T a5 = T(0.0083L) - ((T(0.1667L) - (((T(0.004L) * c) + T(0.1968L)) * c)) * c);
  // 8. X.
  const T p1 = (l2 * a6) + a4;
  const T p2 = (l2 * p1) + T(0.5L);
  const T p3 = a0 - ((l2 * p2) * N);
  const T p4 = p3 * sinB;
  const T X = ((T(MeridianArcFactor) * Bsec) / T(RhoSeconds)) - (p4 * cosB);
  // 9. Y.
  const T q1 = (l2 * a5) + a3;
  T Y = ((((l2 * q1) + T(1.0L)) * l) * N) * cosB;
  // 10. The false easting of a 6-degree zone.
  if (in.SixDegreeZone()) Y = Y + T(500000.0L);
  // 11. Zone number: n for the central meridian 6n - 3.
  const T zone = ZoneNumber(L0);
  if constexpr (!inputs) {
    ForwardNumbers r;
    r.X = X, r.Y = Y, r.Zone = zone, r.LongitudeOffset = lsec;
    return r;
  } else {
    return {Value(X),
            Value(Y),
            Value(zone),
            Value(lsec),
            {Value(d), Value(m), Value(s), Value(Ld), Value(Lm), Value(Ls), Value(L0),
             in.SixDegreeZone()}};
  }
}

template <class T, class In>
ForwardNumbers ComputeForward(const In& in) {
  return ComputeForwardAt<T>(in, ReadLatitude<T>(in));
}

// The split of SplitAngles, inline in the unchecked run: B and L go on from
// the x87 registers there, not through their stores in r and a call.
[[gnu::always_inline]] inline void SplitAnglesOf(InverseNumbers& r) {
  const DmsWhole b = SplitDegreesWhole(r.Latitude), l = SplitDegreesWhole(r.Longitude);
  r.LatitudeDegrees = b.dms.Degrees, r.LatitudeMinutes = b.dms.Minutes;
  r.LatitudeSeconds = b.dms.Seconds;
  r.LongitudeDegrees = l.dms.Degrees, r.LongitudeMinutes = l.dms.Minutes;
  r.LongitudeSeconds = l.dms.Seconds;
  r.WholeParts = b.whole && l.whole;
  r.LatitudeWhole[0] = b.degrees, r.LatitudeWhole[1] = b.minutes;
  r.LongitudeWhole[0] = l.degrees, r.LongitudeWhole[1] = l.minutes;
}

// K10 scales the foot-point series: the Extended nearest to 1e-10.
inline constexpr Extended K10 = 1e-10L;

// The inverse in three stages, so that a batch can run the first sine and
// cosine of one point while the series before the next waits on its own:
// the zone and the meridian arc angle; the foot-point latitude; the rest.
template <class T>
struct InverseStart {
  ZoneSplitOf<T> z;
  T beta_sec, beta;
};
template <class T>
struct InverseFoot {
  T Bx_sec, Bx;
};

template <class T, class In>
[[gnu::always_inline]] inline InverseStart<T> InverseStartOf(const In& in) {
  // 1-5. Zone and easting; the meridian of a 3-degree zone is read after Y.
  const T Yv = in.template Get<T>(kY);
  const bool three = in.ThreeDegreeZone();
  const ZoneSplitOf<T> z = SplitZone(Yv, three, three ? in.template Get<T>(kMeridian) : T(0.0L));
  const T X = in.template Get<T>(kX);
  // 7. Meridian arc angle.
  const T beta_sec = (X / T(MeridianArcFactor)) * T(RhoSeconds);
  const T beta_deg = beta_sec / T(3600.0L);
  return {z, beta_sec, DegreesToRadians(beta_deg)};
}

template <class T>
[[gnu::always_inline]] inline InverseFoot<T> InverseFootOf(const InverseStart<T>& a) {
  // 8. Foot-point latitude.
  T sin_beta, cos_beta;
  SineCosine(a.beta, sin_beta, cos_beta);
  const T k2 = cos_beta * cos_beta;
  const T q1 = (k2 * T(22.0L)) + T(2350.0L);
  const T q2 = (k2 * q1) + T(293622.0L);
  const T q3 = ((k2 * q2) + T(50221746.0L)) * T(K10);
  const T Bx_sec = ((cos_beta * (sin_beta * q3)) * T(RhoSeconds)) + a.beta_sec;
  const T Bx_deg = Bx_sec / T(3600.0L);
  return {Bx_sec, DegreesToRadians(Bx_deg)};
}

// split: the unchecked run splits the angles for the line (a caller that
// takes the degrees alone leaves them unsplit).
template <class T, bool split = true>
[[gnu::always_inline]] inline InverseNumbers InverseEnd(const InverseStart<T>& a,
                                                        const InverseFoot<T>& f) {
  const T L0 = a.z.CentralMeridian;
  const T y = a.z.Easting;
  // 9. Foot-point terms, in c = cos^2 Bx.
  T sinBx, cosBx;
  SineCosine(f.Bx, sinBx, cosBx);
  const T c = cosBx * cosBx;
  const T N0 = PrimeVerticalRadius(c);
  const T b2 = cosBx * (sinBx * ((T(0.003369L) * c) + T(0.5L)));
  const T b3 = T(0.333333L) - ((T(0.166667L) - (T(0.001123L) * c)) * c);
  const T b4 = (((T(0.00562L) * c) + T(0.16161L)) * c) + T(0.25L);
  const T b5 = T(0.2L) - ((T(0.1667L) - (T(0.0088L) * c)) * c);
  // 10. Easting over the radius of the parallel.
  const T z0 = y / (cosBx * N0);
  const T w = z0 * z0;
  // 11-12. Longitude.
  const T l_sec = ((T(1.0L) - (w * (b3 - (w * b5)))) * z0) * T(RhoSeconds);
  const T l_deg = l_sec / T(3600.0L);
  const T L = L0 + l_deg;
  // 13-14. Latitude.
  const T B_sec = f.Bx_sec - (((w * (T(1.0L) - (w * (b4 - (w * T(0.12L)))))) * b2) * T(RhoSeconds));
  const T B_deg = B_sec / T(3600.0L);
  if constexpr (std::is_same_v<T, Extended>) {
    // The unchecked run keeps the integers of the split for the line.
    InverseNumbers r;
    r.Latitude = B_deg, r.Longitude = L, r.Zone = a.z.Zone, r.CentralMeridian = L0;
    if constexpr (split) SplitAnglesOf(r);
    return r;
  } else {
    const DmsOf<T> b = SplitDegrees(B_deg), l = SplitDegrees(L);
    return {Value(b.Degrees), Value(b.Minutes), Value(b.Seconds), Value(l.Degrees),
            Value(l.Minutes), Value(l.Seconds), Value(B_deg),     Value(L),
            Value(a.z.Zone),  Value(L0)};
  }
}

template <class T, class In, bool split = true>
InverseNumbers ComputeInverse(const In& in) {
  const InverseStart<T> a = InverseStartOf<T>(in);
  return InverseEnd<T, split>(a, InverseFootOf(a));
}

// A batch's unchecked inverse, in the stages' pipeline: the foot-point
// latitude of point i + 1 (its first sine and cosine) goes before the rest
// of point i, and the start of point i + 2 after it. Each point's steps are
// those of ComputeInverse, in its order.
template <bool split, class Source, class Out>
void InversePipeline(std::size_t n, const Source& source, const Out& out) {
  if (n == 0) return;
  InverseStart<Extended> a = InverseStartOf<Extended>(source(0));
  InverseFoot<Extended> f = InverseFootOf(a);
  InverseStart<Extended> a_next = InverseStartOf<Extended>(source(n > 1 ? 1 : 0));
  for (std::size_t i = 0; i < n; ++i) {
    const InverseFoot<Extended> f_next = InverseFootOf(a_next);
    out(i, InverseEnd<Extended, split>(a, f));
    a = a_next, f = f_next;
    a_next = InverseStartOf<Extended>(source(i + 2 < n ? i + 2 : i));
  }
}

// Runs compute unchecked; on a fault flag, again checked, which throws the
// error of the first faulting operation. Afterwards the control word is the
// start-up one and no fault flag is pending, whatever happened.
// The flags are not cleared before the unchecked run: FNCLEX waits for the
// x87 unit to drain, and a fault flag left over from elsewhere only sends
// the point to the checked run, which clears them and computes the same bits.
template <class Raw, class Fields>
Raw Run(Raw (*fast)(const Fields&), Raw (*checked)(const Fields&), const Fields& fields) {
  Raw raw;
  try {
    raw = fast(fields);
  } catch (const EConvertError&) {
    // A fault in an operation written before the bad text must win, and the
    // unchecked code may have been scheduled around the parse: the checked
    // run decides, and throws either that fault or this same error.
    X87ClearFlags();
    checked(fields);
    throw;  // not reached: the checked run fails on the same text
  }
  if (FaultPending()) {
    X87ClearFlags();
    raw = checked(fields);
  }
  return raw;  // no fault flag is left: only inexact and underflow may be
}

template <class In>
ForwardNumbers Forward(const In& in) {
  return Run(&ComputeForward<Extended, In>, &ComputeForward<Checked, In>, in);
}

template <class In>
InverseNumbers Inverse(const In& in) {
  return Run(&ComputeInverse<Extended, In>, &ComputeInverse<Checked, In>, in);
}

ForwardFieldViews Views(const ForwardFieldTexts& f, char decimal = 0) {
  return {f.LatitudeDegrees,  f.LatitudeMinutes,  f.LatitudeSeconds,
          f.LongitudeDegrees, f.LongitudeMinutes, f.LongitudeSeconds,
          f.CentralMeridian,  f.ZoneType == "6",  decimal};
}

InverseFieldViews Views(const InverseFieldTexts& f, char decimal = 0) {
  return {f.X, f.Y, f.ThreeDegreeZone, f.CentralMeridian, decimal};
}

}  // namespace

void SplitAngles(InverseNumbers& r) { SplitAnglesOf(r); }

ForwardNumbers ForwardFromTexts(const ForwardFieldViews& fields) {
  return Forward(ForwardTextSource{fields});
}

InverseNumbers InverseFromTexts(const InverseFieldViews& fields) {
  return Inverse(InverseTextSource{fields});
}

ForwardNumbers ForwardFromValues(const ForwardValues& values) {
  return Forward(ForwardValueSource{values});
}

InverseNumbers InverseFromValues(const InverseValues& values) {
  return Inverse(InverseValueSource{values});
}

// The unchecked runs one after the other, nothing between them: the series
// of one point need not wait for those before it to drain. FSINCOS holds up
// the instructions behind it while it runs, so what a point's sine and
// cosine wait for is computed a point ahead (its B here; the inverse's
// stages in InversePipeline). The inputs are copied as bytes: an 80-bit
// store of each value the series already read costs more than the series'
// own steps between them.
bool ForwardUnchecked(const ForwardValues* values, std::size_t n, ForwardNumbers* numbers) {
  if (n == 0) return !FaultPending();
  const auto latitude = [values](std::size_t i) {
    return ReadLatitude<Extended>(ForwardValueSource{values[i]});
  };
  Extended B = latitude(0).B;
  for (std::size_t i = 0; i < n; ++i) {
    const Extended B_next = latitude(i + 1 < n ? i + 1 : i).B;
    Latitude<Extended> now = latitude(i);
    now.B = B;
    const ForwardNumbers r =
        ComputeForwardAt<Extended, ForwardValueSource, false>(ForwardValueSource{values[i]}, now);
    B = B_next;
    ForwardNumbers& out = numbers[i];
    out.X = r.X, out.Y = r.Y, out.Zone = r.Zone, out.LongitudeOffset = r.LongitudeOffset;
    std::memcpy(static_cast<void*>(&out.Inputs), &values[i], sizeof(ForwardValues));
  }
  return !FaultPending();
}

bool InverseUnchecked(const InverseValues* values, std::size_t n, InverseNumbers* numbers,
                      bool split) {
  const auto source = [values](std::size_t i) { return InverseValueSource{values[i]}; };
  const auto out = [numbers](std::size_t i, const InverseNumbers& r) { numbers[i] = r; };
  if (split)
    InversePipeline<true>(n, source, out);
  else
    InversePipeline<false>(n, source, out);
  return !FaultPending();
}

namespace {

struct DoublesSource {
  double X, Y;
  bool three;
  Extended central_meridian;
  template <class T>
  T Get(Field field) const {
    return field == kX ? Extended(X) : field == kY ? Extended(Y) : central_meridian;
  }
  bool ThreeDegreeZone() const { return three; }
};

}  // namespace

bool InverseUncheckedPositions(const double* X, const double* Y, bool three,
                               Extended central_meridian, std::size_t n,
                               InversePosition* positions) {
  InversePipeline<false>(
      n,
      [&](std::size_t i) {
        return DoublesSource{X[i], Y[i], three, central_meridian};
      },
      [positions](std::size_t i, const InverseNumbers& r) {
        positions[i] = {r.Latitude, r.Longitude, r.Zone, r.CentralMeridian};
      });
  return !FaultPending();
}

ForwardNumbers ComputeForwardNumbers(const ForwardFieldTexts& fields) {
  return ForwardFromTexts(Views(fields));
}

InverseNumbers ComputeInverseNumbers(const InverseFieldTexts& fields) {
  return InverseFromTexts(Views(fields));
}

std::vector<std::string> ForwardConversion(const ForwardFieldTexts& f, std::int32_t counter,
                                           char decimal) {
  const ForwardNumbers r = ForwardFromTexts(Views(f, decimal));
  std::vector<std::string> lines;
  if (counter == 1) {
    lines.emplace_back(kForwardHeader1);
    lines.emplace_back(kForwardHeader2);
  }
  const bool six = f.ZoneType == "6";
  if (six || f.ZoneType == "3") {
    std::string& line = lines.emplace_back();
    AppendForwardLine(line, {{f.LatitudeDegrees, f.LatitudeMinutes, f.LatitudeSeconds}},
                      {{f.LongitudeDegrees, f.LongitudeMinutes, f.LongitudeSeconds}}, r, six, false,
                      decimal ? decimal : DecimalSeparator);
  }
  return lines;
}

std::vector<std::string> InverseConversion(const InverseFieldTexts& f, std::int32_t counter,
                                           char decimal) {
  const InverseNumbers r = InverseFromTexts(Views(f, decimal));
  std::vector<std::string> lines;
  if (counter == 1) {
    lines.emplace_back(kInverseHeader1);
    lines.emplace_back(kInverseHeader2);
  }
  AppendInverseLine(lines.emplace_back(), f.X, f.Y, r, AngleForm::Dms,
                    decimal ? decimal : DecimalSeparator);
  return lines;
}

}  // namespace gk
