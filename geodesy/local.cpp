/*
 * Carries points between a zone's plane and a local plane by a linear map about a pair of origins,
 * and reads, writes and estimates the keys of that map. Text becomes Keys in ReadKeys and text
 * again in KeysText; Fit sends its own result through both, so its residuals belong to the rounded
 * keys. FitWithOutliers repeats Fit and MarkOutliers, leaving out one point a round, and
 * FitProblem judges a finished fit by its text answer alone. Nothing is shared between calls:
 * state travels in Keys, FitResult and the list of used points. Faulty keys throw KeysError with a
 * line number, 0 where no single line is to blame.
 */
#include "local.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace geodesy {

namespace {

constexpr Extended kRadiansPerDegree = std::numbers::pi_v<Extended> / 180;

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// A number with "." or "," as its decimal separator.
bool ReadNumber(std::string_view text, Extended& value) {
  std::string t(text);
  for (char& c : t)
    if (c == ',') c = '.';
  // The character check keeps out "inf" and "nan", which from_chars would accept.
  if (t.empty() || t.find_first_not_of("+-.0123456789eE") != std::string::npos) return false;
  // from_chars takes a leading minus but no plus, so a plus is stepped over.
  const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
  const auto r = std::from_chars(begin, t.data() + t.size(), value);
  // The whole text must be consumed: "1,234.5" has become "1.234.5", where parsing stops at the
  // second point, and is refused.
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(value);
}

// Degrees as D M S with the sign in front, seconds to 5 decimals.
std::string DmsText(Extended degrees) {
  // The sign is kept apart because whole degrees cannot carry it: -0.5 degrees prints as "-0 30
  // 0.00000".
  const bool negative = degrees < 0;
  // Rounding the whole angle once, before it is split, lets a carry reach minutes and degrees, so
  // the seconds never print as 60.00000. For 1.5 degrees this is 540000000 units, which split into
  // 1, 30 and 0.
  Extended hundred_thousandths = std::round(std::fabs(degrees) * 3600 * 100000);
  const long long whole = static_cast<long long>(hundred_thousandths);
  const long long d = whole / (3600LL * 100000), m = whole / (60LL * 100000) % 60;
  const long long s = whole % (60LL * 100000);
  char text[96];
  std::snprintf(text, sizeof text, "%s%lld %lld %lld.%05lld", negative ? "-" : "", d, m,
                s / 100000, s % 100000);
  return text;
}

std::string Fixed(Extended v, int decimals) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*Lf", decimals, v);
  return text;
}

}  // namespace

// Takes one decimal number or exactly three parts, D M S; two parts are refused. No limit is put
// on the size of the degrees here, so ReadKeys applies its own.
bool ReadDegrees(std::string_view text, Extended& degrees) {
  std::vector<std::string_view> parts;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = std::min(text.find_first_of(" \t", i), text.size());
    // A run of blanks gives empty pieces, which are skipped.
    if (end > i) parts.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  if (parts.size() == 1) return ReadNumber(parts[0], degrees);
  if (parts.size() != 3) return false;
  // The sign is taken off the degrees and applied to the finished sum; read with the degrees it
  // would be lost in "-0 30 0", which must give -0.5.
  const bool negative = parts[0].starts_with('-');
  if (negative || parts[0].starts_with('+')) parts[0].remove_prefix(1);
  Extended d, m, s;
  if (!ReadNumber(parts[0], d) || !ReadNumber(parts[1], m) || !ReadNumber(parts[2], s))
    return false;
  if (d < 0 || m < 0 || m >= 60 || s < 0 || s >= 60) return false;
  degrees = d + m / 60 + s / 3600;
  if (negative) degrees = -degrees;
  return true;
}

