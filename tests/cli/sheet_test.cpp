// gkconv sheet: the map sheets that hold a point, worked out by hand from
// the division of the series (rows and columns counted from the north-west).

#include <gtest/gtest.h>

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
  EXPECT_EQ(Gkconv({"sheet", "--scale", "1:1000000", "62", "97"}).out,
            "62  97  1:1000000  P-47  P-47,48\n");
  EXPECT_EQ(Gkconv({"sheet", "--scale", "1000000", "62", "103"}).out,
            "62  103  1:1000000  P-48  P-47,48\n");
  EXPECT_EQ(Gkconv({"sheet", "--scale", "1000000", "78", "91"}).out,
            "78  91  1:1000000  T-46  T-45,46,47,48\n");
  // 90° and 180° close the last sheets.
  EXPECT_EQ(Gkconv({"sheet", "90", "180"}).out, "90  180  1:1000000  Z-60\n");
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

}  // namespace
