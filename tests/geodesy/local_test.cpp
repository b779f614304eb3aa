// Local systems: the keys file, the similarity and its inverse, and keys
// fitted to common points.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "local.hpp"
#include "point.hpp"
#include "transforms.hpp"

namespace {

using geodesy::Keys;
using gk::Extended;

// The tests below lean on these exact characters. OtherFormsOfTheSameKeys searches for the scale
// and rotation text, and std::string::replace throws if find comes back with npos. The minus sits
// on a zero degree field, so a reader that took the sign from the number -0 would lose it; the
// angle is -(10/60 + 30.25/3600), about -0.17507 degrees.
const char* const kExample =
    "name = МСК-50 зона 1 (пример)\n"
    "cm = 38 29 0              # central meridian\n"
    "x0 = 6170000.000\n"
    "y0 = 30000.000\n"
    "x0_local = 10000.000\n"
    "y0_local = 20000,000      # a decimal comma, as offices write them\n"
    "rotation = -0 10 30.25\n"
    "scale = 1.0000125\n";

TEST(Keys, TheSimilarityAsWritten) {
  const Keys k = geodesy::ReadKeys(kExample);
  EXPECT_EQ(k.name, "МСК-50 зона 1 (пример)");
  // Neighbouring doubles near 38 are about 7e-15 apart, so a tolerance of 1e-15 asks for the same
  // double.
  EXPECT_NEAR(static_cast<double>(k.central_meridian), 38 + 29 / 60.0, 1e-15);
  // A point 1 km north and 1 km east of the origin: theta is negative, the
  // local axes turned anticlockwise, so the point is less far along x and
  // further along y.
  Extended x, y;
  // With theta about -0.0030555 radians this gives x near 10996.952 and y near 21003.063.
  k.ToLocal(6171000, 31000, x, y);
  const double t = -(10 / 60.0 + 30.25 / 3600) * M_PI / 180, m = 1.0000125;
  EXPECT_NEAR(static_cast<double>(x), 10000 + m * (1000 * std::cos(t) + 1000 * std::sin(t)), 1e-9);
  EXPECT_NEAR(static_cast<double>(y), 20000 + m * (-1000 * std::sin(t) + 1000 * std::cos(t)), 1e-9);
  // These two bounds check the sense of the rotation without the formula, so a sign turned both
  // here and in ToLocal would still show.
  EXPECT_LT(x, 11000);
  EXPECT_GT(y, 21000);
}

// Forward to the local system and back, through the printed millimetres
// and 0.0001 arc seconds, over a grid around the origin.
TEST(Keys, RoundTripThroughTheConversions) {
  geodesy::Settings settings;
  // Forward and Inverse get the same settings, so both work with this one set of keys.
  settings.keys = std::make_shared<Keys>(geodesy::ReadKeys(kExample));
  geodesy::Transforms transforms;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      // Longitude minutes run 10, 19, 28, 37, 46, which puts points on both sides of the central
      // meridian at 38 29.
      const std::string lat_s = std::to_string(7 * i) + ".25", lon_m = std::to_string(10 + 9 * j);
      geodesy::ForwardPoint p{{"55", "40", lat_s}, {"38", lon_m, "12.5"}, "", ""};
      geodesy::ForwardResult f;
      geodesy::Forward(settings, p, transforms, f);
      std::string x, y;
      gk::AppendX(x, f.numbers.X);
      gk::AppendY(y, f.numbers.Y);
      geodesy::InverseResult r;
      geodesy::Inverse(settings, {x, y, {}}, transforms, r);
      const Extended lat = 55 + 40 / 60.0L + std::stold(lat_s) / 3600;
      const Extended lon = 38 + std::stold(lon_m) / 60 + 12.5L / 3600;
      // 0.0001 arc seconds is about 3 mm of latitude and under 2 mm of longitude here, which
      // leaves room for the half millimetre lost in printing x and y.
      EXPECT_NEAR(static_cast<double>((r.numbers.Latitude - lat) * 3600), 0, 0.0001) << x << " " << y;
      EXPECT_NEAR(static_cast<double>((r.numbers.Longitude - lon) * 3600), 0, 0.0001) << x << " " << y;
      Extended X, Y, x2, y2;
      // The similarity and its inverse alone, on unprinted numbers, so the tolerance can be far
      // tighter than the one above.
      settings.keys->FromLocal(f.numbers.X, f.numbers.Y, X, Y);
      settings.keys->ToLocal(X, Y, x2, y2);
      EXPECT_NEAR(static_cast<double>(x2 - f.numbers.X), 0, 1e-7);
      EXPECT_NEAR(static_cast<double>(y2 - f.numbers.Y), 0, 1e-7);
    }
}