// Sets the map alone; the origins and the meridian are left to the caller. With rotation 90 and
// scale 1, a12 is 1 and a21 is -1, so a step of 1 along X becomes a step of -1 along the local y.
Keys Keys::Similarity(Extended rotation_degrees, Extended scale) {
  Keys k;
  k.rotation = rotation_degrees;
  k.scale = scale;
  const Extended t = rotation_degrees * kRadiansPerDegree;
  k.a11 = k.a22 = scale * std::cos(t);
  k.a12 = scale * std::sin(t);
  k.a21 = -k.a12;
  return k;
}

// The factors act on differences from the origin, and the local origin is added last. With x0 =
// 6000000, x0_local = 1000 and an unturned map of scale 1, X = 6000100 at Y = y0 gives x = 1100.
void Keys::ToLocal(Extended X, Extended Y, Extended& x, Extended& y) const {
  const Extended dX = X - x0, dY = Y - y0;
  x = x0_local + (a11 * dX + a12 * dY);
  y = y0_local + (a21 * dX + a22 * dY);
}

// Undoes ToLocal by the inverse of the 2 by 2 matrix, written out through its determinant.
void Keys::FromLocal(Extended x, Extended y, Extended& X, Extended& Y) const {
  const Extended det = a11 * a22 - a12 * a21;
  // A NaN determinant passes the comparison with 0, so isfinite is needed to stop it.
  if (!(det != 0) || !std::isfinite(det)) throw gk::Exception("the keys' map has no inverse");
  const Extended dx = x - x0_local, dy = y - y0_local;
  X = x0 + (a22 * dx - a12 * dy) / det;
  Y = y0 + (a11 * dy - a21 * dx) / det;
}

