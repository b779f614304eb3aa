#pragma once
// Local plane systems (the regional and city systems of cadastral and
// engineering surveys), reached from SK-42 Gauss-Krueger coordinates by
// their keys: the central meridian of the 3-degree zone they start from, an
// origin in that zone and in the local system, and a similarity (rotation
// and scale) or an affine map between them:
//
//   x = x0_local + a11 (X - x0) + a12 (Y - y0)
//   y = y0_local + a21 (X - x0) + a22 (Y - y0)
//
// A similarity of rotation t and scale m has a11 = a22 = m cos t and
// a12 = -a21 = m sin t: a positive t turns the local axes clockwise from
// SK-42's. X, Y are what the classic conversion gives about the meridian
// (plain Y, no false easting).

#include <string>
#include <string_view>
#include <vector>

#include "errors.hpp"
#include "extended.hpp"

namespace geodesy {

using gk::Extended;

struct Keys {
  std::string name;
  Extended central_meridian = 0;  // degrees
  std::string central_meridian_text;  // as the keys give it
  Extended x0 = 0, y0 = 0, x0_local = 0, y0_local = 0;  // metres
  Extended a11 = 1, a12 = 0, a21 = 0, a22 = 1;
  bool affine = false;  // given (or fitted) as the four factors, not a rotation and a scale
  Extended rotation = 0;  // degrees, of a similarity
  Extended scale = 1;

  // Keys of a similarity.
  static Keys Similarity(Extended rotation_degrees, Extended scale);

  void ToLocal(Extended X, Extended Y, Extended& x, Extended& y) const;
  // The exact inverse of ToLocal (up to rounding).
  // @exception gk::Exception keys whose map has no inverse
  void FromLocal(Extended x, Extended y, Extended& X, Extended& Y) const;
};

// A fault of a keys file, with its line (0: the file as a whole).
class KeysError : public gk::Exception {
 public:
  KeysError(int line, std::string message) : Exception(std::move(message)), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// An angle as keys files give it: degrees ("38.5", "38,5"), or D M S with
// the sign in front ("-0 10 30.25"). False when it is neither.
bool ReadDegrees(std::string_view text, gk::Extended& degrees);

// Reads keys from the text of a keys file (UTF-8): "name = value" lines,
// "#" starts a comment. The names: name, cm, x0, y0, x0_local, y0_local, and
// rotation with scale (or scale_ppm), or a11, a12, a21, a22. Numbers take "."
// or "," as decimal separator; cm and rotation are degrees, or D M S with the
// sign in front. Keys without a name are named by `file`'s last part (a
// path). @exception KeysError
Keys ReadKeys(std::string_view text, std::string_view file = {});

// The keys as a keys file, which ReadKeys reads back.
std::string KeysText(const Keys& keys);

// Keys fitted by least squares to points known in both systems.
enum class FitModel { Similarity, Affine };

struct CommonPoint {
  std::string id;
  Extended X, Y;  // SK-42, in the zone about the keys' meridian
  Extended x, y;  // local
};

struct FitResult {
  // x0, y0: the centroid of the points used, rounded to the metre; named
  // "fitted to N common points", without a central meridian.
  Keys keys;
  struct Residual {
    Extended dx, dy, d;  // metres: local as given minus local as the keys give it
    bool used = true;    // false: dropped as an outlier
    bool outlier = false;
  };
  std::vector<Residual> residuals;  // one a point, in their order
  Extended rms = 0;                 // of the points used, metres
  long redundancy = 0;              // coordinates beyond the parameters: 0, nothing checked
};

// Fits the model to the points; `used` picks which take part (all when
// empty). @exception gk::Exception fewer points than the model needs, or
// points that do not fix it (all in one place, or on one line for the affine)
FitResult Fit(const std::vector<CommonPoint>& points, FitModel model,
              const std::vector<bool>& used = {});

// The |d| beyond which point i is an outlier: the tolerance, or (0) three
// times the standard deviation of unit weight of the other points used
// (their squared |d| over their 2n - 4 or 2n - 6 degrees of freedom), and
// at least 1 mm; infinite where the others leave no freedom.
Extended OutlierLimit(const FitResult& fit, std::size_t i, FitModel model, Extended tolerance);

// Marks as outliers the points used whose |d| exceeds their limit; returns
// the index of the largest, or -1.
long MarkOutliers(FitResult& fit, FitModel model, Extended tolerance);

// Fit with the outliers marked; with drop_outliers, the largest outlier
// dropped and the rest fitted again, one at a time, until none is left;
// `dropped` their indices in that order. @exception gk::Exception as Fit,
// or too few points would be left to check the fit
FitResult FitWithOutliers(const std::vector<CommonPoint>& points, FitModel model,
                          Extended tolerance, bool drop_outliers,
                          std::vector<std::size_t>& dropped);

// Why keys that fit cannot be meant: they mirror the plane, their scale is
// more than 1 % from 1, or the RMS is over three times the tolerance (over
// 1 m without one); "" when none holds.
std::string FitProblem(const FitResult& fit, Extended tolerance);

}  // namespace geodesy
