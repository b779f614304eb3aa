// gkconv sheet: the map sheets that hold a point, worked out by hand from
// the division of the series (rows and columns counted from the north-west).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "run.hpp"

namespace {

RunResult Gkconv(const std::vector<std::string>& args, const std::string& input = "") {
  return RunProgram(GKCONV_PATH, args, input, {"LC_ALL=C"});
}

struct SheetCase {
  const char* name;
  const char* latitude;
  const char* longitude;
  std::vector<std::string> sheets;  // 1:1,000,000 to 1:2,000
};

void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }

const SheetCase kSheetCases[] = {
    // Moscow: 3°45'20.87" north and 1°37'03.31" east of N-37's south-west
    // corner; 5.348' and 7.055' into its 1:100,000 sheet N-37-4.
    {"Moscow", "55°45'20.87\"", "37°37'03.31\"",
     {"N-37", "N-37-А", "N-37-II", "N-37-4", "N-37-4-В", "N-37-4-В-а", "N-37-4-В-а-4",
      "N-37-4-(180)", "N-37-4-(180-и)"}},
    // On the south line of N-37 and a second west of its east line: the
    // south-east sheet at every scale.
    {"SouthEastCorner", "52", "41°59'59\"",
     {"N-37", "N-37-Г", "N-37-XXXVI", "N-37-144", "N-37-144-Г", "N-37-144-Г-г",
      "N-37-144-Г-г-4", "N-37-144-(256)", "N-37-144-(256-и)"}},
    // On a corner of every scale: the sheet north and east of it, which is
    // the south-west sheet of each finer division.
    {"OnTheLines", "56", "42",
     {"O-38", "O-38-В", "O-38-XXXI", "O-38-133", "O-38-133-В", "O-38-133-В-в",
      "O-38-133-В-в-3", "O-38-133-(241)", "O-38-133-(241-ж)"}},
    // West of Greenwich: 3°30' W is 2°30' into column 30 (6° W to 0°); 50°10'
    // is 2°10' into row M, on the 10' line of the 1:100,000 sheet M-30-66.
    {"WestOfGreenwich", "50°10'", "W 3°30'",
     {"M-30", "M-30-А", "M-30-XV", "M-30-66", "M-30-66-А", "M-30-66-А-в", "M-30-66-А-в-3",
      "M-30-66-(113)", "M-30-66-(113-ж)"}},
};

class SheetTest : public testing::TestWithParam<SheetCase> {};

TEST_P(SheetTest, NamesEveryScale) {
  const SheetCase& c = GetParam();
  const RunResult r = Gkconv({"sheet", c.latitude, c.longitude});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string want;
  static const char* const kScales[] = {"1000000", "500000", "200000", "100000", "50000",
                                        "25000",   "10000",  "5000",   "2000"};
  for (std::size_t i = 0; i < c.sheets.size(); ++i)
    want += std::string(c.latitude) + "  " + c.longitude + "  1:" + kScales[i] + "  " +
            c.sheets[i] + "\n";
  EXPECT_EQ(r.out, want);
}

