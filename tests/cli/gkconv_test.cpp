// gkconv through its real executable: output lines, error lines, exit
// status, batches with bad lines, line ends and encodings.

#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/ioctl.h>

#include "run.hpp"

namespace {

const std::string kDefaultForward = "51 38 43,9023  24 02 13,1360  5728374,724  4 710198,207";
const std::string kDefaultInverse = "5728374,726 & 4710198,207 & 51 38 43,9024 & 24 2 13,1361";

RunResult Gkconv(const std::vector<std::string>& args, const std::string& input = "",
                 const std::vector<std::string>& env = {"LC_ALL=C"}) {
  return RunProgram(GKCONV_PATH, args, input, env);
}

struct CliCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* out;
  const char* err;  // the first line of standard error
};

const CliCase kCliCases[] = {
    {"Forward", {"forward", "-d", ",", "51", "38", "43,9023", "24", "02", "13,1360", "21", "6"},
     0, "51 38 43,9023  24 02 13,1360  5728374,724  4 710198,207\n", ""},
    {"ForwardDot", {"forward", "51", "38", "43.9023", "24", "02", "13.1360", "21", "3"}, 0,
     "51 38 43.9023  24 02 13.1360  5728374.724  210198.207\n", ""},
    // Options may stand anywhere, and "-51" is a value.
    {"OptionsAnywhere",
     {"-d,", "forward", "-51", "38", "43,9023", "24", "02", "13,1360", "--decimal-separator=,",
      "21", "6"},
     0, "-51 38 43,9023  24 02 13,1360  -5584786,322  4 716118,467\n", ""},
    {"Inverse", {"inverse", "-d", ",", "5728374,726", "4710198,207"}, 0,
     "5728374,726 & 4710198,207 & 51 38 43,9024 & 24 2 13,1361\n", ""},
    {"InverseZone3", {"inverse", "--zone3", "24", "-d", ",", "5724004,995", "2559,920"}, 0,
     "5724004,995 & 2559,920 & 51 38 43,9023 & 24 2 13,1360\n", ""},
    // West of a 3-degree meridian Y is negative: the point that forward
    // 55 47 30 37 24 45 38.48333 3 gives comes back.
    {"InverseZone3West", {"inverse", "--zone3", "38.48333", "6185994.877", "-67170.694"}, 0,
     "6185994.877 & -67170.694 & 55 47 30.0000 & 37 24 45.0000\n", ""},
    // Zone 60, the last: its meridian is 357.
    {"InverseZone60", {"inverse", "6186634.674", "60400423.090"}, 0,
     "6186634.674 & 60400423.090 & 55 47 30.5809 & 355 24 45.0194\n", ""},
    {"NegativeValues", {"inverse", "-d", ",", "-1000", "4500000"}, 0,
     "-1000 & 4500000 & 0 0 -32,5567 & 21 0 0,0000\n", ""},
        // Y is read before X.
{"DashDashEndsOptions", {"inverse", "--", "-x", "1"}, 1, "",
     "gkconv: '-x' is not a valid floating point value."},
    // The windows' message, and a hint when the other separator would read it.
    {"ParseError", {"inverse", "-d", ",", "5728374,726", "4710198.207"}, 1, "",
     "gkconv: '4710198.207' is not a valid floating point value. With -d . it reads as a "
     "number."},
    {"ParseErrorNoHint", {"inverse", "5728374.726", "4710198x"}, 1, "",
     "gkconv: '4710198x' is not a valid floating point value."},
    // Pasted forms: a map's "lat, lon", a hemisphere glued to the degrees.
    {"MapCopyComma", {"forward", "--dd", "55.791828,", "37.410625", "auto", "6"}, 1, "",
     "gkconv: '55.791828,' is not a valid floating point value. The ',' after it is no part of "
     "a value: leave it out."},
    {"GluedHemisphere", {"forward", "N55", "47", "30.58", "E37", "24", "38.25", "auto", "6"}, 1, "",
     "gkconv: 'N55' is not a valid floating point value. A hemisphere goes with an angle in one "
     "field: give \"N55 47 30.58\" as one value (in quotes), or the degrees with a sign."},
    {"FaultError", {"inverse", "6E25", "500000"}, 1, "", "gkconv: Floating point division by zero."},
    // A value that no --columns entry names is not dropped without a word.
    {"ValueInNoColumn",
     {"forward", "--columns", "lat=2,lon=1", "24°02′13.1360″", "51°38′43.9023″", "21", "6"}, 2, "",
     "gkconv: value 3 ('21') is in no --columns entry: name it there (id=3 keeps it as the "
     "point's ID) or leave it out."},
    // Seconds beyond any integer, without the checks: refused, on the exact
    // value, before they become one.
    {"SheetOfHugeSeconds", {"sheet", "--no-range-checks", "55", "0", "1e30", "37", "0", "0"}, 1,
     "", "gkconv: the latitude is beyond 90 degrees."},
    // A zone type that gives no line is an error, unless the point is to be
    // converted exactly as the window converts it (which writes nothing).
    {"ZoneTypeFive", {"forward", "51", "38", "43", "24", "02", "13", "21", "5"}, 1, "",
     "gkconv: the zone type is 6 or 3, not '5'"},
    {"ZoneTypeFiveAsTheWindow",
     {"forward", "--no-range-checks", "51", "38", "43", "24", "02", "13", "21", "5"}, 0, "", ""},
    {"TooFewValues", {"forward", "51", "38"}, 2, "",
     "gkconv: forward takes 8 values (LAT_D LAT_M LAT_S LON_D LON_M LON_S CENTRAL_MERIDIAN "
     "ZONE_TYPE) or 4 (LAT LON CENTRAL_MERIDIAN ZONE_TYPE), not 2."},
    {"UnknownOption", {"inverse", "--frobnicate", "1", "2"}, 2, "",
     "gkconv: unknown option '--frobnicate'"},
    {"NoDirection", {}, 2, "", "gkconv: say a command: forward, inverse, sheet, rezone, fit or grid."},
    {"BadSeparator", {"inverse", "-d", "ab", "1", "2"}, 2, "",
     "gkconv: the decimal separator must be one ASCII character, not 'ab'"},
    {"DigitSeparator", {"inverse", "-d", "5", "1", "2"}, 2, "",
     "gkconv: '5' cannot be the decimal separator."},
    {"ControlSeparator", {"inverse", "-d", "\n", "1", "2"}, 2, "",
     "gkconv: a control character cannot be the decimal separator."},
    {"DeleteSeparator", {"inverse", "-d\x7f", "1", "2"}, 2, "",
     "gkconv: a control character cannot be the decimal separator."},
    // The delimiter cannot be the decimal separator, a digit, a sign or a
    // control character; option values that name things are read in any case.
    {"DelimiterIsTheSeparator", {"inverse", "-t", ",", "-d", ",", "1", "2"}, 2, "",
     "gkconv: the delimiter ',' is the decimal separator too: its numbers with a decimal comma "
     "are in quotes, and their records are counted against a header row: say --skip N (N the "
     "header's line), or -d with the other separator."},
    {"DelimiterIsADigit", {"inverse", "-t", "5", "1", "2"}, 2, "",
     "gkconv: '5' cannot be the delimiter: digits, signs, blanks and the quote belong to the "
     "values."},
    {"DelimiterControl", {"inverse", "--delimiter=\x01", "1", "2"}, 2, "",
     "gkconv: a control character cannot be the delimiter."},
    {"TableWithHeader", {"inverse", "--format", "TABLE", "--header", "1", "2"}, 2, "",
     "gkconv: --header is for the legacy lines, not --format table."},
    {"BadColumns", {"forward", "--columns", "lat=1,x=2", "--batch"}, 2, "",
     "gkconv: --columns: 'x=2' is not NAME=N; forward names lat, lon (or latd, latm, lats, "
     "lond, lonm, lons), cm, zone, id, h."},
    {"HalfColumns", {"forward", "--columns", "lat=1", "--batch"}, 2, "",
     "gkconv: --columns for forward: lat= and lon=, or all of latd=, latm=, lats=, lond=, lonm=, "
     "lons=."},
    {"AnyCase", {"inverse", "--METHOD", "classic"}, 2, "", "gkconv: unknown option '--METHOD'"},
    {"ValuesInAnyCase", {"inverse", "--method", "Classic", "--datum=SK42", "0", "4500000"}, 0,
     "0 & 4500000 & 0 0 0.0000 & 21 0 0.0000\n", ""},
    {"MissingValue", {"inverse", "1", "2", "--zone3"}, 2, "",
     "gkconv: option '--zone3' needs a value."},
    {"Version", {"--version"}, 0, "gkconv (gkcoord) 1.0.0\n", ""},
    // The options for today's coordinates.
    {"Rigorous", {"forward", "--method", "rigorous", "51", "38", "43.9023", "24", "02", "13.1360", "21", "6"},
     0, "51 38 43.9023  24 02 13.1360  5728374.550  4 710198.200\n", ""},
    {"RigorousInverse", {"inverse", "--method=rigorous", "5728374.550", "4710198.200"}, 0,
     "5728374.550 & 4710198.200 & 51 38 43.9023 & 24 2 13.1360\n", ""},
    {"ClassicStaysClassic", {"forward", "--method", "classic", "--datum", "sk42", "51", "38", "43.9023", "24", "02", "13.1360", "21", "6"},
     0, "51 38 43.9023  24 02 13.1360  5728374.724  4 710198.207\n", ""},
    {"Wgs84", {"forward", "--datum", "wgs84", "51", "38", "43.9023", "24", "02", "13.1360", "21", "6"},
     0, "51 38 43.9023  24 02 13.1360  5728408.580  4 710323.556\n", ""},
    {"AutoSix", {"forward", "51", "38", "43.9023", "24", "02", "13.1360", "auto", "6"}, 0,
     "51 38 43.9023  24 02 13.1360  5728164.377  5 294920.022\n", ""},
    {"AutoThree", {"forward", "51", "38", "43.9023", "24", "02", "13.1360", "auto", "3"}, 0,
     "51 38 43.9023  24 02 13.1360  5724004.995  2559.920\n", ""},
    {"DecimalDegrees", {"forward", "--dd", "51.6455284166667", "24.0369822222222", "21", "6"}, 0,
     "51.6455284166667  24.0369822222222  5728374.724  4 710198.207\n", ""},
    {"DecimalDegreesInverse", {"inverse", "--dd", "5728374.726", "4710198.207"}, 0,
     "5728374.726 & 4710198.207 & 51.64552845 & 24.03698224\n", ""},
    {"NoZoneDigits", {"inverse", "5728374.726", "710198.207"}, 0,
     "5728374.726 & 710198.207 & 51 38 43.9024 & 0 2 13.1361\n",
     "gkconv: warning: Y 710198.207 has no zone digits: read as zone 0, central meridian -3."},
    {"FarFromTheMeridian", {"forward", "51", "38", "43", "30", "0", "0", "21", "6"}, 0,
     "51 38 43  30 0 0  5762449.703  4 1122389.579\n",
     "gkconv: warning: the point is 9.0 degrees from its central meridian, where the classic "
     "series is off by more than a few millimetres."},
    {"BadMethod", {"forward", "--method", "exact"}, 2, "",
     "gkconv: --method is classic or rigorous, not 'exact'"},
    {"BadDatum", {"inverse", "--datum=nad27", "1", "2"}, 2, "",
     "gkconv: --datum is sk42, wgs84, sk95, gsk2011 or pz90.11, not 'nad27'"},
    {"Zone3Auto", {"inverse", "--zone3", "auto", "1", "2"}, 2, "",
     "gkconv: --zone3 needs a central meridian: 'auto' cannot find it from X and Y."},
    {"DecimalDegreesCount", {"forward", "--dd", "51", "24", "21"}, 2, "",
     "gkconv: forward --dd takes 4 values (LAT LON CENTRAL_MERIDIAN ZONE_TYPE), not 3."},
    {"BadFormat", {"inverse", "--format", "xls", "1", "2"}, 2, "",
#ifdef GK_WITH_GDAL
     "gkconv: --format is legacy, table, geojson, gpx, kml, gpkg, shp, fgb, csv or dxf, not 'xls'"},
    {"LayerWithoutOutput", {"inverse", "--format", "gpkg", "1", "2"}, 2, "",
     "gkconv: --format gpkg writes a file: say --output FILE.gpkg."},
#else
     "gkconv: --format is legacy, table, geojson, gpx or kml, not 'xls'"},
