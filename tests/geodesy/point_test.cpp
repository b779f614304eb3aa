// One point through geodesy/ at the function level: the classic digits, the
// input each failure is about, and the datums as values.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "extended.hpp"
#include "fpu.hpp"
#include "numtext.hpp"
#include "point.hpp"

namespace geodesy {
namespace {

using gk::AngleForm;

ForwardPoint Point(std::string_view lat_s, std::string_view cm = "21",
                   std::string_view zone_type = "6") {
  ForwardPoint p;
  p.latitude = {"51", "38", lat_s, AngleForm::Dms};
  p.longitude = {"24", "02", "13.1360", AngleForm::Dms};
  p.central_meridian = cm;
  p.zone_type = zone_type;
  return p;
}

class PointTest : public testing::Test {
 protected:
  void SetUp() override { gk::InitNumericEnvironment(); }
  Transforms transforms;
};

TEST_F(PointTest, ForwardGivesTheWindowsDigitsOnEveryRoad) {
  ForwardResult r;
  Forward(Settings{}, Point("43.9023"), transforms, r);
  EXPECT_TRUE(r.has_line && r.six_degree_zone);
  EXPECT_EQ(gk::FormatFixed(r.numbers.X, 11, 3), "5728374.724");
  EXPECT_EQ(gk::FormatGeneral(r.numbers.Zone), "4");
  EXPECT_EQ(gk::FormatFixed(r.numbers.Y, 10, 3), "710198.207");
  EXPECT_EQ(r.warning, "");
  // The road through parsed values (the meridian of the zone that holds
  // the point, 27) gives the bits of the window's own conversion about 27.
  ForwardResult automatic, typed;
  Forward(Settings{}, Point("43.9023", "auto"), transforms, automatic);
  Forward(Settings{}, Point("43.9023", "27"), transforms, typed);
  EXPECT_EQ(gk::FormatGeneral(automatic.numbers.Zone), "5");
  for (const auto& [a, t] : {std::pair{automatic.numbers.X, typed.numbers.X},
                             {automatic.numbers.Y, typed.numbers.Y}})
    EXPECT_EQ(gk::ToBits(a), gk::ToBits(t));
  // Any zone type but 6 or 3 gives no line, as in the window, without the checks.
  Settings unchecked;
  unchecked.range_checks = false;
  Forward(unchecked, Point("43.9023", "21", "7"), transforms, r);
  EXPECT_FALSE(r.has_line);
}

TEST_F(PointTest, FailuresNameTheirInput) {
  const struct {
    const char* what;
    ForwardPoint point;
    Input input;
    const char* message;
  } cases[] = {
      {"seconds", Point("x"), Input::LatitudeSeconds, "'x' is not a valid floating point value"},
      {"seconds, auto", Point("x", "auto"), Input::LatitudeSeconds,
       "'x' is not a valid floating point value"},
      {"meridian", Point("43.9023", "y"), Input::CentralMeridian,
       "'y' is not a valid floating point value"},
      {"seconds 60", Point("60"), Input::LatitudeSeconds,
       "the seconds are 60, not from 0 to under 60"},
      {"zone meridian", Point("43.9023", "22"), Input::CentralMeridian,
       "a 6-degree zone has the central meridian 6n - 3 (3, 9, ..., 357), not 22"},
      {"zone type", Point("43.9023", "21", "7"), Input::ZoneType,
       "the zone type is 6 or 3, not '7'"},
  };
  for (const auto& c : cases) {
    ForwardResult r;
    try {
      Forward(Settings{}, c.point, transforms, r);
      ADD_FAILURE() << c.what;
    } catch (const PointError& e) {
      EXPECT_EQ(e.input(), c.input) << c.what;
      EXPECT_EQ(e.message(), c.message) << c.what;
    }
  }
  // Inverse: a 3-degree zone needs its meridian; 6-degree zone digits 1 to 60.
  InverseResult r;
  InversePoint three{"5728374.726", "4710198.207", {PlaneSystem::Zone::ThreeDegree, "auto"}};
  EXPECT_THROW(Inverse(Settings{}, three, transforms, r), PointError);
  InversePoint six{"5728374.726", "61710198.207", {}};
  try {
    Inverse(Settings{}, six, transforms, r);
    ADD_FAILURE();
  } catch (const PointError& e) {
    EXPECT_EQ(e.input(), Input::Y);
  }
  three.y = "210198.207";
  three.plane.central_meridian = "21";
  Inverse(Settings{}, three, transforms, r);
  EXPECT_EQ(gk::FormatGeneral(r.numbers.LatitudeDegrees), "51");
}

#ifdef GK_WITH_GEODESY
// WGS 84 by EPSG:5044 is GOST R 51794-2008's Helmert transformation in the
// coordinate frame convention; the same numbers taken as position vector
// rotations turn the other way, some 20 m off at 55 degrees north.
TEST_F(PointTest, DatumsAreValues) {
  Helmert gost;
  gost.tx = 23.57, gost.ty = -140.95, gost.tz = -79.8;
  gost.rx = 0, gost.ry = -0.35, gost.rz = -0.79, gost.scale_ppm = -0.22;
  gost.convention = RotationConvention::CoordinateFrame;
  Helmert wrong = gost;
  wrong.convention = RotationConvention::PositionVector;
  const Datum epsg = Wgs84Datum();
  const Datum helmert = HelmertDatum("gost", gost, true);
  const Datum turned = HelmertDatum("turned", wrong, true);
  EXPECT_FALSE(epsg.IsSk42());
  EXPECT_TRUE(Sk42Datum().IsSk42());
  for (const auto& [lat0, lon0] : {std::pair{55.75, 37.62}, {43.1, 131.9}, {68.97, 33.08}}) {
    double lat = lat0, lon = lon0, hlat = lat0, hlon = lon0, tlat = lat0, tlon = lon0;
    transforms.FromSk42(epsg, lat, lon);
    transforms.FromSk42(helmert, hlat, hlon);
    transforms.FromSk42(turned, tlat, tlon);
    EXPECT_NEAR(hlat, lat, 1e-9);
    EXPECT_NEAR(hlon, lon, 1e-9);
    EXPECT_GT(std::hypot(tlat - lat, (tlon - lon) * std::cos(lat0 * M_PI / 180)), 1e-4);
    transforms.ToSk42(helmert, hlat, hlon);  // PROJ's inverse Helmert: to a millimetre
    EXPECT_NEAR(hlat, lat0, 1e-8);
    EXPECT_NEAR(hlon, lon0, 1e-8);
  }
  // The area of use comes with an EPSG operation; a pipeline of one's own
  // parameters has SK-42's, where they start from.
  EXPECT_TRUE(transforms.OutsideAreaOfUse(epsg, 10, 10));
  EXPECT_TRUE(transforms.OutsideAreaOfUse(helmert, 10, 10));
  EXPECT_FALSE(transforms.OutsideAreaOfUse(helmert, 55.75, 37.6));
}
#endif

}  // namespace
}  // namespace geodesy