INSTANTIATE_TEST_SUITE_P(Points, SheetTest, testing::ValuesIn(kSheetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sheet, PublishedTogetherInTheNorth) {
  // North of 60 every map scale in pairs, north of 76 1:1,000,000 and
  // 1:100,000 in fours and 1:200,000 in threes; 1:500,000 and 1:50,000 to
  // 1:10,000 north of 76, and the plans, one by one. 90° and 180° close the
  // last sheets.
  const struct {
    const char *scale, *latitude, *longitude, *line;
  } cases[] = {
      {"1:1000000", "62", "97", "62  97  1:1000000  P-47  P-47,48"},
      {"1000000", "62", "103", "62  103  1:1000000  P-48  P-47,48"},
      {"1000000", "78", "91", "78  91  1:1000000  T-46  T-45,46,47,48"},
      {"100000", "63 30", "131 40", "63 30  131 40  1:100000  P-52-24  P-52-23,24"},
      {"100000", "76 10", "85 40", "76 10  85 40  1:100000  T-45-136  T-45-133,134,135,136"},
      {"200000", "63 30", "98 30", "63 30  98 30  1:200000  P-47-III  P-47-III,IV"},
      {"200000", "79 30", "88 30", "79 30  88 30  1:200000  T-45-V  T-45-IV,V,VI"},
      {"500000", "62", "97", "62  97  1:500000  P-47-А  P-47-А,Б"},
      {"50000", "63 30", "131 40", "63 30  131 40  1:50000  P-52-24-А  P-52-24-А,Б"},
      {"25000", "63 30", "131 40", "63 30  131 40  1:25000  P-52-24-А-г  P-52-24-А-в,г"},
      {"10000", "63 30", "131 40", "63 30  131 40  1:10000  P-52-24-А-г-3  P-52-24-А-г-3,4"},
      {"5000", "63 30", "131 40", "63 30  131 40  1:5000  P-52-24-(118)"},
      {"50000", "76 10", "85 40", "76 10  85 40  1:50000  T-45-136-А"},
      {"500000", "78", "91", "78  91  1:500000  T-46-А"},
      {"100000", "59 50", "131 40", "59 50  131 40  1:100000  O-52-12"},
      {"1000000", "90", "180", "90  180  1:1000000  Z-60"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Gkconv({"sheet", "--scale", c.scale, c.latitude, c.longitude}).out,
              std::string(c.line) + "\n");
}

TEST(Sheet, ErrorsAndBatch) {
  const RunResult south = Gkconv({"sheet", "S 10", "20"});
  EXPECT_EQ(south.status, 1);
  EXPECT_EQ(south.err,
            "gkconv: the sheets of this series are in the northern hemisphere: the latitude is "
            "south of the equator.\n");
  EXPECT_EQ(Gkconv({"sheet", "--scale", "1:3000", "1", "2"}).status, 2);
  const RunResult batch = Gkconv({"sheet", "--batch", "--scale", "1:100 000", "-j", "2"},
                                 "55 45 20.87 37 37 3.31\nx 1\n56°N 42°E\n");
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(batch.out,
            "55 45 20.87  37 37 3.31  1:100000  N-37-4\n56°N  42°E  1:100000  O-38-133\n");
  EXPECT_EQ(batch.err.substr(0, 39), "gkconv: line 2: column 1 (latitude): th");
}

struct FrameCase {
  const char* name;
  const char* header;               // the first line
  std::vector<std::string> corners;  // NW NE SE SW as "LAT_D LAT_M LAT_S  LON_D LON_M LON_S"
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

const FrameCase kFrameCases[] = {
    {"N-37", "N-37  1:1000000  zone 7, central meridian 39",
     {"56 0 0  36 0 0", "56 0 0  42 0 0", "52 0 0  42 0 0", "52 0 0  36 0 0"}},
    {"N-37-Б", "N-37-Б  1:500000  zone 7, central meridian 39",
     {"56 0 0  39 0 0", "56 0 0  42 0 0", "54 0 0  42 0 0", "54 0 0  39 0 0"}},
    {"N-37-XXXVI", "N-37-XXXVI  1:200000  zone 7, central meridian 39",
     {"52 40 0  41 0 0", "52 40 0  42 0 0", "52 0 0  42 0 0", "52 0 0  41 0 0"}},
    {"N-37-144", "N-37-144  1:100000  zone 7, central meridian 39",
     {"52 20 0  41 30 0", "52 20 0  42 0 0", "52 0 0  42 0 0", "52 0 0  41 30 0"}},
    {"N-37-4-В-а-4", "N-37-4-В-а-4  1:10000  zone 7, central meridian 39",
     {"55 47 30  37 33 45", "55 47 30  37 37 30", "55 45 0  37 37 30", "55 45 0  37 33 45"}},
    {"N-37-144-(256-и)", "N-37-144-(256-и)  1:2000  zone 7, central meridian 39",
     {"52 0 25  41 59 22.5", "52 0 25  42 0 0", "52 0 0  42 0 0", "52 0 0  41 59 22.5"}},
    // West of Greenwich: column 30 is zone 60, central meridian 357, and
    // sheet 66 (row 6, column 6) lies 3°30' to 3° W.
    {"M-30-66", "M-30-66  1:100000  zone 60, central meridian 357",
     {"50 20 0  356 30 0", "50 20 0  357 0 0", "50 0 0  357 0 0", "50 0 0  356 30 0"}},
    // Its east edge is Greenwich: 360 in zone 60, not 0.
    {"N-30", "N-30  1:1000000  zone 60, central meridian 357",
     {"56 0 0  354 0 0", "56 0 0  360 0 0", "52 0 0  360 0 0", "52 0 0  354 0 0"}},
    {"M-30-24-(160-е)", "M-30-24-(160-е)  1:2000  zone 60, central meridian 357",
     {"51 28 20  359 59 22.5", "51 28 20  360 0 0", "51 27 55  360 0 0", "51 27 55  359 59 22.5"}},
    // Sheets published side by side: one frame, in the zone of the first.
    {"P-47,48", "P-47,48  1:1000000  zone 17, central meridian 99",
     {"64 0 0  96 0 0", "64 0 0  108 0 0", "60 0 0  108 0 0", "60 0 0  96 0 0"}},
    {"P-52-23,24", "P-52-23,24  1:100000  zone 22, central meridian 129",
     {"63 40 0  131 0 0", "63 40 0  132 0 0", "63 20 0  132 0 0", "63 20 0  131 0 0"}},
    {"T-45-IV,V,VI", "T-45-IV,V,VI  1:200000  zone 15, central meridian 87",
     {"80 0 0  87 0 0", "80 0 0  90 0 0", "79 20 0  90 0 0", "79 20 0  87 0 0"}},
};

class FrameTest : public testing::TestWithParam<FrameCase> {};

// The corners as worked out from the division, and their X and Y the digits
// the forward conversion gives for the same texts.
TEST_P(FrameTest, CornersAndTheirPlaneCoordinates) {
  const FrameCase& c = GetParam();
  const RunResult r = Gkconv({"sheet", c.name});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string want = std::string(c.header) + "\n";
  static const char* const kCorners[] = {"NW", "NE", "SE", "SW"};
  const std::string cm = std::string(c.header).substr(std::string(c.header).rfind(' ') + 1);
  for (int i = 0; i < 4; ++i) {
    std::vector<std::string> args = {"forward"};
    std::istringstream parts(c.corners[i]);
    for (std::string part; parts >> part;) args.push_back(part);
    args.insert(args.end(), {cm, "6"});
    want += std::string(kCorners[i]) + "  " + Gkconv(args).out;
  }
  EXPECT_EQ(r.out, want);
}

INSTANTIATE_TEST_SUITE_P(Names, FrameTest, testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::to_string(info.index); });

// Frames pinned to figures from outside the program under test: the
// README's N-37-144, and the east corner of N-30 at Greenwich as the
// report of that fault worked it out (360 0 0 in zone 60).
TEST(Sheet, FramesPinned) {
  EXPECT_EQ(Gkconv({"sheet", "N-37-144"}).out,
            "N-37-144  1:100000  zone 7, central meridian 39\n"
            "NW  52 20 0  41 30 0  5803479.402  7 670406.043\n"
            "NE  52 20 0  42 0 0  5804774.982  7 704480.028\n"
            "SE  52 0 0  42 0 0  5767696.753  7 706014.756\n"
            "SW  52 0 0  41 30 0  5766397.323  7 671684.757\n");
  const std::string n30 = Gkconv({"sheet", "N-30"}).out;
  EXPECT_NE(n30.find("\nNE  56 0 0  360 0 0  6212735.395  60 687149.410\n"), std::string::npos)
      << n30;
}

// The range is checked on the exact position, before it is floored to half
// seconds; a table's rows are as wide as its header.
TEST(Sheet, RangeAndTableWidth) {
  for (const std::vector<std::string>& point :
       {std::vector<std::string>{"52", "360.0001"}, {"90 0 0.0001", "0"}, {"52", "-180.0001"}})
    EXPECT_EQ(Gkconv({"sheet", point[0], point[1]}).status, 1) << point[0] << " " << point[1];
  // East of 180 as the zones count it: 180.0001 is -179.9999.
  EXPECT_EQ(Gkconv({"sheet", "--scale", "1000000", "52", "180.0001"}).out,
            "52  180.0001  1:1000000  N-1\n");
  EXPECT_EQ(Gkconv({"sheet", "--scale", "1000000", "52", "180"}).out, "52  180  1:1000000  N-60\n");
  const RunResult table = Gkconv({"sheet", "--format", "table", "-t", ";", "--skip", "1", "--batch"},
                                 "lat;lon\n89;10\nx;1\n");
  std::istringstream rows(table.out);
  for (std::string row; std::getline(rows, row);)
    EXPECT_EQ(std::count(row.begin(), row.end(), ';'), 10) << row;
}

TEST(Sheet, NamesThatAreNoSheets) {
  const std::pair<const char*, const char*> cases[] = {
      {"W-1", "the row 'W' is not a letter from A to V, or Z."},
      {"N-61", "the column '61' is not a number from 1 to 60."},
      {"N-37-145", "'145' is none of А Б В Г (1:500,000), I to XXXVI (1:200,000) or 1 to 144 "
                   "(1:100,000)"},
      {"N-37-Б-1", "nothing follows the 1:500000 sheet, not '1'"},
      {"N-37-144-(257)", "'257' is not a 1:5,000 sheet, 1 to 256."},
      {"P-52-24,25", "the sheet P-52-24 is published as P-52-23,24."},
      {"T-45-133,134", "the sheet T-45-133 is published as T-45-133,134,135,136."},
      {"P-47,49", "the sheet P-47 is published as P-47,48."},
      {"N-37-1,2", "the sheets of 1:100000 at this latitude are published one by one."},
      {"P-52-23-Б,В", "the sheet P-52-23-Б is published as P-52-23-А,Б."},
      {"T-45-133-А,Б", "the sheets of 1:50000 at this latitude are published one by one."},
  };
  for (const auto& [name, why] : cases) {
    const RunResult r = Gkconv({"sheet", name});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err, "gkconv: '" + std::string(name) + "' is not a sheet of the series: " + why +
                         "\n");
  }
  // Latin look-alikes are read as meant, with a warning.
  const RunResult latin = Gkconv({"sheet", "N-37-4-B-a"});
  EXPECT_EQ(latin.status, 0);
  EXPECT_EQ(latin.out.substr(0, latin.out.find('\n')),
            "N-37-4-B-a  1:25000  zone 7, central meridian 39");
  EXPECT_EQ(latin.err,
            "gkconv: warning: read the Latin B a of 'N-37-4-B-a' as the Cyrillic letters they "
            "look like.\n");
}

}  // namespace

