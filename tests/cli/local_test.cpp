// Local systems through the real executable: --keys, rezone, fit and
// --helmert, as a surveyor runs them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run.hpp"

namespace {

RunResult Gkconv(const std::vector<std::string>& args, const std::string& input = "") {
  return RunProgram(GKCONV_PATH, args, input, {"LC_ALL=C"});
}

class LocalTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/gklocalXXXXXX";
    dir_ = mkdtemp(dir);
    keys_ = dir_ + "/msk.keys";
    // Windows-1251, as an office's keys come: "МСК-50 зона 1".
    std::ofstream(keys_, std::ios::binary)
        << "# keys of the example\r\nname = \xCC\xD1\xCA-50 \xE7\xEE\xED\xE0 1\r\n"
           "cm = 38 29 0\r\nx0 = 6170000.000\r\ny0 = 30000.000\r\nx0_local = 10000.000\r\n"
           "y0_local = 20000.000\r\nrotation = -0 10 30.25\r\nscale = 1.0000125\r\n";
  }
  void TearDown() override { RunProgram("/bin/rm", {"-rf", dir_}); }
  std::string dir_, keys_;
};

// A file of points to the local system and back: the latitudes and
// longitudes come back to 0.0001".
TEST_F(LocalTest, KeysBothWays) {
  const std::string points = "P1;55 47 30;38 40 0\nP2;55 50 0;38 20 0\nP3;55 41 12,5;38 29 0\n";
  const RunResult f = Gkconv({"forward", "--keys", keys_, "--batch", "-t", ";", "-d", ",",
                              "--columns", "id=1,lat=2,lon=3", "--format", "table", "-j", "2"},
                             points);
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.out.substr(0, f.out.find('\n')), "P1;55 47 30;38 40 0;25547,615;1547,504");
  const RunResult i = Gkconv({"inverse", "--keys", keys_, "--batch", "-t", ";", "-d", ",",
                              "--columns", "id=1,x=4,y=5", "--format", "table"},
                             f.out);
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_NE(i.out.find("P1;55 47 30;38 40 0;25547,615;1547,504;55 47 30,0000;38 39 60,0000"),
            std::string::npos) << i.out;
  // The classic line rounds 59.99999" up to "60,0000", as the windows write it.
  EXPECT_NE(i.out.find(";55 41 12,5000;38 28 60,0000"), std::string::npos) << i.out;
  // The legacy line of one point.
  const RunResult one = Gkconv({"forward", "--keys", keys_, "55 47 30", "38 40 0"});
  EXPECT_EQ(one.out, "55 47 30  38 40 0  25547.615  1547.504\n");
}