TEST(Keys, FaultsNameTheirLine) {
  const struct {
    const char* text;
    // 0 is expected where no single line is at fault: a key is missing, or two ways of giving the
    // keys are mixed.
    int line;
    // Only a part of the message, looked for with find.
    const char* says;
  } cases[] = {
      {"cm = 39\nxo = 1\n", 2, "unknown key 'xo'"},
      {"cm = 39\ncm = 40\n", 2, "cm is given twice (first on line 1)"},
      {"cm = 39\nx0 6170000\n", 2, "is not a 'name = value' line"},
      {"cm = 39\nx0 = 6l70000\n", 2, "x0 '6l70000' is not a number"},
      {"cm = 39 70 0\n", 1, "cm '39 70 0' is not an angle"},
      {"cm = 39\nx0 = 1\ny0 = 1\nx0_local = 1\ny0_local = 1\nrotation = 1e400\nscale = 1\n", 6,
       "rotation '1e400' is out of range (at most 360)"},
      {"cm = 39\nx0 = 1\ny0 = 1\nx0_local = 1\ny0_local = 1\nrotation = 0\nscale_ppm = -2e6\n",
       7, "scale_ppm '-2e6' is out of range"},
      {"cm = 39\nx0 = 1\ny0 = 1\nx0_local = 1\ny0_local = 1\nrotation = 0\n", 0,
       "the keys lack scale"},
      {"cm = 39\nx0 = 1\ny0 = 1\nx0_local = 1\ny0_local = 1\nrotation = 0\nscale = 1\na11 = 1\n",
       0, "one or the other"},
      {"x0 = 1\ny0 = 1\nx0_local = 1\ny0_local = 1\nrotation = 0\nscale = 1\n", 0,
       "the keys lack cm"},
  };
  // The short texts lack other keys too, so a fault in a line has to be reported ahead of the
  // missing keys.
  for (const auto& c : cases) {
    try {
      geodesy::ReadKeys(c.text);
      ADD_FAILURE() << c.text;
    } catch (const geodesy::KeysError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
      EXPECT_NE(e.message().find(c.says), std::string::npos) << e.message();
    }
  }
}

// scale_ppm and decimal degrees say the same as scale and D M S.
TEST(Keys, OtherFormsOfTheSameKeys) {
  const Keys a = geodesy::ReadKeys(kExample);
  std::string text = kExample;
  // 12.5 parts per million is 1 + 12.5e-6 = 1.0000125. The count 17 is the length of the text
  // replaced, as 11 is for the rotation below.
  text.replace(text.find("scale = 1.0000125"), 17, "scale_ppm = 12.5");
  text.replace(text.find("-0 10 30.25"), 11, "-0.17506944444444444444");
  const Keys b = geodesy::ReadKeys(text);
  EXPECT_NEAR(static_cast<double>(a.a11 - b.a11), 0, 1e-15);
  EXPECT_NEAR(static_cast<double>(a.a12 - b.a12), 0, 1e-15);
  // And the keys written out read back as themselves.
  const Keys c = geodesy::ReadKeys(geodesy::KeysText(a));
  EXPECT_EQ(c.name, a.name);
  EXPECT_NEAR(static_cast<double>(a.a12 - c.a12), 0, 1e-12);
}

// Points of known keys, with noise, and a blunder where asked.
std::vector<geodesy::CommonPoint> Common(const Keys& truth, int n, double noise, int blunder,
                                         std::vector<geodesy::CommonPoint>* exact = nullptr) {
  // A fixed seed repeats the same points on every run. The standard fixes the engine's sequence
  // but not that of the distributions, so another standard library may draw other points, and the
  // tolerances must not be tuned to one set.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> spread(-6000, 6000);
  std::normal_distribution<double> error(0, noise);
  std::vector<geodesy::CommonPoint> points;
  for (int i = 0; i < n; ++i) {
    geodesy::CommonPoint p;
    p.id = "P" + std::to_string(i + 1);
    p.X = 6170000 + spread(random);
    p.Y = 30000 + spread(random);
    truth.ToLocal(p.X, p.Y, p.x, p.y);
    // Copied before the noise goes on, so exact holds what the true keys give.
    if (exact) exact->push_back(p);
    // blunder is an index from 0, while the ids count from 1: index 5 is P6. -1 matches no point.
    // The noise is drawn whether or not there is a blunder, so two calls with the same n and noise
    // differ only by this 0.5 m.
    p.x += error(random) + (i == blunder ? 0.5 : 0);
    p.y += error(random);
    points.push_back(p);
  }
  return points;
}