namespace {

// Every sheet of a scale that meets a region, row by row from the
// north-west; an edge on a sheet line takes nothing beyond it.
TEST(Sheet, TheSheetsOfARegion) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"55.5", "37.3", "56", "38"}, 0, "N-37-3\nN-37-4\nN-37-15\nN-37-16\n", ""},
      // corners in either order, the south and east edges on sheet lines
      {{"56", "38", "55.66666666666667", "37.5"}, 0, "N-37-4\n", ""},
      {{"55.7", "37.6", "55.7", "37.6"}, 0, "N-37-4\n", ""},
      {{"55.7", "-0.2", "55.8", "0.2"}, 0, "N-30-12\nN-31-1\n", ""},
#ifdef GK_WITH_GEODESY
      // In WGS 84, shifted to SK-42 first: 37.5 is 6.8" east there, in N-37-16.
      {{"55.5", "37", "55.6", "37.5", "--datum", "wgs84"}, 0, "N-37-15\nN-37-16\n", ""},
      {{"55.5", "37", "55.6", "37.5"}, 0, "N-37-15\n", ""},
#endif
      {{"-1", "37", "1", "38"}, 1, "", "outside 0 to 90 degrees north"},
      {{"55", "x", "56", "38"}, 1, "", "'x' is not a number of degrees"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"sheet", "--scale", "100000", "--region"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Gkconv(args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "") << c.args[0];
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
  // N-37 holds 144 sheets of 1:100,000; a region of too many says how many.
  const std::string n37 =
      Gkconv({"sheet", "--scale", "100000", "--region", "52", "36", "56", "42"}).out;
  EXPECT_EQ(std::count(n37.begin(), n37.end(), '\n'), 144);
  const RunResult many = Gkconv({"sheet", "--scale", "2000", "--region", "40", "20", "70", "100"});
  EXPECT_EQ(many.status, 1);
  EXPECT_NE(many.err.find("the region holds 33177600 sheets of 1:2000, more than 100000"),
            std::string::npos)
      << many.err;
  EXPECT_EQ(Gkconv({"sheet", "--region", "1", "2", "3", "4"}).status, 2);  // no --scale
}

}  // namespace