// Collects the raw values first and interprets them afterwards, so the keys may come in any order.
// Unknown, repeated and empty keys are refused during the first pass.
Keys ReadKeys(std::string_view text, std::string_view file) {
  static const char* const kNames[] = {"name",     "cm",       "x0",    "y0",        "x0_local",
                                       "y0_local", "rotation", "scale", "scale_ppm", "a11",
                                       "a12",      "a21",      "a22"};
  constexpr int kCount = sizeof kNames / sizeof *kNames;
  // These are views into the caller's text, valid during this call; what Keys retains as text is
  // copied.
  std::string_view values[kCount];
  // The line where each key stands; 0 means not given, which works because counting starts at 1.
  int lines[kCount] = {};
  int number = 0;
  // A UTF-8 byte order mark would otherwise become part of the first key's name.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (std::size_t at = 0; at <= text.size();) {
    // A line ends in LF, CR LF or CR alone.
    const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    std::string_view line = text.substr(at, end - at);
    // CR LF counts as one break, or the line numbers in messages would run ahead. At the end of
    // the text this steps past its size, which ends the loop.
    at = end + (text.substr(std::min(end, text.size()), 2) == "\r\n" ? 2 : 1);
    ++number;
    // The comment is cut off before trimming, so a value cannot contain '#'.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      throw KeysError(number, "'" + std::string(line) + "' is not a 'name = value' line");
    const std::string_view name = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    int k = 0;
    while (k < kCount && name != kNames[k]) ++k;
    if (k == kCount) {
      std::string known;
      for (const char* n : kNames) known += (known.empty() ? "" : ", ") + std::string(n);
      throw KeysError(number, "unknown key '" + std::string(name) + "' (the keys: " + known + ")");
    }
    if (lines[k])
      throw KeysError(number, std::string(name) + " is given twice (first on line " +
                                  std::to_string(lines[k]) + ")");
    if (value.empty()) throw KeysError(number, std::string(name) + " has no value");
    values[k] = value;
    lines[k] = number;
  }
  // The result is used as an index without a check, so callers must pass a name from kNames.
  auto given = [&](const char* name) {
    for (int k = 0; k < kCount; ++k)
      if (std::string_view(kNames[k]) == name) return k;
    return -1;
  };
  // A value, within what a local system's keys can be: degrees of a turn,
  // metres of a planet, factors near 1.
  auto number_of = [&](const char* name, Extended& v, bool angle = false, Extended most = 1e9L) {
    // Reads a required key: a missing one is an error, and the limit applies to the absolute
    // value, so the sign is left to the caller.
    const int k = given(name);
    if (!lines[k]) throw KeysError(0, std::string("the keys lack ") + name);
    if (!(angle ? ReadDegrees(values[k], v) : ReadNumber(values[k], v)))
      throw KeysError(lines[k], std::string(name) + " '" + std::string(values[k]) + "' is not " +
                                    (angle ? "an angle (degrees, or D M S)" : "a number"));
    if (!(std::fabs(v) <= most))
      throw KeysError(lines[k], std::string(name) + " '" + std::string(values[k]) +
                                    "' is out of range (at most " + Fixed(most, 0) + ")");
  };
  const bool similarity = lines[given("rotation")] || lines[given("scale")] ||
                          lines[given("scale_ppm")];
  // A single factor is enough to choose the affine form, which then requires all four.
  const bool affine = lines[given("a11")] || lines[given("a12")] || lines[given("a21")] ||
                      lines[given("a22")];
  if (similarity && affine)
    throw KeysError(0, "the keys give both a rotation and scale and the factors a11 to a22: one "
                       "or the other");
  // The origin first, then the map: a fault is reported where it is.
  Extended cm, x0, y0, x0_local, y0_local;
  number_of("cm", cm, true, 360);
  number_of("x0", x0);
  number_of("y0", y0);
  number_of("x0_local", x0_local);
  number_of("y0_local", y0_local);
  Keys k;
  if (affine) {
    number_of("a11", k.a11, false, 10);
    number_of("a12", k.a12, false, 10);
    number_of("a21", k.a21, false, 10);
    number_of("a22", k.a22, false, 10);
    k.affine = true;
  } else {
    if (lines[given("scale")] && lines[given("scale_ppm")])
      throw KeysError(lines[given("scale_ppm")], "scale and scale_ppm: one or the other");
    Extended rotation, scale;
    // The rotation is required even when it is zero, and keys with neither form of map end here as
    // lacking it.
    number_of("rotation", rotation, true, 360);
    if (lines[given("scale_ppm")]) {
      number_of("scale_ppm", scale, false, 1e6L);
      // From parts per million to a factor: -25 becomes 0.999975. The lowest value let through,
      // -1000000, becomes 0 and is refused below.
      scale = 1 + scale / 1000000;
    } else {
      number_of("scale", scale, false, 10);
    }
    if (!(scale > 0))
      throw KeysError(lines[given(lines[given("scale")] ? "scale" : "scale_ppm")],
                      "the scale is not positive");
    // This replaces the whole of k, so the meridian, origins and name must be set after it.
    k = Keys::Similarity(rotation, scale);
  }
  k.central_meridian = cm;
  // The meridian is also kept as it was written, so that KeysText repeats it unchanged.
  k.central_meridian_text = values[given("cm")];
  k.x0 = x0;
  k.y0 = y0;
  k.x0_local = x0_local;
  k.y0_local = y0_local;
  k.name = values[given("name")];
  if (k.name.empty()) k.name = file.substr(file.rfind('/') + 1);  // npos + 1 is 0
  // For a similarity the determinant is the scale squared, so a positive scale of 1e-7 gives 1e-14
  // and is refused here too.
  const Extended det = k.a11 * k.a22 - k.a12 * k.a21;
  if (!(std::fabs(det) > 1e-12L)) throw KeysError(0, "the keys' map has no inverse");
  return k;
}

