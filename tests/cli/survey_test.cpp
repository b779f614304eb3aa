// gkconv on files as surveyors have them (examples/): each converts
// with one command, and the same 50 points written five ways give the same
// digits, which are the window's digits for the same three texts per angle.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run.hpp"

namespace {

const std::string kExamples = EXAMPLES_DIR "/", kDir = TEST_DATA_DIR "/survey/";

RunResult Gkconv(const std::vector<std::string>& args, const std::string& input = "") {
  return RunProgram(GKCONV_PATH, args, input, {"LC_ALL=C"});
}

struct SurveyFile {
  const char* name;
  std::vector<std::string> args;  // the file is the argument after --batch
  const char* expected;
};

// The case by its name in test output, not as bytes.
void PrintTo(const SurveyFile& c, std::ostream* os) { *os << c.name; }

const SurveyFile kFiles[] = {
    // A comma CSV with a header row, point ID, name (quoted when it holds a
    // comma), the angles as "55 47 30.5809" in one column, and height.
    {"CommaCsvWithHeader",
     {"forward", "--batch", "points.csv", "-t", ",", "--skip", "1", "--columns", "lat=3,lon=4",
      "--cm", "39", "--format", "table"},
     "points.expected"},
    // A spreadsheet's semicolon export: UTF-8 BOM, CR LF, decimal commas.
    {"SpreadsheetExport",
     {"inverse", "--batch", "export.csv", "-t", ";", "-d", ",", "--skip", "1", "--columns",
      "x=2,y=3", "--format", "table"},
     "export.expected"},
    // Longitude before latitude, decimal degrees, a comment line.
    {"LongitudeFirst",
     {"forward", "--batch", "lon_lat.txt", "--columns", "lon=2,lat=3", "--format", "table"},
     "lon_lat.expected"},
    // Angles with degree, minute and second marks and hemisphere letters.
    {"AnglesWithSymbols",
     {"forward", "--batch", "dms_symbols.txt", "-t", "tab", "--columns", "lat=2,lon=3", "--cm",
      "39", "--format", "table"},
     "dms_symbols.expected"},
    // An ID, then the window's six fields.
    {"IdAndSixColumns",
     {"forward", "--batch", "id_six_columns.txt", "--columns",
      "latd=2,latm=3,lats=4,lond=5,lonm=6,lons=7", "--cm", "39", "--format", "table"},
     "id_six_columns.expected"},
};

class SurveyTest : public testing::TestWithParam<SurveyFile> {};

TEST_P(SurveyTest, ConvertsWithOneCommand) {
  std::vector<std::string> args = GetParam().args;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--batch") args[i + 1] = kExamples + args[i + 1];
  for (const char* jobs : {"1", "3"}) {
    args.insert(args.end(), {"-j", jobs});
    const RunResult r = Gkconv(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == ReadWhole(kDir + GetParam().expected)) << r.out.substr(0, 400);
    args.resize(args.size() - 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SurveyTest, testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The fields of each line; delimiter 0: runs of blanks.
std::vector<std::vector<std::string>> Rows(const std::string& text, char delimiter) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    if (delimiter)
      for (std::string cell; std::getline(cells, cell, delimiter);) fields.push_back(cell);
    else
      for (std::string cell; cells >> cell;) fields.push_back(cell);
    rows.push_back(fields);
  }
  return rows;
}

// The X and Y of every way of writing the points are the digits of the
// window's six fields, and the inverse of the export gives back their angles.
TEST(Survey, EveryFormGivesTheWindowsDigits) {
  std::string legacy_input;
  const auto six = Rows(ReadWhole(kExamples + "id_six_columns.txt"), 0);
  for (const auto& r : six)
    legacy_input += r[1] + " " + r[2] + " " + r[3] + " " + r[4] + " " + r[5] + " " + r[6] +
                    " 39 6\n";
  const RunResult legacy = Gkconv({"forward", "--batch"}, legacy_input);
  ASSERT_EQ(legacy.status, 0);
  const auto window = Rows(legacy.out, 0);  // "... X ZONE Y": fields 7, 8 and 9
  ASSERT_EQ(window.size(), 50u);
  const auto table = Rows(ReadWhole(kDir + "id_six_columns.expected"), 0);
  const auto symbols = Rows(ReadWhole(kDir + "dms_symbols.expected"), '\t');
  const auto csv = Rows(ReadWhole(kDir + "points.expected"), ',');
  const auto back = Rows(ReadWhole(kDir + "export.expected"), ';');
  // The results are the last two columns (the names may hold delimiters).
  const auto last = [](const std::vector<std::string>& row, int k) { return row[row.size() - k]; };
  for (std::size_t i = 0; i < 50; ++i) {
    const std::string x = window[i][6], y = window[i][7] + window[i][8];
    for (const auto* row : {&table[i], &symbols[i], &csv[i + 1]}) {
      EXPECT_EQ(last(*row, 2), x);
      EXPECT_EQ(last(*row, 1), y);
    }
    // Back from X and Y: the angle as written (minutes without their 0).
    std::string seconds = six[i][3].substr(six[i][3][0] == '0');
    seconds[seconds.find('.')] = ',';
    EXPECT_EQ(last(back[i + 1], 2),
              six[i][1] + " " + std::to_string(std::stoi(six[i][2])) + " " + seconds);
  }
}

}  // namespace
