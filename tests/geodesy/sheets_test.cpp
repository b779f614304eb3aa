// Map sheets at the function level: the names of a point's sheets and the
// frames read back from those names come from one table of the series'
// levels, so a sheet's frame must hold the points that are named by it.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "point.hpp"
#include "sheets.hpp"

namespace geodesy {
namespace {

constexpr long long kDegree = 7200;  // half arc seconds

// Height and width of a sheet of each scale, in half arc seconds.
struct Size {
  int scale;
  long long height, width;
};
constexpr Size kSizes[] = {
    {1000000, 4 * kDegree, 6 * kDegree}, {500000, 2 * kDegree, 3 * kDegree},
    {200000, 4800, kDegree},             {100000, 2400, 3600},
    {50000, 1200, 1800},                 {25000, 600, 900},
    {10000, 300, 450},                   {5000, 150, 225},
    {2000, 50, 75},
};

// Points over the whole series, off the lines and on them: every sheet named
// has a frame of its scale's size that holds the point, and whose corners
// are named by that sheet again (its south-west corner, and the point just
// inside its north-east corner).
TEST(Sheets, FramesHoldThePointsTheirNamesCameFrom) {
  std::set<std::string> seen;
  for (long long lat = 0; lat < 88 * kDegree; lat += 4 * kDegree / 7 + 131) {
    for (long long lon = 0; lon < 360 * kDegree; lon += 6 * kDegree / 5 + 977) {
      for (const Sheet& sheet : SheetsOf(lat, lon)) {
        if (!seen.insert(sheet.name).second) continue;
        const SheetFrame f = FrameOf(sheet.name);
        EXPECT_EQ(f.scale, sheet.scale) << sheet.name;
        for (const Size& s : kSizes)
          if (s.scale == sheet.scale) {
            EXPECT_EQ(f.height, s.height) << sheet.name;
            EXPECT_EQ(f.width, s.width) << sheet.name;
          }
        EXPECT_TRUE(lat >= f.south && lat < f.south + f.height && lon >= f.west &&
                    lon < f.west + f.width)
            << sheet.name;
        const long long zone_column = f.west / (6 * kDegree) + 1;
        EXPECT_EQ(f.zone, zone_column > 30 ? zone_column - 30 : zone_column + 30) << sheet.name;
        for (const auto& [b, l] : {std::pair{f.south, f.west},
                                   std::pair{f.south + f.height - 1, f.west + f.width - 1}}) {
          const std::vector<Sheet> again = SheetsOf(b, l, sheet.scale);
          ASSERT_EQ(again.size(), 1u);
          EXPECT_EQ(again[0].name, sheet.name);
        }
        // A name published for sheets side by side: their frame, which
        // holds the point, as wide as they are, each of them naming it.
        if (sheet.published.empty() || !seen.insert(sheet.published).second) continue;
        const SheetFrame group = FrameOf(sheet.published);
        const long long n = std::count(sheet.published.begin(), sheet.published.end(), ',') + 1;
        EXPECT_EQ(group.scale, sheet.scale) << sheet.published;
        EXPECT_EQ(group.width, n * f.width) << sheet.published;
        EXPECT_TRUE(lat >= group.south && lat < group.south + group.height &&
                    lon >= group.west && lon < group.west + group.width)
            << sheet.published;
        for (long long j = 0; j < n; ++j) {
          const Sheet each = SheetsOf(group.south, group.west + j * f.width, sheet.scale).at(0);
          EXPECT_EQ(each.published, sheet.published) << each.name;
        }
      }
    }
  }
  EXPECT_GT(seen.size(), 20000u);
}

TEST(Sheets, PointsOutsideTheSeriesNameTheirInput) {
  const struct {
    long long lat, lon;
    int scale;
    Input input;
    const char* message;
  } cases[] = {
      {-1, 0, 0, Input::Latitude,
       "the sheets of this series are in the northern hemisphere: the latitude is south of the "
       "equator"},
      {90 * kDegree + 1, 0, 0, Input::Latitude, "the latitude is beyond 90 degrees"},
      {0, 360 * kDegree + 1, 0, Input::Longitude, "the longitude is outside -180 to 180 degrees"},
      {0, -1, 0, Input::Longitude, "the longitude is outside -180 to 180 degrees"},
      {89 * kDegree, 0, 100000, Input::Latitude,
       "the polar sheets Z (88 to 90 degrees) are not divided in this series"},
  };
  for (const auto& c : cases) {
    try {
      SheetsOf(c.lat, c.lon, c.scale);
      ADD_FAILURE() << c.message;
    } catch (const PointError& e) {
      EXPECT_EQ(e.input(), c.input) << c.message;
      EXPECT_EQ(e.message(), c.message);
    }
  }
  // 90 degrees and 180 degrees close the last sheets.
  EXPECT_EQ(SheetsOf(90 * kDegree, 360 * kDegree, 1000000)[0].name, "Z-60");
}

TEST(Sheets, NamesThatAreNoSheetsSayWhichPiece) {
  const std::pair<const char*, const char*> cases[] = {
      {"N", "it needs a row letter and a column, as N-37"},
      {"N-0037", "the column '0037' is not a number from 1 to 60"},
      {"Z-1-А", "the polar sheets Z are not divided"},
      {"N-37-144-Д", "'Д' is neither a 1:50,000 sheet (А Б В Г) nor a 1:5,000 one ((1) to (256))"},
      {"N-37-144-(12-к)", "'к' is not a 1:2,000 sheet, а to и"},
      {"N-37-144-(12)-а", "nothing follows the 1:5000 sheet, not 'а'"},
      {"N-37-144-А-д", "'д' is not a 1:25,000 sheet (а б в г)"},
      {"N-37-144-А-а-01", "'01' is not a 1:10,000 sheet (1 2 3 4)"},
      {"N-37-144-А-а-4-1", "nothing follows the 1:10000 sheet, not '1'"},
  };
  for (const auto& [name, why] : cases) {
    try {
      FrameOf(name);
      ADD_FAILURE() << name;
    } catch (const PointError& e) {
      EXPECT_EQ(e.message(), "'" + std::string(name) + "' is not a sheet of the series: " + why);
    }
  }
  // A 1:100,000 number may carry leading zeros.
  EXPECT_EQ(FrameOf("N-37-004").west, FrameOf("N-37-4").west);
}

}  // namespace
}  // namespace geodesy