// Writes what ReadKeys takes back. An empty name or meridian gets no line, because a key without a
// value is refused; without its cm line the text is not yet complete.
std::string KeysText(const Keys& k) {
  std::string out;
  if (!k.name.empty()) out += "name = " + k.name + "\n";
  if (!k.central_meridian_text.empty()) out += "cm = " + k.central_meridian_text + "\n";
  out += "x0 = " + Fixed(k.x0, 3) + "\n";
  out += "y0 = " + Fixed(k.y0, 3) + "\n";
  out += "x0_local = " + Fixed(k.x0_local, 4) + "\n";
  out += "y0_local = " + Fixed(k.y0_local, 4) + "\n";
  if (k.affine) {
    out += "a11 = " + Fixed(k.a11, 12) + "\n";
    out += "a12 = " + Fixed(k.a12, 12) + "\n";
    out += "a21 = " + Fixed(k.a21, 12) + "\n";
    out += "a22 = " + Fixed(k.a22, 12) + "\n";
  } else {
    // The decimals set how far written keys stray from the computed ones: 100 km from the origin,
    // half a unit of the last place is about 2.4 micrometres for the rotation and 0.5 for the
    // scale.
    out += "rotation = " + DmsText(k.rotation) + "\n";
    out += "scale = " + Fixed(k.scale, 11) + "\n";
  }
  return out;
}

// Least squares from (X, Y) to (x, y), each point with equal weight. An empty `used` takes every
// point; otherwise it needs one entry per point. The result must also pass the limits of ReadKeys:
// a fitted scale above 10 ends as a KeysError.
FitResult Fit(const std::vector<CommonPoint>& points, FitModel model,
              const std::vector<bool>& used) {
  auto uses = [&](std::size_t i) { return used.empty() || used[i]; };
  std::size_t n = 0;
  Extended Xc = 0, Yc = 0, xc = 0, yc = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!uses(i)) continue;
    ++n;
    Xc += points[i].X;
    Yc += points[i].Y;
    xc += points[i].x;
    yc += points[i].y;
  }
  // Each point gives two equations, against four unknowns or six.
  const std::size_t needed = model == FitModel::Similarity ? 2 : 3;
  if (n < needed)
    throw gk::Exception("the " +
                        std::string(model == FitModel::Similarity ? "similarity" : "affine") +
                        " model needs at least " + std::to_string(needed) +
                        " common points, not " + std::to_string(n));
  // With coordinates taken from the centroids the shift drops out of the equations, and the sums
  // of squares stay small enough to keep their digits.
  Xc /= n;
  Yc /= n;
  xc /= n;
  yc /= n;
  Extended Suu = 0, Svv = 0, Suv = 0, Spu = 0, Spv = 0, Squ = 0, Sqv = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!uses(i)) continue;
    const Extended u = points[i].X - Xc, v = points[i].Y - Yc;
    const Extended p = points[i].x - xc, q = points[i].y - yc;
    Suu += u * u;
    Svv += v * v;
    Suv += u * v;
    Spu += p * u;
    Spv += p * v;
    Squ += q * u;
    Sqv += q * v;
  }
  const Extended S = Suu + Svv;
  // S / n is the mean squared distance from the centroid, so the points must spread by more than
  // about 1 mm. The negated test refuses NaN as well.
  if (!(S > 1e-6L * n)) throw gk::Exception("the common points are all in one place");
  FitResult fit;
  Keys& k = fit.keys;
  if (model == FitModel::Similarity) {
    // The closed solution of p = a u + b v, q = a v - b u. A pair u = 1, v = 0 with p = 0, q = -1
    // adds 0 to a and 1 to b: a turn of 90 degrees, as in Keys::Similarity.
    const Extended a = (Spu + Sqv) / S, b = (Spv - Squ) / S;
    k = Keys::Similarity(std::atan2(b, a) / kRadiansPerDegree, std::hypot(a, b));
  } else {
    // The rows for x and y are two separate problems with the same matrix, of which this is the
    // determinant.
    const Extended det = Suu * Svv - Suv * Suv;
    // Measured against Suu * Svv, the test does not depend on the size of the area; points along
    // one axis make both sides 0 and are refused.
    if (!(det > 1e-9L * Suu * Svv))
      throw gk::Exception("the common points are all on one line: the affine model needs "
                          "points that span an area");
    k.affine = true;
    k.a11 = (Spu * Svv - Spv * Suv) / det;
    k.a12 = (Spv * Suu - Spu * Suv) / det;
    k.a21 = (Squ * Svv - Sqv * Suv) / det;
    k.a22 = (Sqv * Suu - Squ * Suv) / det;
  }
  // The origin at the centroid rounded to the metre, the local origin where
  // the fitted map puts it.
  k.x0 = std::round(Xc);
  k.y0 = std::round(Yc);
  // The fitted map takes centroid to centroid, so moving the origin moves its local image by the
  // map of the same step. With Xc = 100.4 and an unturned map of scale 1, x0 is 100 and x0_local
  // is xc - 0.4 when Yc is whole.
  k.x0_local = xc + (k.a11 * (k.x0 - Xc) + k.a12 * (k.y0 - Yc));
  k.y0_local = yc + (k.a21 * (k.x0 - Xc) + k.a22 * (k.y0 - Yc));
  // The residuals of the keys as written out, which are the ones in use
  // (the origin is whole metres, which the text keeps).
  k = ReadKeys("cm = 0\n" + KeysText(k));
  // The meridian of 0 served only to satisfy ReadKeys; once its text is cleared, KeysText writes
  // no cm line for it.
  k.central_meridian_text.clear();
  k.name = "fitted to " + std::to_string(n) + " common points";
  Extended sum = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    FitResult::Residual r;
    Extended x, y;
    // Points left out of the fit get a residual too, which keeps the residuals in step with the
    // points by index; they do not count in the sum.
    k.ToLocal(points[i].X, points[i].Y, x, y);
    r.dx = points[i].x - x;
    r.dy = points[i].y - y;
    r.d = std::hypot(r.dx, r.dy);
    r.used = uses(i);
    if (r.used) sum += r.d * r.d;
    fit.residuals.push_back(r);
  }
  // The mean is per point, not per coordinate or per degree of freedom.
  fit.rms = std::sqrt(sum / n);
  // Equations less unknowns: four points give 8 - 4 = 4 for a similarity. At 0 the map passes
  // through the points, and the residuals show little but rounding.
  fit.redundancy = 2 * static_cast<long>(n) - static_cast<long>(2 * needed);
  return fit;
}