TEST(Fit, RecoversTheKeysAndFlagsTheBlunder) {
  Keys truth = geodesy::ReadKeys(kExample);
  std::vector<geodesy::CommonPoint> exact;
  const auto points = Common(truth, 8, 0.001, -1, &exact);
  const geodesy::FitResult fit = geodesy::Fit(points, geodesy::FitModel::Similarity);
  for (const auto& p : exact) {
    Extended x, y;
    fit.keys.ToLocal(p.X, p.Y, x, y);
    // Checked against the exact points rather than the noisy ones, so this measures the error of
    // the keys and not the noise.
    EXPECT_LT(std::hypot(static_cast<double>(x - p.x), static_cast<double>(y - p.y)), 0.002) << p.id;
  }
  // The rotation is in degrees; times 3600 it should be near -630.25 arc seconds. An error of 0.1
  // would move a point 6 km away by about 3 mm.
  EXPECT_NEAR(static_cast<double>(fit.keys.rotation * 3600), -(10 * 60 + 30.25), 0.1);

  auto blundered = Common(truth, 8, 0.001, 5);
  geodesy::FitResult bad = geodesy::Fit(blundered, geodesy::FitModel::Similarity);
  // The result is the index of the worst point, and the flag is set in bad itself, which is why
  // bad is not const.
  EXPECT_EQ(geodesy::MarkOutliers(bad, geodesy::FitModel::Similarity, 0), 5);
  EXPECT_TRUE(bad.residuals[5].outlier);
  std::vector<bool> used(8, true);
  used[5] = false;
  const geodesy::FitResult again = geodesy::Fit(blundered, geodesy::FitModel::Similarity, used);
  // A point left out of the fit still gets a residual from the fitted keys. It no longer pulls
  // them towards itself, so nearly the whole 0.5 m shows.
  EXPECT_NEAR(static_cast<double>(again.residuals[5].dx), 0.5, 0.005);
  // The RMS covers only the points used: the 0.5 m residual alone would make it at least 0.5 /
  // sqrt(8), about 0.18.
  EXPECT_LT(again.rms, 0.002);
}

// Three blunders of 30, 150 and 1000 mm among twelve points without noise:
// dropped one at a time, the largest first, all three go, by the default
// limit and by a tolerance of 15 mm; what is left fits to the millimetre.
TEST(Fit, DropsOutliersOneAtATimeTheLargestFirst) {
  const Keys truth = geodesy::ReadKeys(kExample);
  auto points = Common(truth, 12, 0, -1);
  points[2].x += 0.030;
  points[7].y -= 0.150;
  points[10].x += 1.000;
  // A tolerance of 0 selects the default limit.
  for (const Extended tolerance : {Extended(0), Extended(0.015L)}) {
    std::vector<std::size_t> dropped;
    const geodesy::FitResult fit = geodesy::FitWithOutliers(
        points, geodesy::FitModel::Similarity, tolerance, true, dropped);
    // The order matters. The 1 m blunder shifts a fit of twelve points by about 1/12 m, or 83 mm,
    // which is more than the 30 mm blunder, so the small one can be judged only after the large
    // ones are gone.
    EXPECT_EQ(dropped, (std::vector<std::size_t>{10, 7, 2})) << static_cast<double>(tolerance);
    EXPECT_LT(fit.rms, 0.001);
    EXPECT_EQ(geodesy::FitProblem(fit, tolerance), "");
    // Kept, the three are flagged with their own sizes.
    const geodesy::FitResult kept =
        geodesy::FitWithOutliers(points, geodesy::FitModel::Similarity, tolerance, false, dropped);
    EXPECT_TRUE(kept.residuals[10].outlier);
    // dropped still held three indices from the call before, so this also shows that the call
    // clears it.
    EXPECT_TRUE(dropped.empty());
  }
  // A millimetre's noise-free half is no outlier (the limit's floor).
  auto fine = Common(truth, 12, 0, -1);
  fine[4].x += 0.0005;
  std::vector<std::size_t> dropped;
  geodesy::FitWithOutliers(fine, geodesy::FitModel::Similarity, 0, true, dropped);
  EXPECT_TRUE(dropped.empty());
  // Where every point is off, dropping runs out of points: an error that
  // says how many went.
  auto wild = Common(truth, 5, 0, -1);
  // Offsets of 0, 3, 12, 27 and 48 m, far beyond the 10 mm tolerance.
  for (std::size_t i = 0; i < wild.size(); ++i) wild[i].x += 3.0 * static_cast<double>(i * i);
  try {
    geodesy::FitWithOutliers(wild, geodesy::FitModel::Similarity, 0.01L, true, dropped);
    ADD_FAILURE() << "no error";
  } catch (const gk::Exception& e) {
    EXPECT_NE(e.message().find("outliers dropped"), std::string::npos) << e.message();
    EXPECT_NE(e.message().find("too few to check the similarity"), std::string::npos)
        << e.message();
  }
}