#endif
    {"OutputOfNoFormat", {"inverse", "--output", "a.txt", "1", "2"}, 2, "",
#ifdef GK_WITH_GDAL
     "gkconv: --output 'a.txt': its extension is none that gkconv writes (.geojson .gpx .kml "
     ".gpkg .shp .fgb .csv .dxf); say --format for a text file."},
#else
     "gkconv: --output 'a.txt': its extension is none that gkconv writes (.geojson .gpx .kml); "
     "say --format for a text file."},
#endif
    {"DocumentWithoutWgs84", {"inverse", "--format", "gpx", "1", "2"}, 2, "",
     "gkconv: --format geojson, gpx and kml write WGS 84 positions: add --datum wgs84 (forward "
     "then reads WGS 84 latitudes and longitudes; inverse writes them; sheet draws the frames in "
     "WGS 84)."},
    {"DocumentOfSheets", {"sheet", "--format", "kml", "N-37"}, 2, "",
     "gkconv: --format geojson, gpx and kml write WGS 84 positions: add --datum wgs84 (forward "
     "then reads WGS 84 latitudes and longitudes; inverse writes them; sheet draws the frames in "
     "WGS 84)."},
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class CliTest : public testing::TestWithParam<CliCase> {};

#ifndef GK_WITH_GEODESY
// Whether the case asks for the rigorous method or the datum shift.
bool NeedsTransforms(const CliCase& c) {
  return std::any_of(c.args.begin(), c.args.end(), [](const std::string& a) {
    return a.find("rigorous") != std::string::npos || a.find("wgs84") != std::string::npos;
  });
}
#endif

TEST_P(CliTest, MatchesTable) {
  const CliCase& c = GetParam();
  const RunResult r = Gkconv(c.args);
#ifndef GK_WITH_GEODESY
  // A build without them refuses these options as a usage error.
  if (NeedsTransforms(c) && c.status == 0) {
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is not in this build of gkconv"), std::string::npos) << r.err;
    return;
  }
#endif
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
}