namespace {

// The parameters of a model.
std::size_t Parameters(FitModel model) { return model == FitModel::Similarity ? 4 : 6; }

}  // namespace

// A positive tolerance is the limit itself. Otherwise the limit comes from the other used points,
// so that a large residual does not raise its own limit. In a similarity with five used points,
// the other four at 0.01 m give a sum of 0.0004, 4 degrees of freedom, a deviation of 0.01 and a
// limit of 0.03 m.
Extended OutlierLimit(const FitResult& fit, std::size_t i, FitModel model, Extended tolerance) {
  if (tolerance > 0) return tolerance;
  Extended sum = 0;
  std::size_t n = 0;
  for (std::size_t j = 0; j < fit.residuals.size(); ++j)
    if (fit.residuals[j].used && j != i) {
      sum += fit.residuals[j].d * fit.residuals[j].d;
      ++n;
    }
  // The others' standard deviation of unit weight: 2 coordinates a point,
  // less the model's parameters.
  const long long freedom = 2 * static_cast<long long>(n) - static_cast<long long>(Parameters(model));
  // This is the case of a similarity on three used points or an affine map on four: without a
  // tolerance, none of them can be marked.
  if (freedom <= 0) return INFINITY;  // nothing left to judge the point by
  const Extended sigma0 = std::sqrt(sum / static_cast<Extended>(freedom));
  // The floor of 1 mm keeps rounding from being marked when the other points fit almost exactly.
  return std::max<Extended>(3 * sigma0, 0.001L);
}

// Sets or clears the mark on every residual and returns the index of the largest marked one, or
// -1; on a tie the earlier point wins.
long MarkOutliers(FitResult& fit, FitModel model, Extended tolerance) {
  long worst = -1;
  for (std::size_t i = 0; i < fit.residuals.size(); ++i) {
    FitResult::Residual& r = fit.residuals[i];
    r.outlier = r.used && r.d > OutlierLimit(fit, i, model, tolerance);
    if (r.outlier && (worst < 0 || r.d > fit.residuals[static_cast<std::size_t>(worst)].d))
      worst = static_cast<long>(i);
  }
  return worst;
}