// Keys no local system has: mirrored points, a scale far from 1, an RMS
// beyond the tolerance.
TEST(Fit, KeysThatCannotBeMeantAreAProblem) {
  const Keys truth = geodesy::ReadKeys(kExample);
  auto mirrored = Common(truth, 8, 0, -1);
  // Swapping the axes is a reflection. A similarity only turns and scales, so its best fit shrinks
  // instead; an affine fit can follow the reflection, and is caught as a mirror.
  for (auto& p : mirrored) std::swap(p.x, p.y);
  const auto similarity = geodesy::Fit(mirrored, geodesy::FitModel::Similarity);
  EXPECT_NE(geodesy::FitProblem(similarity, 0).find("far from 1"), std::string::npos)
      << geodesy::FitProblem(similarity, 0);
  const auto affine = geodesy::Fit(mirrored, geodesy::FitModel::Affine);
  EXPECT_NE(geodesy::FitProblem(affine, 0).find("mirror"), std::string::npos);
  auto rough = Common(truth, 8, 0.05, -1);
  const auto fit = geodesy::Fit(rough, geodesy::FitModel::Similarity);
  EXPECT_EQ(geodesy::FitProblem(fit, 0.1L), "");
  // The limit here is 30 mm, which noise of 50 mm exceeds; with a tolerance of 0.1 it is 300 mm.
  EXPECT_NE(geodesy::FitProblem(fit, 0.01L).find("three times the tolerance"), std::string::npos);
  // Two points give four equations for the four unknowns of a similarity, leaving none to check
  // it.
  EXPECT_EQ(geodesy::Fit(Common(truth, 2, 0, -1), geodesy::FitModel::Similarity).redundancy, 0);
}

TEST(Fit, AffineTakesAShear) {
  Keys truth = geodesy::ReadKeys(kExample);
  truth.affine = true;
  // 6000 m from the origin this moves a point by 1.2 m. A similarity can take up part of that by
  // turning, and the rest stays in its residuals.
  truth.a12 += 0.0002;  // a shear that no similarity has
  std::vector<geodesy::CommonPoint> exact;
  const auto points = Common(truth, 10, 0.0005, -1, &exact);
  const auto similarity = geodesy::Fit(points, geodesy::FitModel::Similarity);
  EXPECT_GT(similarity.rms, 0.1);
  const auto affine = geodesy::Fit(points, geodesy::FitModel::Affine);
  EXPECT_LT(affine.rms, 0.001);
  EXPECT_NEAR(static_cast<double>(affine.keys.a12 - truth.a12), 0, 1e-7);
}

TEST(Fit, RefusesWhatDoesNotFixTheKeys) {
  geodesy::CommonPoint a{"A", 6170000, 30000, 10000, 20000};
  geodesy::CommonPoint b{"B", 6171000, 31000, 11000, 21000};
  // The points step by 1000 m along both axes, so the three lie on one line, and an affine fit
  // learns nothing about the direction across it.
  geodesy::CommonPoint c{"C", 6172000, 32000, 12000, 22000};
  const struct {
    std::vector<geodesy::CommonPoint> points;
    geodesy::FitModel model;
    const char* says;
  } cases[] = {
      {{a}, geodesy::FitModel::Similarity, "at least 2 common points, not 1"},
      {{a, a, a}, geodesy::FitModel::Similarity, "all in one place"},
      {{a, b}, geodesy::FitModel::Affine, "at least 3"},
      {{a, b, c}, geodesy::FitModel::Affine, "all on one line"},
  };
  // Inside this loop c is a case and hides the point c above.
  for (const auto& c : cases) {
    try {
      geodesy::Fit(c.points, c.model);
      ADD_FAILURE() << c.says;
    } catch (const gk::Exception& e) {
      EXPECT_NE(e.message().find(c.says), std::string::npos) << e.message();
    }
  }
}

}  // namespace
