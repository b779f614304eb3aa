// gkconv's GeoJSON, GPX and KML read back by GDAL's ogrinfo (Debian's
// gdal-bin), a reader that is not ours: the number of points, their WGS 84
// positions, their names and properties. The fixtures hold a failing line,
// names with XML and JSON metacharacters, a tab, and Windows-1251 bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run.hpp"

namespace {

const std::string kDir = TEST_DATA_DIR "/documents/";

RunResult Gkconv(const std::vector<std::string>& args, const std::string& input = "") {
  return RunProgram(GKCONV_PATH, args, input, {"LC_ALL=C"});
}

struct Feature {
  std::map<std::string, std::string> fields;  // as ogrinfo prints them
  double lon = NAN, lat = NAN;
};

// The features of a file as ogrinfo reads them; an empty list and ok false
// when it cannot open the file.
std::vector<Feature> ReadBack(const std::string& text, const std::string& format, bool& ok) {
  char dir[] = "/tmp/gkdocXXXXXX";
  const std::string path = std::string(mkdtemp(dir)) + "/points." + format;
  std::ofstream(path, std::ios::binary) << text;
  const std::string command =
      "ogrinfo -ro -q -al " +
      (format == "gpx" ? "-oo GPX_USE_EXTENSIONS=YES " + path + " waypoints" : path) +
      " 2>/dev/null";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char block[4096];
  for (std::size_t n; p && (n = fread(block, 1, sizeof block, p)) > 0;) out.append(block, n);
  ok = p && pclose(p) == 0;
  std::remove(path.c_str());
  std::vector<Feature> features;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("OGRFeature")) features.emplace_back();
    if (features.empty() || !line.starts_with("  ")) continue;
    if (line.starts_with("  POINT (")) {
      std::sscanf(line.c_str(), "  POINT (%lf %lf)", &features.back().lon, &features.back().lat);
      continue;
    }
    const std::size_t type = line.find(" ("), eq = line.find(") = ");
    if (type != std::string::npos && eq != std::string::npos)
      features.back().fields[line.substr(2, type - 2)] = line.substr(eq + 4);
  }
  return features;
}

struct Expected {
  std::string id, name;  // name: the second column, as UTF-8
  double lat, lon;
  std::string a, b;  // the legacy result texts: X and Y, or B and L
};

// What each good line of the fixtures must become, pinned: the legacy
// lines' texts of the same points (forward: X and Y of the SK-42 point that
// PROJ's EPSG:5044 pipeline, run by cct, gives for the WGS 84 one; inverse:
// that pipeline's WGS 84 point of the SK-42 one, to 1e-8 degree).
std::vector<Expected> ExpectedPoints(bool forward) {
  if (forward)
    return {{"P1", "A & B <c> \"q\"", 55.75, 37.61, "6181704.737", "7 412834.315"},
            {"P2", "\xD0\x94\xD0\xBE\xD0\xBC", 56.1, 38.2, "6220087.068", "7 450331.663"},
            {"P4", "", 54.5, 36.5, "6044549.677", "7 338163.672"}};
  return {{"R1", "tab\there", 55.73309242, 37.61395311, "55 43 59,1327", "37 36 50,2312"},
          {"R3", "\xD0\xBD\xD0\xB0\xD0\xB9\xD0\xB4\xD0\xB5\xD0\xBD", 55.79186771,
           37.41062548, "55 47 30,7238", "37 24 38,2517"},
          {"R4", "", 55.82098717, 37.73647370, "55 49 15,5538", "37 44 11,3053"}};
}

struct DocumentCase {
  const char* format;
  bool forward;
};

void PrintTo(const DocumentCase& c, std::ostream* os) {
  *os << c.format << (c.forward ? " forward" : " inverse");
}

class DocumentTest : public testing::TestWithParam<DocumentCase> {};