INSTANTIATE_TEST_SUITE_P(Table, CliTest, testing::ValuesIn(kCliCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One-field angles: every form of the window's 51 38 43.9023 and
// 24 02 13.1360 gives the window's digits; the sign or hemisphere goes to
// every part, as the window reads -51 -38 -43.9023.
TEST(Gkconv, OneFieldAnglesGiveTheWindowsDigits) {
  const std::string north = "  5728374.724  4 710198.207\n", south = "  -5728374.724  4 710198.207\n";
  const std::pair<const char*, const std::string*> cases[] = {
      {"51°38'43.9023\"", &north},   {"51°38′43.9023″N", &north}, {"N51d38m43.9023s", &north},
      {"51:38:43.9023", &north},     {"51 38 43.9023", &north},   {"+51° 38' 43.9023\"", &north},
      {"51°38'43.9023\" С", &north}, {"S 51°38'43.9023\"", &south}, {"51°38'43.9023\"Ю", &south},
      {"-51 38 43.9023", &south},
  };
  for (const auto& [latitude, tail] : cases) {
    const RunResult r = Gkconv({"forward", latitude, "24°02'13.1360\"", "21", "6"});
    EXPECT_EQ(r.out, latitude + ("  24°02'13.1360\"" + *tail)) << latitude;
  }
  const RunResult window = Gkconv({"forward", "-51", "-38", "-43.9023", "24", "02", "13.1360", "21", "6"});
  EXPECT_EQ(window.out, "-51 -38 -43.9023  24 02 13.1360" + south);
  // Minutes and seconds may be left out; decimal degrees are one part.
  EXPECT_EQ(Gkconv({"forward", "51°30'", "24E", "21", "3"}).out,
            "51°30'  24E  5712082.289  208303.664\n");
  EXPECT_EQ(Gkconv({"forward", "51.5", "24", "21", "3"}).out, "51.5  24  5712082.289  208303.664\n");
  // Quoted as a spreadsheet writes a field with a quote in it, and back.
  const std::string quoted = "\"51°38'43,9023\"\"\";\"24°02'13,1360\"\"\";21;6";
  const RunResult sheet = Gkconv({"forward", "--batch", "-t", ";", "-d", ",", "--columns",
                                  "lat=1,lon=2,cm=3,zone=4", "--format", "table"},
                                 quoted + "\n");
  EXPECT_EQ(sheet.out, quoted + ";5728374,724;4710198,207\n");
}

struct CheckCase {
  const char* name;
  std::vector<std::string> args;
  const char* err;  // the first line of standard error; status 1, no output
};

const CheckCase kCheckCases[] = {
    {"HemisphereOfTheOtherAxis", {"forward", "51°38'E", "24", "21", "6"},
     "gkconv: the latitude '51°38'E' has the hemisphere of a longitude."},
    {"TwoSigns", {"forward", "-51°38'S", "24", "21", "6"},
     "gkconv: the latitude '-51°38'S' has two signs or hemispheres."},
    {"FourParts", {"forward", "51 38 43 12", "24", "21", "6"},
     "gkconv: the latitude '51 38 43 12' has more than degrees, minutes and seconds."},
    {"NotAnAngle", {"forward", "51°°38", "24", "21", "6"},
     "gkconv: the latitude '51°°38' is not an angle from '°38' on: a number, a mark (° ' ′ \" ″ "
     "d m s : -) or a hemisphere (N S E W, С Ю В З in either case, с.ш. ю.ш. в.д. з.д.) is "
     "expected there."},
    {"TwoHemispheres", {"forward", "с.ш. 51°38' N", "24", "21", "6"},
     "gkconv: the latitude 'с.ш. 51°38' N' has two signs or hemispheres."},
    {"LoneS", {"forward", "51 38 43 s", "24", "21", "6"},
     "gkconv: the latitude '51 38 43 s' ends in a lone 's': write 43s for seconds, or S for the "
     "south."},
    {"ZoneTypeSeven", {"forward", "51", "38", "43", "24", "02", "13", "21", "7"},
     "gkconv: the zone type is 6 or 3, not '7'"},
    {"LatitudeBeyond90", {"forward", "91", "0", "0", "24", "02", "13", "21", "6"},
     "gkconv: the latitude 91 is beyond 90 degrees north or south."},
    {"SeventyMinutes", {"forward", "51", "70", "0", "24", "02", "13", "21", "6"},
     "gkconv: the minutes are 70, not from 0 to under 60."},
    {"SixtySeconds", {"forward", "51 38 0", "24 2 60", "21", "6"},
     "gkconv: the seconds are 60, not from 0 to under 60."},
    {"NoZonesMeridian", {"forward", "51", "38", "43", "24", "02", "13", "20", "6"},
     "gkconv: a 6-degree zone has the central meridian 6n - 3 (3, 9, ..., 357), not 20."},
    // A meridian beyond the globe (the series would print -8.2E1793).
    {"ThreeDegreeMeridianBeyond", {"forward", "55", "37", "1e300", "3"},
     "gkconv: the central meridian 1E300 is outside -180 to 360 degrees."},
    {"ThreeDegreeMeridianDms", {"forward", "55", "0", "0", "37", "0", "0", "400", "3"},
     "gkconv: the central meridian 400 is outside -180 to 360 degrees."},
    {"LongitudeBeyond", {"forward", "55", "361", "357", "6"},
     "gkconv: the longitude 361 is outside -180 to 360 degrees."},
    {"InverseThreeDegreeMeridianBeyond", {"inverse", "--zone3", "1e300", "6000000", "100000"},
     "gkconv: the central meridian 1E300 is outside -180 to 360 degrees."},
    {"GridMeridianBeyond", {"grid", "--cm", "1e300", "55", "37", "56", "41"},
     "gkconv: the central meridian 1E300 is outside -180 to 360 degrees."},
    {"GridNoZonesMeridian", {"grid", "--cm", "40", "--zone-type", "6", "55", "37", "55.1", "37.1"},
     "gkconv: a 6-degree zone has the central meridian 6n - 3 (3, 9, ..., 357), not 40."},
    {"InverseBeyondThePole", {"inverse", "10500000", "4500000"},
     "gkconv: the result, latitude 94.4573945469175, is beyond 90 degrees: X is no northing of "
     "this zone."},
    {"InverseFarFromTheMeridian", {"inverse", "9900000", "4900000"},
     "gkconv: the result is 9633.74690235309 degrees from its central meridian: Y is no easting "
     "of this zone."},
    {"InverseZone61", {"inverse", "6186634.674", "61400423.090"},
     "gkconv: Y 61400423.090 has the zone digits 61, and the 6-degree zones are 1 to 60."},
    {"InverseZoneBeyond60", {"inverse", "0", "4800000000"},
     "gkconv: Y 4800000000 has the zone digits 4800, and the 6-degree zones are 1 to 60."},
    {"InverseNegativeZone", {"inverse", "0", "-4500000"},
     "gkconv: Y -4500000 has the zone digits -4, and the 6-degree zones are 1 to 60."},
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, IsAnErrorUnlessAsTheWindow) {
  const CheckCase& c = GetParam();
  const RunResult r = Gkconv(c.args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
}

INSTANTIATE_TEST_SUITE_P(Checks, CheckTest, testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In a batch the error names the column and the batch goes on; without the
// range checks the same lines convert as the window converts them.
TEST(Gkconv, ChecksInABatchNameTheColumn) {
  const std::string input = "P1;51,5;24;21;7\nP2;91;24;21;6\nP3;51°70';24;21;6\nP4;51,5;24;20;6\n";
  const std::vector<std::string> args = {"forward", "--batch", "-t", ";", "-d", ",",
                                         "--columns", "lat=2,lon=3,cm=4,zone=5"};
  const RunResult r = Gkconv(args, input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "gkconv: line 1: column 5 (zone type): the zone type is 6 or 3, not '7'\n"
            "gkconv: line 2: column 2 (latitude): the latitude 91 is beyond 90 degrees north or "
            "south.\n"
            "gkconv: line 3: column 2 (latitude minutes): the minutes are 70, not from 0 to under "
            "60.\n"
            "gkconv: line 4: column 4 (central meridian): a 6-degree zone has the central "
            "meridian 6n - 3 (3, 9, ..., 357), not 20.\n");
  std::vector<std::string> as_window = args;
  as_window.push_back("--no-range-checks");
  const RunResult w = Gkconv(as_window, input);
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(w.out,
            "91  24  10113680,461  4 494154,594\n"
            "51°70'  24  5786235,676  4 705248,267\n"
            "51,5  24  5715404,883  3,83333333333333 777715,993\n");
}

// A table keeps every row: header rows and comments as they are, the last
// header row with the result names, a failed point with empty results, the
// bytes of other columns unchanged (a Windows-1251 name stays so).
TEST(Gkconv, TableKeepsEveryRowAndItsBytes) {
  const std::string input =
      "\xEF\xBB\xBFsurvey of 2026\r\n"
      "id;name;x;y\r\n"
      "P1;Репер;5728374,726;4710198,207\r\n"
      "# checked\r\n"
      "P2;\"a; b\";5728374,726;x\r\n"
      "\r\n"
      "P3;\"say \"\"ok\"\"\";5728374,726;4710198,207\r\n"
      "P4;\"open;5728374,726;4710198,207\r\n";
  const std::vector<std::string> args = {"inverse", "--batch", "-t", ";", "-d", ",", "--skip",
                                         "2", "--columns", "x=3,y=4", "--format", "table"};
  for (const char* jobs : {"1", "4"}) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"-j", jobs});
    const RunResult r = Gkconv(a, input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "survey of 2026\n"
              "id;name;x;y;B;L\n"
              "P1;Репер;5728374,726;4710198,207;51 38 43,9024;24 2 13,1361\n"
              "# checked;;\n"  // with a delimiter, a record like any other
              "P2;\"a; b\";5728374,726;x;;\n"
              "\n"
              "P3;\"say \"\"ok\"\"\";5728374,726;4710198,207;51 38 43,9024;24 2 13,1361\n"
              "P4;\"open;5728374,726;4710198,207;;\n");
    EXPECT_EQ(r.err,
              "gkconv: line 4: the record has 1 fields, and --columns reads field 4.\n"
              "gkconv: line 5: column 4 (Y): 'x' is not a valid floating point value.\n"
              "gkconv: line 8: a quoted field is still open at the end of the line (a line break "
              "inside quotes is not read)\n");
  }
  // --cp1251 gives CR LF and Windows-1251 (the input here is in it too,
  // found so with a warning); the output delimiter may differ from the input's.
  const RunResult r = Gkconv({"inverse", "--batch", "-t", ";", "-d", ",", "--skip", "1",
                              "--columns", "x=3,y=4", "--format", "table", "--cp1251",
                              "--output-delimiter", "tab"},
                             "h\nP1;\xD0\xE5;5728374,726;4710198,207\n");
  EXPECT_EQ(r.out, "h\tB\tL\r\nP1\t\xD0\xE5\t5728374,726\t4710198,207\t51 38 43,9024\t24 2 13,1361\r\n");
}

TEST(Gkconv, HelpNamesEveryOption) {
  const RunResult r = Gkconv({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--batch", "--zone3", "--decimal-separator", "--header", "--cp1251",
                             "--version", "Exit status"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// Each command takes its own options: one that it would not read is a usage
// error that names the command's options, never an option ignored (inverse
// --cm 39 --zone-type 3 gave the 6-degree result).
TEST(Gkconv, EachCommandTakesOnlyItsOptions) {
  const struct {
    std::vector<std::string> args;
    const char* refused;
  } cases[] = {
      {{"sheet", "--zone3", "39", "55.5", "37.5"}, "--zone3"},
      {{"grid", "--method", "classic", "--step", "10", "55.9", "37.4", "56", "37.6"}, "--method"},
      {{"rezone", "--from", "zone:7", "--to", "zone:8", "--zone3", "39", "1", "2"}, "--zone3"},
      {{"grid", "--no-range-checks", "55.9", "37.4", "56", "37.6"}, "--no-range-checks"},
      {{"grid", "--header", "55.9", "37.4", "56", "37.6"}, "--header"},
      {{"rezone", "--from", "zone:7", "--to", "zone:8", "--datum", "sk42", "1", "2"}, "--datum"},
      {{"rezone", "--from", "zone:7", "--to", "zone:8", "--dd", "1", "2"}, "--dd"},
      {{"rezone", "--from", "zone:7", "--to", "zone:8", "--layer", "points", "--batch"},
       "--layer"},
      {{"sheet", "--cm", "39", "55.5", "37.5"}, "--cm"},
      {{"sheet", "--dd", "55.5", "37.5"}, "--dd"},
      {{"fit", "-j", "2", "--batch", "common.txt"}, "-j"},
      {{"forward", "--step", "10", "55.5", "37.5", "auto", "6"}, "--step"},
  };
  for (const auto& c : cases) {
    const RunResult r = Gkconv(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.refused;
    EXPECT_NE(r.err.find("gkconv: " + c.args[0] + " does not take " + c.refused +
                         ": its options are "),
              std::string::npos)
        << r.err;
    // The error, and one line to say where more is.
    EXPECT_TRUE(r.err.ends_with(".\nTry 'gkconv " + c.args[0] + " --help' for more.\n")) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A command's help names its options only, and fits on a screen.
  const RunResult grid = Gkconv({"grid", "--help"});
  EXPECT_EQ(grid.status, 0);
  EXPECT_TRUE(grid.out.starts_with("Usage: gkconv grid --step KM LAT1 LON1 LAT2 LON2")) << grid.out;
  for (const char* own : {"--step", "--clip", "--cm", "--zone3", "--datum", "--output", "Example:"})
    EXPECT_NE(grid.out.find(own), std::string::npos) << own;
  for (const char* other : {"--method", "--batch", "--header", "--scale", "--keys"})
    EXPECT_EQ(grid.out.find(std::string("\n  ") + other), std::string::npos) << other;
  EXPECT_LE(std::count(grid.out.begin(), grid.out.end(), '\n'), 60);
  EXPECT_EQ(Gkconv({"help", "grid"}).out, grid.out);
  // `gkconv` alone and `gkconv help` list every command.
  const RunResult alone = Gkconv({});
  EXPECT_EQ(alone.status, 2);
  const RunResult help = Gkconv({"help"});
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"forward", "inverse", "sheet", "rezone", "fit", "grid"}) {
    EXPECT_NE(alone.err.find(std::string("gkconv ") + command), std::string::npos) << command;
    EXPECT_NE(help.out.find(std::string("gkconv ") + command), std::string::npos) << command;
  }
  EXPECT_NE(Gkconv({"helmert"}).err.find("unknown command 'helmert': say forward, inverse, "
                                         "sheet, rezone, fit or grid"),
            std::string::npos);
  // -j says its limit and keeps to it.
  EXPECT_NE(Gkconv({"forward", "-j", "25", "--batch"}).err.find(
                "the number of jobs must be a whole number from 1 to 24, not '25'"),
            std::string::npos);
}

// A spreadsheet's CSV in a Russian locale: ',' between fields, and numbers
// with a decimal comma in quotes. -t , -d , reads it when there is a header
// to count the fields by; a record with an unquoted decimal comma has more
// fields than the header and is an error, never numbers taken apart
// (rezone took "6186634,674" as X 6186634 and Y 674).
// A 3-degree zone is said the same way on forward, inverse and grid:
// --zone3 CM or --zone-type 3 --cm CM, each giving what the command's own
// older spelling gives; the output encoding by --output-encoding as by
// --cp1251 and --bom. Two spellings at once that disagree are refused.
TEST(Gkconv, EachIdeaHasOneSpellingOnEveryCommand) {
  const std::vector<std::vector<std::vector<std::string>>> same = {
      {{"forward", "55", "37", "39", "3"},
       {"forward", "--zone3", "39", "55", "37"},
       {"forward", "--zone-type", "3", "--cm", "39", "55", "37"}},
      {{"forward", "55", "0", "0", "37", "0", "0", "39", "3"},
       {"forward", "--zone3", "39", "55", "0", "0", "37", "0", "0"}},
      {{"inverse", "--zone3", "39", "6099167.424", "-127981.513"},
       {"inverse", "--zone-type", "3", "--cm", "39", "6099167.424", "-127981.513"}},
      {{"grid", "--zone-type", "3", "--cm", "39", "--step", "5", "55", "37", "55.1", "37.2"},
       {"grid", "--zone3", "39", "--step", "5", "55", "37", "55.1", "37.2"},
       {"grid", "--region", "--zone3", "39", "--step", "5", "55", "37", "55.1", "37.2"}},
      {{"forward", "--cp1251", "--header", "55", "37", "auto", "6"},
       {"forward", "--output-encoding", "cp1251", "--header", "55", "37", "auto", "6"}},
      {{"forward", "--bom", "55", "37", "auto", "6"},
       {"forward", "--output-encoding", "utf-8-bom", "55", "37", "auto", "6"}},
  };
  for (const auto& group : same) {
    const RunResult first = Gkconv(group[0]);
    ASSERT_EQ(first.status, 0) << group[0][1] << ": " << first.err;
    for (std::size_t k = 1; k < group.size(); ++k) {
      const RunResult r = Gkconv(group[k]);
      EXPECT_EQ(r.status, 0) << group[k][1] << ": " << r.err;
      EXPECT_EQ(r.out, first.out) << group[k][1] << " " << group[k][2];
    }
  }
  // The batch reads them alike.
  const std::string points = "55 37\n55.5 38\n";
  EXPECT_EQ(Gkconv({"forward", "--batch", "--zone3", "39"}, points).out,
            Gkconv({"forward", "--batch", "--zone-type", "3", "--cm", "39"}, points).out);
  const std::vector<std::vector<std::string>> refused = {
      {"inverse", "--cm", "39", "6099167.424", "-127981.513"},
      {"inverse", "--zone-type", "3", "6099167.424", "-127981.513"},
      {"inverse", "--zone3", "39", "--zone-type", "3", "--cm", "39", "6099167.424", "-127981.513"},
      {"forward", "--zone3", "39", "--cm", "40", "55", "37"},
      {"forward", "--zone3", "39", "--zone-type", "6", "55", "37"},
      {"forward", "--zone3", "column", "55", "37"},
      {"forward", "--zone3", "39", "55", "37", "39", "3"},
      {"forward", "--output-encoding", "cp1251", "--cp1251", "55", "37", "auto", "6"},
      {"forward", "--output-encoding", "koi8-r", "55", "37", "auto", "6"},
  };
  for (const auto& args : refused) {
    const RunResult r = Gkconv(args);
    EXPECT_EQ(r.status, 2) << args[1] << " " << args[2];
    EXPECT_EQ(r.out, "");
  }
}

TEST(Gkconv, ASpreadsheetsCommaSeparatedFileReadsWhenItsNumbersAreQuoted) {
  const RunResult forward =
      Gkconv({"forward", "--batch", "-t", ",", "-d", ",", "--skip", "1", "--columns",
              "id=1,lat=2,lon=3", "--cm", "39", "--format", "table"},
             "id,lat,lon\nP1,55,5,37,5\nP2,\"55,5\",\"37,5\"\nP3,55,37\n");
  EXPECT_EQ(forward.status, 1);
  EXPECT_EQ(forward.out, "id,lat,lon,X,Y\nP1,55,5,37,5,,\n"
                         "P2,\"55,5\",\"37,5\",\"6154025,069\",\"7405208,471\"\n"
                         "P3,55,37,\"6099167,424\",\"7372018,487\"\n");
  EXPECT_EQ(forward.err, "gkconv: line 2: the record has 5 fields where the header has 3: with -t , "
                         "and -d , a number with a decimal comma is in double quotes (\"55,5\", as "
                         "a spreadsheet writes it), or say -t ';'\n");
  const RunResult rezone =
      Gkconv({"rezone", "--from", "zone:7", "--to", "cm:39", "--batch", "-t", ",", "-d", ",",
              "--skip", "1", "--columns", "id=1,x=2,y=3"},
             "id,X,Y\nP1,6186634,674,7400423,090\nP2,\"6186634,674\",\"7400423,090\"\n");
  EXPECT_EQ(rezone.status, 1);
  EXPECT_EQ(rezone.out, "6186634,674  7400423,090  6186634,675  -99576,910\n");
  EXPECT_NE(rezone.err.find("gkconv: line 2: the record has 5 fields where the header has 3"),
            std::string::npos)
      << rezone.err;
  // Without a header there is nothing to count by.
  for (const char* command : {"forward", "rezone"}) {
    std::vector<std::string> args = {command, "--batch", "-t", ",", "-d", ","};
    if (std::string(command) == "rezone") args.insert(args.end(), {"--from", "zone:7", "--to", "cm:39"});
    const RunResult r = Gkconv(args, "P2,\"55,5\",\"37,5\"\n");
    EXPECT_EQ(r.status, 2) << command;
    EXPECT_NE(r.err.find("is the decimal separator too: its numbers with a decimal comma are in "
                         "quotes, and their records are counted against a header row: say --skip N"),
              std::string::npos)
        << r.err;
  }
}

// A tab file read without -t tab, and UTF-16 without its byte order mark:
// a word that names the fix, and never other columns taken for the named
// ones (P1<tab>55 47 30.58 gave latitude 55, longitude 47, exit 0).
TEST(Gkconv, PastedFilesGetTheirFix) {
  const RunResult tabs = Gkconv({"forward", "--batch", "--columns", "id=1,lat=2,lon=3", "--cm", "39"},
                                "P1\t55 47 30.58\t37 24 38.25\nP3\t55.5\t37.5\tby the road\n");
  EXPECT_EQ(tabs.status, 1);
  EXPECT_EQ(tabs.out, "55.5  37.5  6154025.069  7 405208.471\n");
  EXPECT_EQ(tabs.err, "gkconv: line 1: the line has tabs between fields with blanks in them "
                      "('55 47 30.58'), and its columns are other ones between blanks: say -t tab.\n");
  std::string utf16;
  for (const char c : std::string("55.5 37.5 auto 6\n")) utf16 += std::string{c, '\0'};
  const RunResult unmarked = Gkconv({"forward", "--batch", "--dd"}, utf16);
  EXPECT_EQ(unmarked.status, 1);
  EXPECT_TRUE(unmarked.err.starts_with("gkconv: warning: the input looks like UTF-16 without a byte "
                                       "order mark (every second byte zero): say --encoding utf-16.\n"))
      << unmarked.err;
  EXPECT_EQ(Gkconv({"forward", "--batch", "--dd", "--encoding", "utf-16"}, utf16).out,
            "55.5  37.5  6154025.069  7 405208.471\n");
}

// A thread that the system does not give (a limit of processes) leaves the
// batch on those it has, with a word, and the same result.
TEST(Gkconv, ABatchRunsOnTheThreadsThatStart) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0 || access("/usr/bin/prlimit", X_OK) != 0)
    GTEST_SKIP() << "needs root, setpriv and prlimit to run gkconv as nobody with one process";
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "55." + std::to_string(100000 + i) + " 37.5 auto 6\n";
  const RunResult one = Gkconv({"forward", "--dd", "--batch", "-j", "1"}, input);
  ASSERT_EQ(one.status, 0);
  // The input file must be readable by nobody: standard input is.
  const RunResult limited =
      RunProgram("/usr/bin/setpriv",
                 {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/prlimit",
                  "--nproc=1", GKCONV_PATH, "forward", "--dd", "--batch", "-j", "8", "-q"},
                 input, {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"});  // the leak check needs a thread
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.out, one.out);
  EXPECT_NE(limited.err.find("gkconv: warning: 1 of 8 threads could start ("), std::string::npos)
      << limited.err;
}

// --bom: UTF-8 that a spreadsheet takes for UTF-8 (Excel reads it as the
// system's code page otherwise): the mark once, before the very bytes of a
// run without it, on any number of threads; refused where it has no place.
TEST(Gkconv, ByteOrderMarkForSpreadsheets) {
  std::string input = "id;lat;lon;примечание\n";
  for (int i = 0; i < 20000; ++i) input += "P" + std::to_string(i) + ";55,5;37,5;найден\n";
  for (const char* jobs : {"1", "4"}) {
    const std::vector<std::string> args = {"forward", "--batch", "-t", ";", "-d", ",", "--skip", "1",
                                           "--columns", "id=1,lat=2,lon=3", "--format", "table",
                                           "-j", jobs};
    const RunResult plain = Gkconv(args, input);
    std::vector<std::string> with_mark = args;
    with_mark.push_back("--bom");
    const RunResult marked = Gkconv(with_mark, input);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(marked.status, 0) << marked.err;
    EXPECT_TRUE(marked.out == "\xEF\xBB\xBF" + plain.out) << jobs << ": " << marked.out.substr(0, 40);
  }
  const RunResult point = Gkconv({"forward", "--bom", "-d", ",", "51", "38", "43,9023", "24",
                                  "02", "13,1360", "21", "6"});
  EXPECT_EQ(point.out, "\xEF\xBB\xBF" + kDefaultForward + "\n");
  std::vector<std::vector<std::string>> refused = {
      {"forward", "--bom", "--cp1251", "55", "37", "auto", "6"},
      {"rezone", "--bom", "--from", "zone:7", "--to", "cm:39", "6186634.674", "7400423.090"}};
#ifdef GK_WITH_GEODESY
  refused.push_back({"forward", "--bom", "--datum", "wgs84", "--format", "kml", "55", "37", "auto", "6"});
#endif
#ifdef GK_WITH_GDAL
  refused.push_back({"forward", "--bom", "-o", "/tmp/never.gpkg", "55", "37", "auto", "6"});
#endif
  for (const auto& args : refused) {
    const RunResult r = Gkconv(args);
    EXPECT_EQ(r.status, 2) << args[2];
    EXPECT_NE(r.err.find("--bom"), std::string::npos) << r.err;
  }
}

TEST(Gkconv, HeaderAndCp1251AreWhatASavedLogHolds) {
  const RunResult r = Gkconv(
      {"forward", "--header", "--cp1251", "-d", ",", "51", "38", "43,9023", "24", "02", "13,1360",
       "21", "6"});
  EXPECT_EQ(r.status, 0);
  // 47 + 2 + 66 + 2 + 55 + 2 bytes, as a log saved after one computation.
  ASSERT_EQ(r.out.size(), 174u);
  EXPECT_EQ(r.out.substr(0, 6), "\xCF\xE5\xF0\xE2\xEE\xE4");  // "Первод" in Windows-1251
  EXPECT_EQ(r.out.substr(47, 2), "\r\n");
  EXPECT_EQ(static_cast<unsigned char>(r.out[49 + 4 + 6 + 12 + 7 + 15]), 0xD5);  // Cyrillic Ha
  EXPECT_EQ(r.out.substr(117), kDefaultForward + "\r\n");
  const RunResult utf8 = Gkconv({"inverse", "--header", "-d", ",", "5728374,726", "4710198,207"});
  EXPECT_EQ(utf8.out,
            "Первод прямоугольных координат в географические\n"
            "        X                        Y                  Широта            Долгота\n" +
                kDefaultInverse + "\n");
}

TEST(Gkconv, SeparatorDefaultsToTheLocale) {
  const std::vector<std::string> args = {"inverse", "5728374.726", "4710198.207"};
  EXPECT_EQ(Gkconv(args, "", {"LC_ALL=C"}).status, 0);
  EXPECT_EQ(Gkconv(args, "", {"LC_ALL=xx_NOWHERE.UTF-8"}).status, 0);  // unknown: "."
  // The locale is the set-up's (scripts/setup.sh generates it): its absence
  // is a failure, and gkconv's output under it is checked, not excused.
  locale_t ru = newlocale(LC_NUMERIC_MASK, "ru_RU.UTF-8", static_cast<locale_t>(nullptr));
  ASSERT_NE(ru, static_cast<locale_t>(nullptr)) << "ru_RU.UTF-8 is not installed";
  freelocale(ru);
  EXPECT_EQ(Gkconv({"inverse", "5728374,726", "4710198,207"}, "", {"LC_ALL=ru_RU.UTF-8"}).out,
            kDefaultInverse + "\n");
}

TEST(Gkconv, BatchGoesOnPastBadLines) {
  const std::string input =
      "# forward points\r\n"
      "51 38 43,9023 24 02 13,1360 21 6\r\n"
      "\r\n"
      "51 38 43.9023 24 02 13,1360 21 6\r\n"  // 4: bad number
      "51 38 43,9023 24 02 13,1360 21\n"      // 5: seven fields
      "   \t \n"
      "51\t38\t43,9023\t24\t02\t13,1360\t21\t3\n"
      "1E4930 0 0 0 0 0 0 6\n"                // 8: overflow
      "51 38 43,9023 24 02 13,1360 21 6 extra\n"  // 9: nine fields
      "0 0 0 21 0 0 21 6";                    // no line end at the end
  const RunResult r = Gkconv({"forward", "-d", ",", "--batch", "--header"}, input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Первод географических координат в прямоугольные\n"
                   "    Широта            Долгота               Х                    Y\n" +
                       kDefaultForward +
                       "\n51 38 43,9023  24 02 13,1360  5728374,724  210198,207\n"
                       "0 0 0  21 0 0  0,000  4 500000,000\n");
  EXPECT_EQ(r.err,
            "gkconv: line 4: column 3 (latitude seconds): '43.9023' is not a valid floating "
            "point value. With -d . it reads as a number.\n"
            "gkconv: line 5: wrong number of fields: 7, expected 8 (LAT_D LAT_M LAT_S LON_D "
            "LON_M LON_S CM ZONE_TYPE) or 4 (LAT LON CM ZONE_TYPE)\n"
            "gkconv: line 8: Floating point overflow.\n"
            "gkconv: line 9: wrong number of fields: 9, expected 8 (LAT_D LAT_M LAT_S LON_D "
            "LON_M LON_S CM ZONE_TYPE) or 4 (LAT LON CM ZONE_TYPE)\n");
}

// The echo of a point writes its parts one blank apart however they were
// typed: the batch copies a run of the line only where it is just that.
TEST(Gkconv, BatchEchoesThePartsOneBlankApart) {
  const RunResult r = Gkconv({"forward", "-d", ",", "--batch"},
                             "51\t38\t43,9023\t24\t02\t13,1360\t21\t6\n"
                             "51  38 43,9023 24   02\t 13,1360 21 6\n"
                             " 51 38 43,9023 24 02 13,1360 21 6\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDefaultForward + "\n" + kDefaultForward + "\n" + kDefaultForward + "\n");
  EXPECT_EQ(r.err, "");
}

TEST(Gkconv, BatchInverseLineShapes) {
  // A third field is a 3-degree central meridian only when --zone3 column
  // says so: a height read as one would be a silent, wrong point.
  const std::string input = "5728374,726 4710198,207\n5724004,995 2559,920 24\n1\n";
  const RunResult r = Gkconv({"inverse", "-d", ",", "--batch", "-", "--zone3", "column"}, input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kDefaultInverse + "\n5724004,995 & 2559,920 & 51 38 43,9023 & 24 2 13,1360\n");
  EXPECT_EQ(r.err, "gkconv: line 3: wrong number of fields: 1, expected 2 (X Y) or 3 (X Y CM)\n");
  const RunResult unsaid = Gkconv({"inverse", "-d", ",", "--batch"}, input);
  EXPECT_EQ(unsaid.out, kDefaultInverse + "\n");
  EXPECT_EQ(unsaid.err.substr(0, 32), "gkconv: line 2: a third field: s");
  const RunResult z3 =
      Gkconv({"inverse", "-d", ",", "--batch", "--zone3", "24"}, "5724004,995 2559,920\n");
  EXPECT_EQ(z3.out, "5724004,995 & 2559,920 & 51 38 43,9023 & 24 2 13,1360\n");
  EXPECT_EQ(z3.status, 0);
}

TEST(Gkconv, BatchHeadersComeWithTheFirstSuccess) {
  // As in a window: a failed first point leaves the headers for the next one.
  const RunResult r =
      Gkconv({"inverse", "--batch", "--header", "--cp1251"}, "bad 1\n0 4500000\n0 4500000\n");
  EXPECT_EQ(r.status, 1);
  const std::string origin = "0 & 4500000 & 0 0 0.0000 & 21 0 0.0000\r\n";
  ASSERT_GT(r.out.size(), 2 * origin.size());
  EXPECT_EQ(r.out.substr(r.out.size() - 2 * origin.size()), origin + origin);
  EXPECT_EQ(r.out.size(), 47 + 2 + 77 + 2 + 2 * origin.size());
}

TEST(Gkconv, BatchFromAFile) {
  // The reference points are the window's, a mirrored Y among them.
  const RunResult r = Gkconv({"inverse", "--batch", TEST_DATA_DIR "/inverse_points.txt",
                              "--zone3", "column", "--no-range-checks"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ReadWhole(TEST_DATA_DIR "/inverse_points.expected"));
  const RunResult missing = Gkconv({"inverse", "--batch", "/nonexistent/points"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "gkconv: cannot open '/nonexistent/points': No such file or directory.\n");
}

// CR, LF and CR LF each end a line, mixed in one file (an old Mac's export
// ends its lines in CR alone), in UTF-8 and UTF-16 alike, on one thread and
// on several; a line of exactly 1 MiB is taken with any of them.
TEST(Gkconv, EveryLineEndEndsALine) {
  const std::string origin = "0 & 4500000 & 0 0 0.0000 & 21 0 0.0000\n";
  for (const char* jobs : {"1", "3"}) {
    RunResult r = Gkconv({"inverse", "--batch", "-j", jobs}, "0 4500000\r0 4500000\r");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, origin + origin);
    r = Gkconv({"inverse", "--batch", "-j", jobs, "-t", ";", "--skip", "1", "--columns", "x=2,y=3"},
               "id;x;y\r1;0;4500000\r\n2;0;4500000\n3;0;4500000");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, origin + origin + origin);
  }
  // UTF-16 LE with CR line ends.
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("0 4500000\r0 4500000\r")) utf16 += std::string(1, c) + '\0';
  RunResult r = Gkconv({"inverse", "--batch"}, utf16);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, origin + origin);
  // A comment of exactly 1 MiB, then a point, with each line end.
  for (const char* end : {"\n", "\r\n", "\r"}) {
    const std::string comment = "#" + std::string((1 << 20) - 1, 'c');
    r = Gkconv({"inverse", "--batch"}, comment + end + "0 4500000" + end);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, origin);
  }
  // The rezone command reads its table the same way.
  r = Gkconv({"rezone", "--from", "zone:7", "--to", "zone:7", "--batch"},
             "6181703.449 7413135.320\r6181703.449 7413135.320\r");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  // Its messages name the line as the others do.
  r = Gkconv({"rezone", "--from", "zone:7", "--to", "zone:7", "--batch"}, "6181703.449 x\r");
  EXPECT_EQ(r.err, "gkconv: line 1: Y 'x' is not a number.\n");
}

TEST(Gkconv, LongAndBinaryLinesAreReportedNotKept) {
  std::string input = "0 4500000\n";
  input += std::string(2 << 20, '7') + "\n";  // a 2 MiB line
  input += std::string("0 45\0" "00000\n", 11);  // a NUL byte
  input += "\xFF\xFE garbage\n0 4500000\n";
  const RunResult r = Gkconv({"inverse", "--batch"}, input);
  EXPECT_EQ(r.status, 1);
  const std::string origin = "0 & 4500000 & 0 0 0.0000 & 21 0 0.0000\n";
  EXPECT_EQ(r.out, origin + origin);
  EXPECT_NE(r.err.find("gkconv: line 2: line too long.\n"), std::string::npos);
  EXPECT_NE(r.err.find("gkconv: line 3: column 2 (Y): '45\\x0000000' is not"), std::string::npos);
  // Bytes that are no UTF-8 in an input taken as UTF-8 stop at their column.
  EXPECT_NE(r.err.find("gkconv: line 4: column 1: the text is not UTF-8 (byte 0xFF)"),
            std::string::npos);
}

TEST(Gkconv, JobsChangeNothingInTheOutput) {
  // Enough lines for many chunks, with bad lines and a failed first point,
  // so that order, line numbers and the headers cross chunk boundaries.
  std::string input = "bad 1\n";
  for (int i = 0; i < 30000; ++i) {
    if (i % 997 == 0) input += "# comment\n";
    if (i % 1499 == 0) input += "1 2 3 4\n";
    input += std::to_string(5000000 + i * 37) + ".125 4" + std::to_string(300000 + i * 11) +
             ".5\r\n";
  }
  const RunResult one = Gkconv({"inverse", "--batch", "--header", "-j", "1"}, input);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 30000 + 2);
  EXPECT_EQ(one.err.substr(0, one.err.find('\n')),
            "gkconv: line 1: column 1 (X): 'bad' is not a valid floating point value.");
  for (const char* jobs : {"2", "7", "24"}) {
    const RunResult many = Gkconv({"inverse", "--batch", "--header", "--jobs", jobs}, input);
    EXPECT_EQ(many.status, 1);
    EXPECT_TRUE(many.out == one.out) << "-j " << jobs;
    EXPECT_EQ(many.err, one.err) << "-j " << jobs;
  }
  EXPECT_EQ(Gkconv({"inverse", "--batch", "-j", "0"}).status, 2);
}