TEST_F(LocalTest, UsageErrorsSayWhatToDo) {
  std::ofstream(dir_ + "/typo.keys") << "cm = 39\nx0 = 6170000\nyo = 30000\n";
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"forward", "--keys", dir_ + "/typo.keys", "55", "38"}, "typo.keys:3: unknown key 'yo'"},
      {{"forward", "--keys", keys_, "55", "38", "39", "3"}, "takes 6 values"},
      {{"forward", "--keys", keys_, "--cm", "39", "55", "38"}, "no --cm or --zone-type"},
      {{"forward", "--helmert", "1,2,3,4,5,6,7", "55", "38", "auto", "6"},
       "coordinate_frame rotates the axes, position_vector the point"},
      {{"forward", "--helmert", "1,2,3", "--convention", "position_vector", "55", "38", "auto",
        "6"},
       "seven numbers"},
      {{"rezone", "--from", "zone:7", "1", "2"}, "--to SYSTEM"},
      {{"rezone", "--from", "zone:61", "--to", "zone:8", "1", "2"}, "zone:1 to zone:60"},
      {{"fit", "1", "2", "3", "4"}, "--batch FILE"},
  };
  for (const auto& c : cases) {
    const RunResult r = Gkconv(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// Zone 7 to zone 8 and back, near the edge both zones share: the input
// again within what the classic series itself keeps (its inverse of its
// forward is 0.0001", 3 mm, out at 3 degrees from the meridian).
TEST_F(LocalTest, RezoneThereAndBack) {
  const std::string input = "A 6189505.823 7687110.532\nB 6187286.759 7680000.000\n";
  const RunResult there = Gkconv({"rezone", "--from", "zone:7", "--to", "zone:8", "--batch",
                                  "--format", "table"}, input);
  ASSERT_EQ(there.status, 0) << there.err;
  EXPECT_EQ(there.out.substr(0, there.out.find('\n')),
            "A 6189505.823 7687110.532 6189596.404 8310799.556");
  const RunResult back = Gkconv({"rezone", "--from", "zone:8", "--to", "zone:7", "--batch",
                                 "--columns", "id=1,x=4,y=5"}, there.out);
  ASSERT_EQ(back.status, 0) << back.err;
  std::istringstream lines(back.out), in(input);
  std::string id;
  double x0, y0, x, y, X, Y;
  while (in >> id >> x0 >> y0) {
    ASSERT_TRUE(lines >> x >> y >> X >> Y) << back.out;
    EXPECT_LT(std::fabs(X - x0), 0.004) << id;
    EXPECT_LT(std::fabs(Y - y0), 0.004) << id;
  }
  // A point of another zone than --from says is an error for its line.
  const RunResult wrong = Gkconv({"rezone", "--from", "zone:8", "--to", "zone:7", "6189505.823",
                                  "7687110.532"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("has the zone digits 7, not those of zone:8"), std::string::npos);
  // Into the local system: the digits of forward --keys for the same point.
  const RunResult local = Gkconv({"rezone", "--from", "zone:7", "--to", keys_, "6186634.674",
                                  "7400423.090"});
  EXPECT_EQ(local.out, "6186634.674  7400423.090  26309.877  -77122.120\n");
}

// rezone reads what forward and inverse read: a spreadsheet's UTF-16 export
// with its header row and digit groups; its table keeps every row in its
// place (the header with the results' names, a failed row with them empty).
TEST_F(LocalTest, RezoneReadsWhatTheBatchReads) {
  // "Пункт;X;Y\nП1;6 186 634,674;7 400 423,090\nП2;нет;1\n" in UTF-16 LE with its mark.
  const std::string utf8 = "Пункт;X;Y\r\nП1;6 186 634,674;7 400 423,090\r\nП2;нет;1\r\n"
                           "П3;6186634,674;7400423,090\r\n";
  std::string utf16 = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    unsigned code = c;
    int length = 1;
    if (c >= 0xD0) {  // the two bytes of a Cyrillic letter
      code = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      length = 2;
    }
    utf16 += static_cast<char>(code & 0xFF);
    utf16 += static_cast<char>(code >> 8);
    i += length;
  }
  const std::string path = dir_ + "/export.csv";
  std::ofstream(path, std::ios::binary) << utf16;
  const RunResult r = Gkconv({"rezone", "--from", "zone:7", "--to", "cm:39", "--batch", path,
                              "-t", ";", "-d", ",", "--skip", "1", "--columns", "id=1,x=2,y=3",
                              "--format", "table"});
  EXPECT_EQ(r.status, 1);
  // About 39 the 3-degree Y is the 6-degree one less 7 500 km; X to the
  // round trip's millimetre.
  EXPECT_EQ(r.out, "Пункт;X;Y;X cm:39;Y cm:39\n"
                   "П1;6 186 634,674;7 400 423,090;6186634,675;-99576,910\n"
                   "П2;нет;1;;\n"
                   "П3;6186634,674;7400423,090;6186634,675;-99576,910\n");
  EXPECT_EQ(r.err, "gkconv: line 3: X 'нет' is not a number.\n");
}

// Keys from common points: on standard output a keys file that --keys
// takes, on standard error the residuals with the blunder marked.
TEST_F(LocalTest, FitWritesKeysAndAReport) {
  const std::string common =
      "Пункт;X;Y;x;y\n"
      "P1;6167379,646;30442,292;7378,273;20434,290\n"
      "P2;6171257,203;25655,289;11270,490;15659,096\n"
      "P3;6167593,540;27343,310;7601,640;17335,936\n"
      "P4;6173364,615;29763,532;13365,363;19773,811\n"
      "P5;6171348,607;33680,453;11337,370;23684,602\n"
      "P6;6171714,115;25640,314;11727,950;15645,517\n"
      "P7;6168012,677;25310,118;8026,992;15304,008\n"
      "P8;6172188,239;33788,128;12176,681;23794,842\n";
  const RunResult r = Gkconv({"fit", "--batch", "-t", ";", "-d", ",", "--skip", "1",
                              "--cm", "38 29 0", "--drop-outliers"}, common);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("rotation = -0 10 30.2"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("P6  500.0  -0.5  500.0  dropped"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("dropped as outliers, one at a time, the largest first, and fitted "
                       "again: P6\n"),
            std::string::npos) << r.err;
  const std::string fitted = dir_ + "/fitted.keys";
  std::ofstream(fitted) << r.out;
  const RunResult use = Gkconv({"inverse", "--keys", fitted, "7378.273", "20434.290"});
  EXPECT_EQ(use.status, 0) << use.err;
  // The same without --drop-outliers: the blunder flagged, the RMS large.
  const RunResult flagged = Gkconv({"fit", "--batch", "-t", ";", "-d", ",", "--skip", "1",
                                    "--cm", "38 29 0", "--columns", "id=1,X=2,Y=3,x=4,y=5"},
                                   common);
  // P6 alone is flagged (the others carry what it spreads), and kept.
  EXPECT_NE(flagged.err.find("\nP6  "), std::string::npos) << flagged.err;
  EXPECT_EQ(std::count(flagged.err.begin(), flagged.err.end(), '\n'), 10) << flagged.err;
  std::istringstream report(flagged.err);
  for (std::string row; std::getline(report, row);) {
    if (!row.starts_with("P")) continue;
    EXPECT_EQ(row.ends_with("  outlier"), row.starts_with("P6  ")) << row;
    EXPECT_EQ(row.find("dropped"), std::string::npos) << row;
  }
}

// Blunders of 30, 150 and 500 mm: all three dropped, the largest first, and
// the residuals of the rest within the noise; keys no local system has, a
// meridian that is none and a fit that checks nothing say so.
TEST_F(LocalTest, FitDropsEveryBlunderAndRefusesWhatCannotBeMeant) {
  const std::string common =
      "Пункт;X;Y;x;y\n"
      "P1;6167379,646;30442,292;7378,273;20434,290\n"
      "P2;6171257,203;25655,289;11270,520;15659,096\n"
      "P3;6167593,540;27343,310;7601,640;17335,936\n"
      "P4;6173364,615;29763,532;13365,363;19773,661\n"
      "P5;6171348,607;33680,453;11337,370;23684,602\n"
      "P6;6171714,115;25640,314;11727,950;15645,517\n"
      "P7;6168012,677;25310,118;8026,992;15304,008\n"
      "P8;6172188,239;33788,128;12176,681;23794,842\n";
  const std::vector<std::string> fit = {"fit", "--batch", "-t", ";", "-d", ",", "--skip", "1"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = fit;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  for (const char* tolerance : {"", "0.015"}) {
    std::vector<std::string> more = {"--cm", "38 29 0", "--drop-outliers"};
    if (*tolerance) more.insert(more.end(), {"--tolerance", tolerance});
    const RunResult r = Gkconv(with(more), common);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the largest first, and fitted again: P6, P4, P2\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("RMS 1.3 mm over 5 points"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("-0.0"), std::string::npos) << r.err;
  }
  // x and y swapped in every row: the similarity's scale gives it away.
  std::string swapped = "Пункт;X;Y;y;x\n";
  std::istringstream rows(common);
  std::string row;
  std::getline(rows, row);
  while (std::getline(rows, row)) {
    const std::size_t c3 = row.find(';', row.find(';', row.find(';') + 1) + 1),
                      c4 = row.find(';', c3 + 1);
    swapped += row.substr(0, c3 + 1) + row.substr(c4 + 1) + ";" + row.substr(c3 + 1, c4 - c3 - 1) +
               "\n";
  }
  RunResult r = Gkconv(with({"--cm", "39"}), swapped);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("gkconv: no keys: the keys' scale is 0.475537, far from 1"),
            std::string::npos) << r.err;
  // Two points fix the similarity: nothing is checked, and it says so.
  r = Gkconv(with({"--cm", "38 29 0"}), common.substr(0, common.find("P3;")));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("2 points fix the 4 parameters exactly: nothing was checked"),
            std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("-0.0"), std::string::npos) << r.err;
  r = Gkconv(with({"--cm", "abc"}), common);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "gkconv: --cm 'abc' is no central meridian: degrees, or D M S ('38 29 0')");
}

#ifdef GK_WITH_GEODESY
// EPSG:5044's own parameters, typed with their convention, give the digits of
// --datum wgs84; the other convention moves the point by metres.
TEST_F(LocalTest, HelmertAsEpsg5044) {
  const std::string forward = "55 47 30 37 24 45 auto 6\n60 0 0 30 0 0 auto 6\n";
  const std::string inverse = "6186634.674 7400423.090\n6655586.025 6500000.000\n";
  const std::string p = "23.57,-140.95,-79.8,0,-0.35,-0.79,-0.22";
  for (const auto& [direction, input] : {std::pair{"forward", forward}, {"inverse", inverse}}) {
    const RunResult epsg = Gkconv({direction, "--datum", "wgs84", "--batch"}, input);
    const RunResult typed = Gkconv({direction, "--helmert", p, "--convention", "coordinate_frame",
                                    "--batch"}, input);
    const RunResult other = Gkconv({direction, "--helmert", p, "--convention", "position_vector",
                                    "--batch"}, input);
    ASSERT_EQ(epsg.status, 0) << epsg.err;
    EXPECT_EQ(typed.out, epsg.out);
    EXPECT_EQ(typed.status, 0) << typed.err;
    EXPECT_NE(other.out, epsg.out);
  }
  const RunResult cf = Gkconv({"forward", "--helmert", p, "--convention", "coordinate_frame",
                               "--format", "table", "55 47 30", "37 24 45", "auto", "6"});
  const RunResult pv = Gkconv({"forward", "--helmert", p, "--convention", "position_vector",
                               "--format", "table", "55 47 30", "37 24 45", "auto", "6"});
  double x1, y1, x2, y2;
  std::string skip;
  std::istringstream a(cf.out), b(pv.out);
  for (int k = 0; k < 8; ++k) a >> skip, b >> skip;
  a >> x1 >> skip >> y1;
  b >> x2 >> skip >> y2;
  EXPECT_GT(std::hypot(x1 - x2, y1 - y2), 5) << cf.out << pv.out;
}
#endif

}  // namespace