TEST_P(DocumentTest, ReadsBackWithEveryGoodPoint) {
  const std::string format = GetParam().format;
  const bool forward = GetParam().forward;
  const std::vector<Expected> expected = ExpectedPoints(forward);
  for (const char* jobs : {"1", "3"}) {
    const RunResult r =
        forward ? Gkconv({"forward", "--datum", "wgs84", "--format", format, "--batch",
                          kDir + "forward.csv", "-t", ";", "--skip", "1", "--columns",
                          "id=1,lat=3,lon=4", "-j", jobs})
                : Gkconv({"inverse", "--datum", "wgs84", "--format", format, "--batch",
                          kDir + "inverse.csv", "-t", ";", "-d", ",", "--skip", "1", "--columns",
                          "id=1,x=2,y=3", "-j", jobs});
    EXPECT_EQ(r.status, 1);  // the failed line
    EXPECT_NE(r.err.find(forward ? "gkconv: line 4: column 3 (latitude)" : "gkconv: line 3: column 2 (X)"),
              std::string::npos)
        << r.err;
    bool ok;
    const std::vector<Feature> features = ReadBack(r.out, format, ok);
    ASSERT_TRUE(ok) << r.out;
    ASSERT_EQ(features.size(), expected.size()) << r.out;
    // The property names as each reader gives them.
    const std::string prefix = format == "gpx" ? "gk_" : "";
    const std::string name_field = format == "kml" ? "name_" : prefix + "name";
    const std::string second = forward ? name_field : prefix + "note";
    const char* results[2] = {forward ? "X" : "B", forward ? "Y" : "L"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const Feature& f = features[i];
      const Expected& e = expected[i];
      SCOPED_TRACE(e.id + " -j " + jobs);
      EXPECT_NEAR(f.lat, e.lat, 5e-9);
      EXPECT_NEAR(f.lon, e.lon, 5e-9);
      EXPECT_EQ(f.fields.at(prefix + "id"), e.id);
      if (format == "geojson") {
        EXPECT_EQ(f.fields.at(second), e.name);
        EXPECT_EQ(f.fields.at(results[0]), e.a);
        EXPECT_EQ(f.fields.at(results[1]), e.b);
        continue;
      }
      // GPX and KML: the ID names the point, the results describe it.
      EXPECT_EQ(f.fields.at(format == "kml" ? "Name" : "name"), e.id);
      EXPECT_EQ(f.fields.at(format == "kml" ? "description" : "desc"),
                std::string(results[0]) + " " + e.a + ", " + results[1] + " " + e.b);
      if (!e.name.empty()) {
        EXPECT_EQ(f.fields.at(second), e.name);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DocumentTest,
                         testing::Values(DocumentCase{"geojson", true}, DocumentCase{"geojson", false},
                                         DocumentCase{"gpx", true}, DocumentCase{"gpx", false},
                                         DocumentCase{"kml", true}, DocumentCase{"kml", false}),
                         [](const auto& info) {
                           return std::string(info.param.format) +
                                  (info.param.forward ? "Forward" : "Inverse");
                         });

// Column names beyond ASCII, two of them of one length: GDAL's KML reader
// (LIBKML, as QGIS opens KML) replaces every such byte of a plain Data name
// by '_', and of two names of one length keeps one. In a Schema they stay
// whole, each column with its values, on one thread and on several.
TEST(Documents, KmlKeepsCyrillicColumnNamesForGdal) {
  for (const char* jobs : {"1", "3"}) {
    const RunResult r = Gkconv({"inverse", "--datum", "wgs84", "--format", "kml", "--batch",
                                kDir + "cyrillic.csv", "-t", ";", "--skip", "1", "--columns",
                                "id=1,x=2,y=3", "-j", jobs});
    EXPECT_EQ(r.status, 1) << r.err;  // line 3's X
    bool ok;
    const std::vector<Feature> features = ReadBack(r.out, "kml", ok);
    ASSERT_TRUE(ok) << r.out;
    ASSERT_EQ(features.size(), 2u) << r.out;
    SCOPED_TRACE(std::string("-j ") + jobs);
    const std::map<std::string, std::string>& first = features[0].fields;
    EXPECT_EQ(first.at("Пункт"), "П1");
    EXPECT_EQ(first.at("Примечание"), "найден");
    EXPECT_EQ(first.at("Назначение"), "опорный");
    EXPECT_EQ(first.at("X"), "6186634.674");
    EXPECT_EQ(first.at("B"), "55 47 30.7238");
    EXPECT_EQ(features[1].fields.at("Примечание"), "утрачен");
    EXPECT_EQ(features[1].fields.at("L"), "37 24 43.8571");
  }
}

// Without an ID column a point is named by its line number.
TEST(Documents, PointsWithoutIdAreNamedByTheirLine) {
  const RunResult r = Gkconv({"inverse", "--datum", "wgs84", "--format", "gpx", "--batch",
                              kDir + "inverse.csv", "-t", ";", "-d", ",", "--skip", "1",
                              "--columns", "x=2,y=3"});
  bool ok;
  const std::vector<Feature> features = ReadBack(r.out, "gpx", ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(features.size(), 3u);
  EXPECT_EQ(features[0].fields.at("name"), "2");
  EXPECT_EQ(features[1].fields.at("name"), "4");
  EXPECT_EQ(features[2].fields.at("name"), "5");
}

// With a delimiter, "#1" is an ID, not a comment: its point is in the document.
TEST(Documents, AnIdThatBeginsWithAHashIsAPoint) {
  const RunResult r = Gkconv({"forward", "--datum", "wgs84", "--format", "geojson", "--batch",
                              "-t", ";", "--columns", "id=1,lat=2,lon=3"},
                             "#1;55 0 0;37 0 0\n#2;56 0 0;38 0 0\n");
  EXPECT_EQ(r.status, 0) << r.err;
  bool ok;
  const std::vector<Feature> features = ReadBack(r.out, "geojson", ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(features.size(), 2u);
  EXPECT_EQ(features[1].fields.at("column_1"), "#2");
}

// gpsbabel, which loads waypoints into receivers, takes the GPX as it is.
TEST(Documents, GpsbabelTakesTheWaypoints) {
  const RunResult r = Gkconv({"inverse", "--datum", "wgs84", "--format", "gpx", "--batch",
                              kDir + "inverse.csv", "-t", ";", "-d", ",", "--skip", "1",
                              "--columns", "id=1,x=2,y=3"});
  char dir[] = "/tmp/gkbabelXXXXXX";
  const std::string path = std::string(mkdtemp(dir)) + "/points.gpx";
  std::ofstream(path, std::ios::binary) << r.out;
  std::string out;
  FILE* p = popen(("gpsbabel -i gpx -f " + path + " -o unicsv -F - 2>&1").c_str(), "r");
  char block[4096];
  for (std::size_t n; p && (n = fread(block, 1, sizeof block, p)) > 0;) out.append(block, n);
  ASSERT_TRUE(p && pclose(p) == 0) << out;
  std::remove(path.c_str());
  const std::vector<Expected> expected = ExpectedPoints(false);
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "No,Latitude,Longitude,Name,Description\r");  // CSV's CR LF
  for (const Expected& e : expected) {
    ASSERT_TRUE(std::getline(lines, line)) << out;
    EXPECT_NE(line.find(",\"" + e.id + "\",\"B " + e.a + ", L " + e.b + "\""), std::string::npos)
        << line;
  }
  EXPECT_FALSE(std::getline(lines, line)) << line;
}

// Header names that only the newer XML rules allow ("№", "€") or none do (a
// blank) still make a GPX that expat (Python's ElementTree), gpsbabel and
// GDAL read.
TEST(Documents, EveryReaderTakesTheElementNames) {
  const RunResult r = Gkconv({"inverse", "--datum", "wgs84", "--format", "gpx", "--batch", "-t",
                              ";", "-d", ",", "--skip", "1", "--columns", "id=1,x=2,y=3"},
                             "№;X;Y;Примечание €;a b\n1;5728374,726;4710198,207;x;y\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<gk:__>1</gk:__><gk:X>5728374,726</gk:X><gk:Y>4710198,207</gk:Y>"
                       "<gk:Примечание__>x</gk:Примечание__><gk:a_b>y</gk:a_b>"),
            std::string::npos)
      << r.out;
  char dir[] = "/tmp/gknamesXXXXXX";
  const std::string path = std::string(mkdtemp(dir)) + "/names.gpx";
  std::ofstream(path, std::ios::binary) << r.out;
  for (const std::string& reader :
       {std::string("/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])\" "),
        std::string("gpsbabel -i gpx -o unicsv -F /dev/null -f "), std::string("ogrinfo -q ")}) {
    EXPECT_EQ(system((reader + path + " > /dev/null 2>&1").c_str()), 0) << reader;
  }
  std::remove(path.c_str());
  rmdir(dir);
}

// One point from the arguments is a whole document; a point that fails
// leaves an empty one, and exit status 1.
TEST(Documents, SinglePointIsAWholeDocument) {
  for (const char* format : {"geojson", "gpx", "kml"}) {
    SCOPED_TRACE(format);
    const RunResult one = Gkconv(
        {"forward", "--datum", "wgs84", "--format", format, "55.75", "37.61", "auto", "6"});
    EXPECT_EQ(one.status, 0) << one.err;
    bool ok;
    std::vector<Feature> features = ReadBack(one.out, format, ok);
    ASSERT_TRUE(ok) << one.out;
    ASSERT_EQ(features.size(), 1u);
    EXPECT_NEAR(features[0].lat, 55.75, 5e-9);
    const RunResult bad =
        Gkconv({"forward", "--datum", "wgs84", "--format", format, "95", "37.61", "auto", "6"});
    EXPECT_EQ(bad.status, 1);
    features = ReadBack(bad.out, format, ok);
    EXPECT_TRUE(ok) << bad.out;
    EXPECT_EQ(features.size(), 0u);
    EXPECT_TRUE(bad.out.ends_with(format == std::string("geojson") ? "]}\n" : ">\n"));
  }
  // GPX's numbers have a decimal point whatever -d says; forward as inverse.
  const RunResult comma = Gkconv({"forward", "--datum", "wgs84", "--format", "gpx", "-d", ",",
                                  "55,75", "37,61", "auto", "6"});
  EXPECT_EQ(comma.status, 0) << comma.err;
  EXPECT_NE(comma.out.find("<gk:X>6181704."), std::string::npos) << comma.out;
  EXPECT_EQ(comma.out.find("<gk:X>6181704,"), std::string::npos) << comma.out;
}

// Points over many chunks and threads make one document, the same for
// every -j; the first point may come chunks after the first line.
TEST(Documents, ManyChunksMakeOneDocument) {
  std::string input;
  int good = 0;
  for (int i = 0; i < 40000; ++i) {
    if (i < 12000 || i % 7 == 3) {
      input += "x 37.5 auto 6\n";  // a whole first chunk of failures, and more later
      continue;
    }
    input.append("5").append(std::to_string(i % 10)).append(".").append(std::to_string(i));
    input.append(" 37.5 auto 6\n");
    ++good;
  }
  char path[] = "/tmp/gkmanyXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fd);
  const RunResult one = Gkconv({"forward", "--datum", "wgs84", "--dd", "--format", "geojson",
                                "--batch", path, "-j", "1"});
  const RunResult many = Gkconv({"forward", "--datum", "wgs84", "--dd", "--format", "geojson",
                                 "--batch", path, "-j", "4"});
  std::remove(path);
  EXPECT_TRUE(one.out == many.out);
  bool ok;
  EXPECT_EQ(ReadBack(many.out, "geojson", ok).size(), static_cast<std::size_t>(good));
  EXPECT_TRUE(ok);
}

// Input that cannot be read to its end (here a directory) leaves the
// document without its tail, which no reader takes for complete; with its
// tail put back, the reader takes it (so the reader is there and it is the
// tail that it misses).
TEST(Documents, ARunCutShortLeavesNoTail) {
  const struct {
    const char* format;
    const char* tail;
  } cases[] = {{"geojson", "\n]}\n"}, {"gpx", "</gpx>\n"}, {"kml", "</Document>\n</kml>\n"}};
  for (const auto& [format, tail] : cases) {
    const RunResult r =
        Gkconv({"inverse", "--datum", "wgs84", "--format", format, "--batch", TEST_DATA_DIR});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
    bool ok;
    ReadBack(r.out, format, ok);
    EXPECT_FALSE(ok) << format << ": " << r.out;
    ReadBack(r.out + tail, format, ok);
    EXPECT_TRUE(ok) << format << ": " << r.out << tail;
  }
}

}  // namespace

// A point's height (--columns h=N) is its GPX <ele> and the third
// coordinate of KML and GeoJSON, as GDAL reads them back; a point without
// one has none, and a height that is no number fails its point.
TEST(Documents, HeightsReachEveryDocument) {
  char dir[] = "/tmp/gkheightXXXXXX";
  const std::string base = mkdtemp(dir);
  const std::string input = "id;lat;lon;h\nP1;55 47 30,5809;37 24 45,0194;151,20\n"
                            "P2;55 49 15,3889;37 31 12,9944;\n";
  for (const char* format : {"gpx", "kml", "geojson"}) {
    const std::string path = base + "/h." + format;
    const RunResult r = Gkconv({"forward", "--batch", "-t", ";", "-d", ",", "--skip", "1",
                                "--columns", "id=1,lat=2,lon=3,h=4", "--cm", "39", "--datum",
                                "wgs84", "-o", path},
                               input);
    ASSERT_EQ(r.status, 0) << format << ": " << r.err;
    const std::string back = RunProgram("/usr/bin/ogrinfo", {"-q", "-al", path}).out;
    if (std::string(format) == "gpx") {
      EXPECT_NE(back.find("ele (Real) = 151.2\n"), std::string::npos) << back;
      EXPECT_NE(back.find("POINT (37.52027622 55.82094136)"), std::string::npos) << back;
    } else {
      EXPECT_NE(back.find("POINT Z (37.41250539 55.79182803 151.2)"), std::string::npos)
          << format << ": " << back;
      EXPECT_NE(back.find("POINT (37.52027622 55.82094136)"), std::string::npos) << back;
    }
  }
  const RunResult bad = Gkconv({"forward", "--batch", "-t", ";", "--skip", "1", "--columns",
                                "id=1,lat=2,lon=3,h=4", "--cm", "39", "--datum", "wgs84",
                                "--format", "kml"},
                               "id;lat;lon;h\nP1;55.5;37.5;high\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("the height 'high' is not a valid floating point value"),
            std::string::npos)
      << bad.err;
  RunProgram("/bin/rm", {"-rf", base});
}