// A cadastral catalogue prints its coordinates in digit groups (a blank, or
// U+00A0 between blank-separated fields); they are echoed as typed.
TEST(Gkconv, DigitGroupsOfACatalogue) {
  const RunResult table = Gkconv(
      {"inverse", "-d", ",", "-t", ";", "--skip", "1", "--columns", "id=1,x=2,y=3", "--format",
       "table", "--batch"},
      "№;X;Y\n1;6 187 079,88;9 382 045,91\n2;6 187 079,8x;9 382 045,91\n");
  EXPECT_EQ(table.out,
            "№;X;Y;B;L\n1;6 187 079,88;9 382 045,91;55 47 30,0999;49 7 10,1996\n"
            "2;6 187 079,8x;9 382 045,91;;\n");
  EXPECT_EQ(table.err,
            "gkconv: line 3: column 2 (X): '6 187 079,8x' is not a valid floating point value.\n");
  const RunResult blanks = Gkconv({"inverse", "-d", ",", "--batch"},
                                  "6\u00A0187\u00A0079,88 9\u00A0382\u00A0045,91\n");
  EXPECT_EQ(blanks.out,
            "6\u00A0187\u00A0079,88 & 9\u00A0382\u00A0045,91 & 55 47 30,0999 & 49 7 "
            "10,1996\n");
}