// Fits, marks and drops until no mark is left, and returns the last fit. Without drop_outliers the
// first fit comes back with its marks set. A dropped point is not tried again, and `dropped` holds
// indices into `points` in the order they went.
FitResult FitWithOutliers(const std::vector<CommonPoint>& points, FitModel model,
                          Extended tolerance, bool drop_outliers,
                          std::vector<std::size_t>& dropped) {
  std::vector<bool> used(points.size(), true);
  std::size_t left = points.size();
  const std::size_t needed = Parameters(model) / 2;
  dropped.clear();
  for (;;) {
    FitResult fit = Fit(points, model, used);
    const long worst = MarkOutliers(fit, model, tolerance);
    if (!drop_outliers || worst < 0) return fit;
    // One at a time, the largest first: a blunder spreads into every
    // residual of the fit that holds it.
    if (left - 1 <= needed) {
      // With just the needed number of points the map fits them whatever their errors, so one more
      // must remain: a similarity may go from four points to three, but not from three to two.
      std::string ids;
      for (const std::size_t d : dropped) ids += (ids.empty() ? "" : ", ") + points[d].id;
      throw gk::Exception(
          "after " + std::to_string(dropped.size()) + " outliers dropped" +
          (ids.empty() ? "" : " (" + ids + ")") + ", " + points[static_cast<std::size_t>(worst)].id +
          " is one too: the " + std::to_string(left - 1) +
          " points left would be too few to check the " +
          (model == FitModel::Similarity ? "similarity (it takes more than 2)"
                                         : "affine map (it takes more than 3)"));
    }
    // `used` and `left` must change together, since the check above relies on the count; its
    // steady fall also ends the loop.
    used[static_cast<std::size_t>(worst)] = false;
    dropped.push_back(static_cast<std::size_t>(worst));
    --left;
  }
}

// Returns the first problem found, or an empty text. The mirror test comes first because the
// scales cannot show one: a11 = 1 with a22 = -1 gives both scales as 1 but a determinant of -1.
std::string FitProblem(const FitResult& fit, Extended tolerance) {
  const Keys& k = fit.keys;
  char text[160];
  // A local system's scale is within a few hundred ppm of 1; far from it,
  // or mirrored, the points are no pairs of one place.
  const Extended det = k.a11 * k.a22 - k.a12 * k.a21;
  // The local lengths of a unit step along X and along Y; in a similarity both equal the scale.
  const Extended sx = std::hypot(k.a11, k.a21), sy = std::hypot(k.a12, k.a22);
  if (!(det > 0)) {
    return "the keys would mirror the plane: are x and y (or X and Y) swapped?";
  }
  // Either scale may be the one out of range, while the message prints the first; hence its extra
  // words for an affine map.
  if (!(std::fabs(sx - 1) <= 0.01L && std::fabs(sy - 1) <= 0.01L)) {
    std::snprintf(text, sizeof text, "the keys' scale is %.6Lg%s, far from 1", sx,
                  k.affine ? " (or the affine map's other)" : "");
    return std::string(text) + ": the common points are no pairs of the same places (are "
                               "some mixed up, or in other units?)";
  }
  // A tolerance of 0.05 m allows an RMS of 0.15 m; without one the limit is 1 m.
  const Extended limit = tolerance > 0 ? 3 * tolerance : 1.0L;
  if (fit.rms > limit) {
    std::snprintf(text, sizeof text, "the RMS is %.3Lf m, more than %s%.3Lf m", fit.rms,
                  tolerance > 0 ? "three times the tolerance, " : "", limit);
    return std::string(text) + (tolerance > 0 ? ": say --drop-outliers, or check the points"
                                              : ": say --tolerance if so rough a fit is meant");
  }
  return "";
}

}  // namespace geodesy