namespace {

// The kilometre grid: every vertex, through the forward conversion, on its
// line (the printed X or Y is the line's value), and the middle of every
// segment within 0.1 m of it; its lines' values, kilometres and labels.
TEST(Grid, VerticesOnTheirLines) {
  const RunResult grid = Gkconv({"grid", "--region", "60", "39.5", "60.3", "41.9", "--step", "2"});
  ASSERT_EQ(grid.status, 0) << grid.err;
  std::istringstream rows(grid.out);
  std::string header;
  std::getline(rows, header);
  EXPECT_EQ(header, "axis value km label lat lon");
  struct Vertex {
    std::string axis, value;
    double lat, lon;
  };
  std::vector<Vertex> vertices;
  std::string axis, value, km, label;
  double lat, lon;
  while (rows >> axis >> value >> km >> label >> lat >> lon) vertices.push_back({axis, value, lat, lon});
  ASSERT_GT(vertices.size(), 100u);
  EXPECT_EQ(vertices.front().value, "6656000.000");
  // The lines end at the region's edges (they reached 1-2 km beyond them),
  // and every edge has its ends.
  int on_edges = 0;
  for (const Vertex& v : vertices) {
    EXPECT_TRUE(v.lat >= 60 - 1e-9 && v.lat <= 60.3 + 1e-9 && v.lon >= 39.5 - 1e-9 &&
                v.lon <= 41.9 + 1e-9)
        << v.axis << " " << v.value << " " << v.lat << " " << v.lon;
    on_edges += std::fabs(v.lat - 60) < 1e-9 || std::fabs(v.lat - 60.3) < 1e-9 ||
                std::fabs(v.lon - 39.5) < 1e-9 || std::fabs(v.lon - 41.9) < 1e-9;
  }
  EXPECT_GT(on_edges, 20);
  // --clip plane: the zone's rectangle around the region, beyond it.
  const RunResult plane =
      Gkconv({"grid", "--clip", "plane", "--region", "60", "39.5", "60.3", "41.9", "--step", "2"});
  EXPECT_NE(plane.out.find(" 59.99"), std::string::npos);
  std::string points, middles;
  char text[128];
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    std::snprintf(text, sizeof text, "%.9f %.9f 39 6\n", vertices[i].lat, vertices[i].lon);
    points += text;
    if (i + 1 < vertices.size() && vertices[i + 1].value == vertices[i].value &&
        vertices[i + 1].axis == vertices[i].axis) {
      std::snprintf(text, sizeof text, "%zu %.9f %.9f 39 6\n", i,
                    (vertices[i].lat + vertices[i + 1].lat) / 2,
                    (vertices[i].lon + vertices[i + 1].lon) / 2);
      middles += text;
    }
  }
  const RunResult forward = Gkconv({"forward", "--dd", "--batch", "--format", "table"}, points);
  ASSERT_EQ(forward.status, 0) << forward.err;
  std::istringstream results(forward.out);
  std::string x, y, skip;
  for (const Vertex& v : vertices) {
    ASSERT_TRUE(results >> skip >> skip >> skip >> skip >> x >> y);
    EXPECT_EQ(v.axis == "X" ? x : y, v.value) << v.lat << " " << v.lon;
  }
  const RunResult mid = Gkconv({"forward", "--dd", "--batch", "--format", "table",
                                "--columns", "id=1,lat=2,lon=3,cm=4,zone=5"}, middles);
  ASSERT_EQ(mid.status, 0) << mid.err;
  std::size_t checked = 0;
  std::istringstream m(mid.out);
  std::size_t i;
  while (m >> i >> skip >> skip >> skip >> skip >> x >> y) {
    const double on = std::stod(vertices[i].axis == "X" ? x : y);
    EXPECT_LT(std::fabs(on - std::stod(vertices[i].value)), 0.1) << i;
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<std::size_t>(std::count(middles.begin(), middles.end(), '\n')));
  // Lines of Y carry the zone digits; labels are the last two digits.
  EXPECT_NE(grid.out.find("\nY 7604000.000 7604 04 "), std::string::npos);
  // A region beyond 9 degrees of the meridian, where the series is off by
  // metres, is refused.
  const RunResult far = Gkconv({"grid", "55", "30", "55.5", "31", "--cm", "60", "--zone-type", "3"});
  EXPECT_EQ(far.status, 1);
  EXPECT_NE(far.err.find("reaches 30 degrees from the zone's central meridian 60"),
            std::string::npos)
      << far.err;
  const RunResult wide = Gkconv({"grid", "--region", "40", "34", "70", "44", "--step", "1"});
  EXPECT_EQ(wide.status, 1);
  EXPECT_NE(wide.err.find("more than 2000: take a larger step or a smaller region"),
            std::string::npos)
      << wide.err;
}

}  // namespace