// A line typed with the other decimal separator gets a hint in its error;
// working that hint out must not touch what the other threads read and
// write. 2 % of the lines carry "." where -d , is in force.
TEST(Gkconv, SeparatorHintsLeaveTheOtherThreadsAlone) {
  std::string input;
  for (int i = 0; i < 60000; ++i) {
    const std::string s = std::to_string(10 + i % 40) + (i % 50 == 17 ? "." : ",") +
                          std::to_string(1000 + i % 9000);
    input += "51 38 " + s + " 24 02 13,1360 21 6\n";
  }
  const RunResult one = Gkconv({"forward", "-d", ",", "--batch", "-j", "1"}, input);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(std::count(one.err.begin(), one.err.end(), '\n'), 60000 / 50);
  EXPECT_NE(one.err.find("gkconv: line 18: column 3 (latitude seconds): '27.1017' is not a valid "
                         "floating point value. With -d . it reads as a number.\n"),
            std::string::npos);
  EXPECT_EQ(one.out.find('.'), std::string::npos);
  for (int run = 0; run < 3; ++run) {
    const RunResult many = Gkconv({"forward", "-d", ",", "--batch", "-j", "8"}, input);
    EXPECT_TRUE(many.out == one.out) << "run " << run;
    EXPECT_TRUE(many.err == one.err) << "run " << run;
  }
}

// Starts gkconv inverse --batch FILE -j JOBS with standard output and
// standard error on pipes made with `flags`; out[0] and err[0] are the
// reading ends. Returns the child's pid, or -1.
pid_t InverseBatchOnPipes(const char* file, const char* jobs, int flags, int out[2], int err[2]) {
  if (pipe2(out, flags) != 0 || pipe2(err, flags) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    execl(GKCONV_PATH, GKCONV_PATH, "inverse", "--batch", file, "-j", jobs, nullptr);
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  return pid;
}

// Floods of errors and warnings, which make far more text than their lines,
// are written part by part; order and line numbers hold at every -j.
TEST(Gkconv, FloodsOfErrorsKeepTheirOrder) {
  std::string input;
  for (int i = 0; i < 150000; ++i) input += i % 50000 == 7 ? "0 4500000\n" : i % 3 ? "x\n" : "1 710198\n";
  const RunResult one = Gkconv({"inverse", "--batch", "-j", "1"}, input);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 50002);
  EXPECT_EQ(std::count(one.err.begin(), one.err.end(), '\n'), 150000 - 3);
  EXPECT_EQ(one.err.substr(one.err.rfind("gkconv: line"), 22), "gkconv: line 150000: w");
  for (const char* jobs : {"4", "24"}) {
    const RunResult many = Gkconv({"inverse", "--batch", "-j", jobs}, input);
    EXPECT_TRUE(many.out == one.out) << "-j " << jobs;
    EXPECT_TRUE(many.err == one.err) << "-j " << jobs;
  }
}

// Standard output and standard error as non-blocking pipes that are read
// late: every line arrives.
TEST(Gkconv, NonBlockingPipesLoseNothing) {
  char path[] = "/tmp/gknonblockXXXXXX";
  const int in = mkstemp(path);
  std::string points;
  for (int i = 0; i < 100000; ++i) points += "0 4500000\nx\n";
  ASSERT_EQ(write(in, points.data(), points.size()), static_cast<ssize_t>(points.size()));
  close(in);
  for (const char* jobs : {"1", "4"}) {
    int out[2], err[2];
    const pid_t pid = InverseBatchOnPipes(path, jobs, O_NONBLOCK, out, err);
    ASSERT_GT(pid, 0);
    // A pipe fills up, and gkconv meets EAGAIN on it (the errors of the
    // first chunk go out before its lines): wait until one holds all it can.
    const auto full = [](int fd) {
      int held = 0;
      return ioctl(fd, FIONREAD, &held) == 0 && held >= fcntl(fd, F_GETPIPE_SZ);
    };
    for (int waited = 0; !full(out[0]) && !full(err[0]) && waited < 20000; waited += 10)
      usleep(10000);
    ASSERT_TRUE(full(out[0]) || full(err[0])) << "no pipe filled: -j " << jobs;
    fcntl(out[0], F_SETFL, 0);
    fcntl(err[0], F_SETFL, 0);
    std::string text[2];
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    for (int open_pipes = 2; open_pipes > 0;) {
      ASSERT_GT(poll(fds, 2, 10000), 0);
      for (int k = 0; k < 2; ++k) {
        if (fds[k].fd < 0 || !fds[k].revents) continue;
        char block[65536];
        const ssize_t n = read(fds[k].fd, block, sizeof block);
        if (n > 0) {
          text[k].append(block, n);
        } else {
          close(fds[k].fd);
          fds[k].fd = -1;
          --open_pipes;
        }
      }
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_EQ(WEXITSTATUS(wstatus), 1) << "-j " << jobs;
    EXPECT_EQ(std::count(text[0].begin(), text[0].end(), '\n'), 100000) << "-j " << jobs;
    EXPECT_EQ(std::count(text[1].begin(), text[1].end(), '\n'), 100000) << "-j " << jobs;
  }
  unlink(path);
}

TEST(Gkconv, WriteFailureIsAnError) {
  const RunResult r = RunProgram(GKCONV_PATH, {"inverse", "0", "4500000"}, "", {}, "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gkconv: cannot write the output: No space left on device.\n");
  std::string points;
  for (int i = 0; i < 2000; ++i) points += "0 4500000\n";
  for (const char* jobs : {"1", "4"}) {
    const RunResult batch =
        RunProgram(GKCONV_PATH, {"inverse", "--batch", "-j", jobs}, points, {}, "/dev/full");
    EXPECT_EQ(batch.status, 1) << "-j " << jobs;
    EXPECT_EQ(batch.err, "gkconv: cannot write the output: No space left on device.\n");
  }
}

// The reader of the output goes away after the first block: gkconv says so
// and fails instead of dying silently or claiming success.
TEST(Gkconv, ClosedPipeIsAnError) {
  char path[] = "/tmp/gkpipeXXXXXX";
  const int in = mkstemp(path);
  std::string points;
  for (int i = 0; i < 200000; ++i) points += "0 4500000\n";
  ASSERT_EQ(write(in, points.data(), points.size()), static_cast<ssize_t>(points.size()));
  for (const char* jobs : {"1", "3"}) {
    int out[2], err[2];
    const pid_t pid = InverseBatchOnPipes(path, jobs, 0, out, err);
    ASSERT_GT(pid, 0);
    char block[4096];
    EXPECT_GT(read(out[0], block, sizeof block), 0);
    close(out[0]);  // the reader leaves
    std::string message;
    for (ssize_t n; (n = read(err[0], block, sizeof block)) > 0;) message.append(block, n);
    close(err[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_TRUE(WIFEXITED(wstatus)) << "-j " << jobs << ": killed by a signal";
    EXPECT_EQ(WEXITSTATUS(wstatus), 1) << "-j " << jobs;
    EXPECT_EQ(message, "gkconv: cannot write the output: Broken pipe.\n") << "-j " << jobs;
  }
  unlink(path);
}

}  // namespace
