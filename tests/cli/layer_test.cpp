// GIS and CAD layers: written through GDAL and read back by GDAL's Python
// bindings, as QGIS and the other readers see them.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run.hpp"

namespace {

const std::string kReader = std::string(TEST_SOURCE_DIR) + "/cli/read_layer.py";

RunResult Gkconv(const std::vector<std::string>& args, const std::string& input = "") {
  return RunProgram(GKCONV_PATH, args, input, {"LC_ALL=C"});
}

// The file as GDAL reads it: "layer NAME EPSG:CODE N features", its fields
// and types, then a line a feature.
std::string ReadBack(const std::string& path) {
  return RunProgram("/usr/bin/python3", {kReader, path}).out;
}

class LayerTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/gklayerXXXXXX";
    dir_ = mkdtemp(dir);
  }
  void TearDown() override { RunProgram("/bin/rm", {"-rf", dir_}); }
  std::string dir_;
};

const char* const kPoints = "id;lat;lon;h\nP1;55 47 30,5809;37 24 45,0194;151,00\n"
                            "P2;55 49 15,3889;37 31 12,9944;148,20\nP3;56 0 0;45 0 0;1\n";

// gkconv's own layers back as input to inverse, in every kind of zone CRS:
// EPSG's 6-degree zone, a zone EPSG lacks (40), EPSG's 3-degree meridian
// (its Y has 500 km false easting), one EPSG lacks (38.5): each point's
// latitude and longitude again, the zone from the CRS. They were refused.
TEST_F(LayerTest, ItsOwnLayersOfEveryZoneAreInputToo) {
  struct Case {
    std::vector<std::string> point;  // forward's LAT LON CM ZONE_TYPE
    const char* lat_lon;             // inverse --dd's B and L
  };
  const Case cases[] = {{{"55.5", "37.7", "auto", "6"}, "55.50000001 & 37.69999999"},
                        {{"55.5", "237.2", "auto", "6"}, "55.50000001 & 237.20000000"},
                        {{"55.5", "39.9", "39", "3"}, "55.50000000 & 39.89999999"},
                        {{"55.5", "38.9", "38.5", "3"}, "55.50000000 & 38.90000000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point[1] + " " + c.point[2]);
    const std::string path = dir_ + "/p" + c.point[1] + ".gpkg";
    std::vector<std::string> args = {"forward", "--dd", "-o", path};
    args.insert(args.end(), c.point.begin(), c.point.end());
    ASSERT_EQ(Gkconv(args).status, 0);
    const RunResult back = Gkconv({"inverse", "--dd", "--batch", path});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_NE(back.out.find(c.lat_lon), std::string::npos) << back.out;
  }
  // A 3-degree layer says its meridian: --zone3 with another is refused.
  const RunResult other = Gkconv({"inverse", "--zone3", "40", "--batch", dir_ + "/p39.9.gpkg"});
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("is in the 3-degree zone about 39"), std::string::npos) << other.err;
}

// A point of every 6-degree zone (1 to 60) and every 3-degree meridian (21
// to 189, and two that EPSG lacks) in one GeoPackage, taken by GDAL to
// EPSG:4284 as QGIS takes it: each within 0.3 m of its typed latitude and
// longitude (the classic series against the rigorous one), every layer on
// EPSG:4284 itself. A CRS with a towgs84 of an unknown datum landed 0.7 to
// 1.75 m off, and zones 2 and 3 were Pulkovo 1942(58)'s.
TEST_F(LayerTest, EveryZoneOpensWhereItsLatitudeAndLongitudePutIt) {
  std::string input = "lat;lon;cm;zone_type\n";
  for (int zone = 1; zone <= 60; ++zone)
    input += "55;" + std::to_string(6 * zone - 2) + ";auto;6\n";
  for (int cm = 21; cm <= 189; cm += 3)
    input += "55;" + std::to_string(cm) + ".7;" + std::to_string(cm) + ";3\n";
  input += "55;39.2;38.5;3\n55;41.1;40.5;3\n";
  const std::string path = dir_ + "/zones.gpkg";
  const RunResult r = Gkconv({"forward", "--dd", "-t", ";", "--skip", "1", "--columns",
                              "lat=1,lon=2,cm=3,zone=4", "--batch", "-", "-o", path},
                             input);
  ASSERT_EQ(r.status, 0) << r.err;
  const RunResult check =
      RunProgram("/usr/bin/python3", {std::string(TEST_SOURCE_DIR) + "/cli/crs_check.py", path});
  ASSERT_EQ(check.status, 0) << check.err;
  double worst = 99;
  char bases[64] = "";
  ASSERT_EQ(std::sscanf(check.out.c_str(), "119 points, at most %lf m, on %63[^\n]", &worst, bases), 2)
      << check.out;
  EXPECT_LE(worst, 0.3) << check.out;
  EXPECT_STREQ(bases, "4284") << check.out;
}

TEST_F(LayerTest, GeoPackageHoldsEachZoneInItsCrs) {
  for (const char* jobs : {"1", "3"}) {
    const std::string path = dir_ + "/points.gpkg";
    const RunResult r = Gkconv({"forward", "--batch", "-t", ";", "-d", ",", "--skip", "1",
                                "--columns", "id=1,lat=2,lon=3", "-j", jobs, "--output", path},
                               kPoints);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBack(path),
              "layer points_zone7 EPSG:28407 2 features\n"
              "id:String lat:String lon:String h:String X:Real Y:Real zone:Integer X_text:String "
              "Y_text:String\n"
              "P1|55 47 30,5809|37 24 45,0194|151,00|6186634.674|400423.09|7|6186634,674|7 "
              "400423,090 @ 7400423.090 6186634.674\n"
              "P2|55 49 15,3889|37 31 12,9944|148,20|6189726.098|407251.783|7|6189726,098|7 "
              "407251,783 @ 7407251.783 6189726.098\n"
              "layer points_zone8 EPSG:28408 1 features\n"
              "id:String lat:String lon:String h:String X:Real Y:Real zone:Integer X_text:String "
              "Y_text:String\n"
              "P3|56 0 0|45 0 0|1|6208671.963|500000.0|8|6208671,963|8 500000,000 @ "
              "8500000.000 6208671.963\n")
        << "-j " << jobs;
  }
}

TEST_F(LayerTest, OneLayerFormatsRefuseAPointOfAnotherZone) {
  const std::string path = dir_ + "/points.shp";
  const RunResult r = Gkconv({"forward", "--batch", "-t", ";", "-d", ",", "--skip", "1",
                              "--columns", "id=1,lat=2,lon=3", "--output", path},
                             kPoints);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gkconv: line 4: the point is in zone 8, and the layer in zone 7 (.shp holds "
                   "one layer): say --cm with the meridian of zone 7 for every point, or write a "
                   ".gpkg.\n");
  const std::string back = ReadBack(path);
  EXPECT_EQ(back.substr(0, back.find('\n')), "layer points EPSG:28407 2 features");
  struct stat st;
  EXPECT_EQ(stat((dir_ + "/points.cpg").c_str(), &st), 0);  // the names are UTF-8
}

TEST_F(LayerTest, DxfHasPointsAtYXAndTheirIds) {
  const std::string path = dir_ + "/survey.dxf";
  const RunResult r = Gkconv({"forward", "--batch", "-t", ";", "-d", ",", "--skip", "1",
                              "--columns", "id=1,lat=2,lon=3,h=4", "--cm", "39", "-o", path},
                             kPoints);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string back = ReadBack(path);
  EXPECT_NE(back.find("survey|None|AcDbEntity:AcDbPoint|None|20000|None @ 7400423.090 6186634.674"),
            std::string::npos)
      << back;
  EXPECT_NE(back.find("|P1 @ 7400424.090 6186635.674"), std::string::npos) << back;
  // Without heights, the same places in the plane.
  const std::string flat = dir_ + "/flat.dxf";
  ASSERT_EQ(Gkconv({"forward", "--batch", "-t", ";", "-d", ",", "--skip", "1", "--columns",
                    "id=1,lat=2,lon=3", "--cm", "39", "-o", flat},
                   kPoints)
                .status,
            0);
  const std::string flat_back = ReadBack(flat);
  EXPECT_NE(flat_back.find("AcDbEntity:AcDbPoint|None|20000|None @ 7400423.090 6186634.674"),
            std::string::npos)
      << flat_back;
}

// A DXF for CAD as a CAD library reads it: metres, a 3-degree zone's points
// where the table puts them (Y as printed, X), and each ID as written, on a
// layer of its own.
TEST_F(LayerTest, ADxfInMetresWithItsPointsAndIdsAsTheTableHasThem) {
  const std::string path = dir_ + "/plan.dxf";
  const RunResult r =
      Gkconv({"forward", "--batch", "-t", ";", "--skip", "1", "--columns", "id=1,lat=2,lon=3",
              "--zone-type", "3", "--cm", "39", "-o", path},
             "id;lat;lon\nA\"1;55.5;37.5\nB\\;55.6;37.6\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The table's Y of these points (3-degree zone about 39): -94791.529 and
  // -88248.207.
  EXPECT_EQ(RunProgram("/usr/bin/python3", {std::string(TEST_SOURCE_DIR) + "/cli/read_dxf.py", path}).out,
            "units 6 measurement 1\n"
            "POINT plan -94791.529 6154025.069 0.000\n"
            "MTEXT plan_id -94790.529 6154026.069 A\"1\n"
            "POINT plan -88248.207 6165025.607 0.000\n"
            "MTEXT plan_id -88247.207 6165026.607 B\\\n"
            "audit errors 0\n");
  // And back from the drawing: its POINT entities are the points, its texts
  // are left out with a word.
  const RunResult back = Gkconv({"inverse", "--batch", path, "--zone3", "39"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, "6154025.069 & -94791.529 & 55 30 0.0000 & 37 30 0.0000\n"
                      "6165025.607 & -88248.207 & 55 36 0.0000 & 37 35 60.0000\n");
  EXPECT_EQ(back.err, "gkconv: warning: 2 texts of '" + path +
                          "' (DXF) left out: its points are its POINT entities.\n");
  // A coordinate that is no number (GDAL would read 0) is an error.
  std::string drawing = ReadWhole(path);
  const std::size_t x = drawing.find("\n 10\n", drawing.find("AcDbPoint")) + 5;
  drawing.replace(x, drawing.find('\n', x) - x, "abc");
  std::ofstream(path) << drawing;
  const RunResult bad = Gkconv({"inverse", "--batch", path, "--zone3", "39"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("the value of group code 10 is \"abc\", which is no number"),
            std::string::npos)
      << bad.err;
  EXPECT_EQ(bad.out, "");
}

// A sheet's frame and a kilometre grid in a DXF are in the plane of their
// zone with the points: the frame a closed outline through the corners of
// the table, a grid line at its value.
TEST_F(LayerTest, DxfFramesAndGridsAreInThePlane) {
  const std::string reader = std::string(TEST_SOURCE_DIR) + "/cli/read_dxf.py";
  const std::string frame = dir_ + "/n.dxf", grid = dir_ + "/g.dxf";
  ASSERT_EQ(Gkconv({"sheet", "N-37-4", "-o", frame}).status, 0);
  // The corners as `gkconv sheet N-37-4` prints them (NW 6209687.667 7 406413.285, ...).
  EXPECT_EQ(RunProgram("/usr/bin/python3", {reader, frame}).out,
            "units 6 measurement 1\n"
            "LWPOLYLINE n closed=True 7406413.285,6209687.667 7437607.375,6209123.374 "
            "7437071.395,6172011.898 7405609.269,6172578.797 7406413.285,6209687.667\n"
            "MTEXT n_id 7406413.285 6209687.667 N-37-4\n"
            "audit errors 0\n");
  ASSERT_EQ(Gkconv({"grid", "--step", "10", "55.9", "37.4", "56", "37.6", "-o", grid}).status, 0);
  const std::string lines = RunProgram("/usr/bin/python3", {reader, grid}).out;
  // Every vertex of the line X = 6200 km has X 6200000, of Y = 7410 km Y 7410000.
  std::size_t x_lines = 0, y_lines = 0;
  std::istringstream in(lines);
  for (std::string l; std::getline(in, l);) {
    if (!l.starts_with("LWPOLYLINE g closed=False ")) continue;
    std::istringstream points(l.substr(26));
    std::vector<std::pair<std::string, std::string>> v;
    for (std::string p; points >> p;) v.push_back({p.substr(0, p.find(',')), p.substr(p.find(',') + 1)});
    ASSERT_GE(v.size(), 2u) << l;
    bool along_x = true, along_y = true;
    for (const auto& [y, x] : v) along_x = along_x && x == v[0].second, along_y = along_y && y == v[0].first;
    x_lines += along_x && v[0].second == "6200000.000";
    y_lines += along_y && v[0].first == "7410000.000";
  }
  EXPECT_EQ(x_lines, 1u) << lines;
  EXPECT_EQ(y_lines, 1u) << lines;
}

// A layer's field names are the header's: a Windows-1251 header read as its
// records are (the names in UTF-8, not its bytes), a leading digit kept.
TEST_F(LayerTest, FieldNamesAreTheHeadersInEveryEncoding) {
  const std::string path = dir_ + "/cp.gpkg";
  // "Пункт;1st;lat;lon;Примечание" in Windows-1251
  const std::string header = "\xCF\xF3\xED\xEA\xF2;1st;lat;lon;\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xE5\n";
  const RunResult r = Gkconv({"forward", "--batch", "-t", ";", "--skip", "1", "--columns",
                              "id=1,lat=3,lon=4", "--cm", "39", "-o", path},
                             header + "\xCF" "1;2;55.5;37.5;\xF3 \xE4\xEE\xF0\xEE\xE3\xE8\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string back = ReadBack(path);
  EXPECT_NE(back.find("Пункт:String _1st:String lat:String lon:String Примечание:String X:Real"),
            std::string::npos)
      << back;
  EXPECT_NE(back.find("П1|2|55.5|37.5|у дороги|6154025.069|"), std::string::npos) << back;
  // A column named as a result but for its case keeps its value under a
  // name of its own: GeoPackage takes "x" and "X" for one.
  const std::string lower = dir_ + "/lower.gpkg";
  ASSERT_EQ(Gkconv({"forward", "--batch", "-t", ";", "--skip", "1", "--columns", "id=1,lat=2,lon=3",
                    "--cm", "39", "-o", lower},
                   "id;lat;lon;x;Zone\nA;55.5;37.5;1;2\n")
                .status,
            0);
  EXPECT_NE(ReadBack(lower).find("id:String lat:String lon:String column_4:String column_5:String "
                                 "X:Real Y:Real zone:Integer X_text:String Y_text:String\nA|55.5|37.5|1|2|"),
            std::string::npos)
      << ReadBack(lower);
  // So does a layer's own X beside the x of its points, forward and back.
  const std::string back_again = dir_ + "/again.gpkg";
  const RunResult again = Gkconv({"inverse", "--batch", lower, "-o", back_again});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(ReadBack(back_again).find(" X:String Y:String zone:String X_text:String Y_text:String "
                                      "column_11:String column_12:String B:Real"),
            std::string::npos)
      << ReadBack(back_again);
}

// One hostile header through every output, read back by GDAL: every format
// names a column alike (letters, digits and "_"; "x" beside the result X a
// column_N), and every value of every row is the table's. GeoJSON and KML
// kept "two words" and "x", which KML's readers then took for "X" (the
// result's column was lost); GPX is left to GDAL's own reading of its
// extensions (it types them, "0012" as 12; the README says so).
TEST_F(LayerTest, EveryFormatNamesAColumnAlikeAndKeepsItsValues) {
  const std::vector<std::string> header = {
      "id", "№ пункта", "lat", "lon", "H", "Цена €", "two words", "1st", "Примечание к пункту",
      "x"};
  const std::vector<std::string> names = {"id",        "№_пункта", "lat",
                                          "lon",       "H",        "Цена_€",
                                          "two_words", "_1st",     "Примечание_к_пункту",
                                          "column_10"};
  std::string table;
  for (std::size_t i = 0; i < header.size(); ++i) table += (i ? ";" : "") + header[i];
  table += "\n";
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 200; ++i) {
    char number[8], lat[16], lon[16];
    std::snprintf(number, sizeof number, "%04d", i);
    std::snprintf(lat, sizeof lat, "%.4f", 55 + i * 0.001);
    std::snprintf(lon, sizeof lon, "%.4f", 37 + i * 0.002);
    rows.push_back({std::string("P").append(std::to_string(i)), number, lat, lon,
                    i % 7 ? std::to_string(140 + i) : "", std::to_string(i) + " €", "a b", "first",
                    std::string("ок ").append(std::to_string(i)),
                    std::to_string(i % 3)});
    for (std::size_t k = 0; k < rows.back().size(); ++k) table += (k ? ";" : "") + rows.back()[k];
    table += "\n";
  }
  const std::string input = dir_ + "/hostile.csv";
  std::ofstream(input) << table;
  const std::vector<std::string> read = {"--batch", input, "-t",        ";",
                                         "--skip",  "1",   "--columns", "id=1,lat=3,lon=4,h=5"};
  for (const char* format : {"gpkg", "shp", "fgb", "csv", "geojson", "kml"}) {
    SCOPED_TRACE(format);
    const std::string path = dir_ + "/" + format + "." + format;  // each its own sidecars
    std::vector<std::string> args = {"forward"};
    args.insert(args.end(), read.begin(), read.end());
    const bool document = std::string(format) == "geojson" || std::string(format) == "kml";
    if (document) {
      args.insert(args.end(), {"--datum", "wgs84", "--format", format});
      const RunResult r = RunProgram(GKCONV_PATH, args, "", {"LC_ALL=C"}, path.c_str());
      ASSERT_EQ(r.status, 0) << r.err;
    } else {
      args.insert(args.end(), {"--cm", "39", "-o", path});
      const RunResult r = Gkconv(args);
      ASSERT_EQ(r.status, 0) << r.err;
    }
    const RunResult back = RunProgram("/usr/bin/python3", {kReader, path});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.err.find("Warning"), std::string::npos) << back.err;
    std::istringstream lines(back.out);
    std::string line, fields;
    std::getline(lines, line);
    std::getline(lines, fields);
    // Each column's place among the fields read, by its name (a Shapefile's
    // cut to 10 bytes, its whole name in the alias QGIS reads).
    std::vector<std::string> read_names;
    std::istringstream words(fields);
    for (std::string w; words >> w;) read_names.push_back(w.substr(0, w.rfind(':')));
    std::vector<std::size_t> at;
    for (const std::string& name : names) {
      std::size_t k = 0;
      while (k < read_names.size() && read_names[k] != name &&
             !(std::string(format) == "shp" && read_names[k].size() < name.size() &&
               name.starts_with(read_names[k]) && read_names[k].size() >= 5))
        ++k;
      ASSERT_LT(k, read_names.size()) << name << " in " << fields;
      at.push_back(k);
    }
    EXPECT_NE(std::find(read_names.begin(), read_names.end(), "X"), read_names.end()) << fields;
    // Row by row by the ID (FlatGeobuf's spatial index orders them its way).
    std::map<std::string, const std::vector<std::string>*> by_id;
    for (const std::vector<std::string>& row : rows) by_id[row[0]] = &row;
    for (std::size_t n = 0; n < rows.size(); ++n) {
      ASSERT_TRUE(std::getline(lines, line));
      std::vector<std::string> values;
      const std::string data = line.substr(0, line.rfind(" @ "));
      for (std::size_t start = 0;;) {
        const std::size_t bar = data.find('|', start);
        values.push_back(data.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      const auto found = by_id.find(values.at(at[0]));
      ASSERT_NE(found, by_id.end()) << line;
      const std::vector<std::string>& row = *found->second;
      by_id.erase(found);
      for (std::size_t k = 0; k < row.size(); ++k) {
        const std::string& got = values.at(at[k]);
        // GDAL gives an empty field as None (a layer's) or "" (a document's).
        EXPECT_EQ(got == "None" ? "" : got, row[k]) << names[k] << ": " << line;
      }
    }
  }
}

// East of 180 (zone 32), a layer's point is within -180 to 180 as GIS
// readers take it, in SK-42 and WGS 84; its L is the zone's count.
// A .csv layer with --bom: GDAL reads the same fields (the first not named
// with the mark), and the file is the mark and then the bytes without it.
TEST_F(LayerTest, ACsvLayerTakesAByteOrderMark) {
  std::string bytes[2];
  for (int marked = 0; marked < 2; ++marked) {
    const std::string path = dir_ + (marked ? "/marked" : "/plain") + "/points.csv";
    RunProgram("/bin/mkdir", {"-p", dir_ + (marked ? "/marked" : "/plain")});
    std::vector<std::string> args = {"forward", "--batch", "-t", ";", "-d", ",", "--skip", "1",
                                     "--columns", "id=1,lat=2,lon=3", "--cm", "39", "-o", path};
    if (marked) args.push_back("--bom");
    const RunResult r = Gkconv(args, kPoints);
    ASSERT_EQ(r.status, 0) << r.err;
    bytes[marked] = RunProgram("/bin/cat", {path}).out;
  }
  EXPECT_TRUE(bytes[1] == "\xEF\xBB\xBF" + bytes[0]) << bytes[1].substr(0, 40);
  const std::string read = ReadBack(dir_ + "/marked/points.csv");
  EXPECT_EQ(read, ReadBack(dir_ + "/plain/points.csv"));
  EXPECT_NE(read.find("\nWKT:String id:String lat:String"), std::string::npos) << read;
}

// A run that writes a layer converts on one thread unless -j says more:
// GDAL writes on one, and threads beside it only slowed it down. Shown by a
// limit of three tasks for the user it runs as, which -j 8 runs into.
TEST_F(LayerTest, ALayerIsWrittenOnOneThreadUnlessJSaysMore) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0 || access("/usr/bin/prlimit", X_OK) != 0)
    GTEST_SKIP() << "needs root, setpriv and prlimit to run gkconv as nobody with three tasks";
  chmod(dir_.c_str(), 0777);
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "55." + std::to_string(100000 + i) + " 37.5 auto 6\n";
  auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                     "/usr/bin/prlimit", "--nproc=3", GKCONV_PATH, "forward",
                                     "--dd", "--batch", "-q", "-o", dir_ + "/points.gpkg"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram("/usr/bin/setpriv", args, input,
                      {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"});
  };
  const RunResult capped = run({});
  EXPECT_EQ(capped.status, 0) << capped.err;
  EXPECT_EQ(capped.err.find("threads could start"), std::string::npos) << capped.err;
  const RunResult asked = run({"-j", "8"});
  EXPECT_EQ(asked.status, 0) << asked.err;
  EXPECT_NE(asked.err.find("of 8 threads could start"), std::string::npos) << asked.err;
  EXPECT_NE(ReadBack(dir_ + "/points.gpkg").find(" 20000 features"), std::string::npos);
}

TEST_F(LayerTest, APointEastOf180IsWithin180InTheLayer) {
  for (const char* datum : {"sk42", "wgs84"}) {
    const std::string path = dir_ + "/" + datum + ".gpkg";
    const RunResult r =
        Gkconv({"inverse", "--datum", datum, "-o", path, "7341345.452", "32553987.403"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string back = ReadBack(path);
    EXPECT_NE(back.find(" @ -169.8"), std::string::npos) << back;
    EXPECT_NE(back.find("|190.1"), std::string::npos) << back;
  }
}

// A Shapefile's field names have 10 bytes: a longer one is cut on a
// letter's boundary and numbered where two would be one, and every value
// stays under its own name (the driver refused such a field, and the values
// of the next columns moved into its place).
TEST_F(LayerTest, LongFieldNamesOfAShapefileKeepTheirValues) {
  const std::string path = dir_ + "/export.shp";
  const RunResult r = Gkconv({"inverse", "--batch", "-t", ";", "-d", ",", "--skip", "1",
                              "--columns", "id=1,x=2,y=3", "-o", path},
                             "Пункт;X;Y;Примечание;Примечания;Description\n"
                             "P1;6186634,674;7400423,090;найден;два;first\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string back = ReadBack(path);
  EXPECT_NE(back.find("Пункт:String X:String Y:String Приме:String Прим_2:String "
                      "Descriptio:String B:Real"),
            std::string::npos)
      << back;
  EXPECT_NE(back.find("P1|6186634,674|7400423,090|найден|два|first|55.79"), std::string::npos)
      << back;
  // QGIS shows the whole names: the style beside the file keeps them as
  // the fields' aliases.
  const std::string qgis = std::string(TEST_SOURCE_DIR) + "/cli/read_qgis.py";
  EXPECT_EQ(RunProgram("/usr/bin/python3", {qgis, path}).out,
            "valid True crs EPSG:4284 features 1\n"
            "Пункт=Пункт X=X Y=Y Приме=Примечание Прим_2=Примечания Descriptio=Description "
            "B=B L=L B_text=B_text L_text=L_text\n"
            "P1|6186634,674|7400423,090|найден|два|first|55.79182804|37.41250539|55 47 30,5809|"
            "37 24 45,0194 @ 37.413 55.792\n");
  // A style of the user's own beside it stays as it is; ours without names
  // to keep goes.
  const std::string style = dir_ + "/export.qml";
  std::ofstream(style) << "<qgis version=\"3.22.0\"><renderer-v2 type=\"singleSymbol\"/></qgis>\n";
  const std::string own = ReadWhole(style);
  ASSERT_EQ(Gkconv({"inverse", "--batch", "-t", ";", "--skip", "1", "--columns", "x=1,y=2", "-o",
                    path},
                   "X;Y;Примечание\n6186634.674;7400423.090;x\n")
                .status,
            0);
  EXPECT_EQ(ReadWhole(style), own);
  std::remove(style.c_str());
  ASSERT_EQ(Gkconv({"inverse", "--batch", "-t", ";", "--skip", "1", "--columns", "x=1,y=2", "-o",
                    path},
                   "X;Y;Примечание\n6186634.674;7400423.090;x\n")
                .status,
            0);
  EXPECT_NE(ReadWhole(style).find("field=\"Приме\" name=\"Примечание\""), std::string::npos);
  ASSERT_EQ(Gkconv({"inverse", "--batch", "-t", ";", "--skip", "1", "--columns", "x=1,y=2", "-o",
                    path},
                   "X;Y;Note\n6186634.674;7400423.090;x\n")
                .status,
            0);
  EXPECT_FALSE(std::ifstream(style).good());
}

TEST_F(LayerTest, InverseLayersAreGeographic) {
  const std::string input = "P1 5728374.726 4710198.207\n";
  const struct {
    const char* file;
    std::vector<std::string> extra;
    const char* first;
  } cases[] = {
      {"b.fgb", {}, "layer b EPSG:4284 1 features"},
      {"b.csv", {}, "layer b EPSG:4284 1 features"},
      {"w.gpkg", {"--datum", "wgs84"}, "layer w EPSG:4326 1 features"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"inverse", "--batch", "--columns", "id=1,x=2,y=3",
                                     "-o", dir_ + "/" + c.file};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult r = Gkconv(args, input);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string back = ReadBack(dir_ + "/" + c.file);
    EXPECT_EQ(back.substr(0, back.find('\n')), c.first);
    EXPECT_NE(back.find("B:Real L:Real B_text:String L_text:String"), std::string::npos) << back;
  }
  EXPECT_NE(ReadBack(dir_ + "/b.fgb")
                .find("P1|5728374.726|4710198.207|51.64552845|24.03698224|51 38 43.9024|24 2 "
                      "13.1361 @ 24.037 51.646"),
            std::string::npos);
}

// GDAL's GPX reader types an extension by its values and reads a text that
// starts with a number and a blank as that number: the waypoint's results are
// numbers it reads whole, their texts its description.
TEST_F(LayerTest, GdalReadsTheGpxResultsWhole) {
  const struct {
    std::vector<std::string> args;
    const char* input;
    const char* fields;
    const char* values;
  } cases[] = {
      {{"forward", "-t", ";", "--columns", "id=1,lat=2,lon=3"},
       "P1;55.7915;37.4125\n",
       "gk_column_1:String gk_column_2:Real gk_column_3:Real gk_X:Real gk_Y:Real gk_zone:Integer",
       "P1|X 6186591.043, Y 7 400539.719|P1|55.7915|37.4125|6186591.043|400539.719|7"},
      {{"inverse", "-d", ",", "--columns", "id=1,x=2,y=3"},
       "P1 6186634,674 7400423,090\n",
       "gk_column_1:String gk_column_2:String gk_column_3:String gk_B:Real gk_L:Real",
       "P1|B 55 47 30,7238, L 37 24 38,2517|P1|6186634,674|7400423,090|55.79186771|37.41062548"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    for (const char* a : {"--batch", "--datum", "wgs84", "--format", "gpx"}) args.push_back(a);
    const RunResult r = Gkconv(args, c.input);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string path = dir_ + "/points.gpx";
    std::ofstream(path) << r.out;
    const RunResult back = RunProgram("/usr/bin/python3", {kReader, path});
    EXPECT_EQ(back.err, "") << c.args[0];  // no "parsed incompletely"
    EXPECT_NE(back.out.find(c.fields), std::string::npos) << back.out;
    // The waypoint's values that are set (name, desc and the extensions).
    const std::size_t begin = back.out.find('\n', back.out.find('\n') + 1) + 1;
    const std::string values = back.out.substr(begin, back.out.find(" @", begin) - begin);
    std::string kept;
    for (std::size_t from = 0; from <= values.size();) {
      const std::size_t bar = std::min(values.find('|', from), values.size());
      const std::string v = values.substr(from, bar - from);
      if (v != "None") kept += (kept.empty() ? "" : "|") + v;
      from = bar + 1;
    }
    EXPECT_EQ(kept, c.values) << back.out;
  }
}

// A 3-degree zone that EPSG has is its "Pulkovo 1942 / 3-degree Gauss-Kruger
// CM" CRS, the point at (Y + 500000, X); another meridian a custom one.
TEST_F(LayerTest, ThreeDegreeZonesInEpsgWhereItHasThem) {
  const std::string path = dir_ + "/three.gpkg";
  const RunResult r = Gkconv({"forward", "--batch", "--zone-type", "3", "-o", path},
                             "55 47 30 37 24 45 39 3\n55 47 30 37 24 45 37.5 3\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string back = ReadBack(path);
  EXPECT_NE(back.find("layer three_cm39 EPSG:2588 1 features"), std::string::npos) << back;
  EXPECT_NE(back.find("|6186616.718|-99577.66|6186616.718|-99577.660 @ 400422.340 6186616.718"),
            std::string::npos)
      << back;
  EXPECT_NE(back.find("layer three_cm37.5 EPSG:None 1 features"), std::string::npos) << back;
  EXPECT_NE(back.find("@ -5488.790 6185479.216"), std::string::npos) << back;
}

// A receiver's GPX to a GeoPackage in zone 7 and back to GPX: the names,
// the heights and the positions come back (to the millimetre the layer's
// X, Y keep).
TEST_F(LayerTest, GpxToGeoPackageAndBack) {
  const std::string gpkg = dir_ + "/survey.gpkg";
  const std::string gpx = std::string(TEST_SOURCE_DIR) + "/../examples/receiver.gpx";
  RunResult r = Gkconv({"forward", "--batch", gpx, "-o", gpkg});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Gkconv({"inverse", "--batch", gpkg, "--datum", "wgs84", "--format", "gpx"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" <wpt lat=\"55.79186771\" lon=\"37.41062548\">\n  <ele>146.03</ele>\n"
                       "  <name>Люк 18</name>"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\">\n  <ele>151.2</ele>\n  <name>Опора 76</name>"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("lon=\"37.73647370\""), std::string::npos) << r.out;
}

// A receiver's comment of two lines (with a tab) stays one field of its
// record: the points on both sides of it convert.
TEST_F(LayerTest, ALineBreakInAFeaturesTextIsABlank) {
  const std::string gpx = dir_ + "/comment.gpx";
  std::ofstream(gpx) << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
                        "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                        "<wpt lat=\"55.79186771\" lon=\"37.41062548\"><name>A1</name>"
                        "<cmt>first line\r\nsecond\tline</cmt></wpt>\n"
                        "<wpt lat=\"55.82098717\" lon=\"37.73647370\"><name>A2</name></wpt>\n</gpx>\n";
  const RunResult r = Gkconv({"forward", "--batch", gpx, "--cm", "39", "--format", "table"});
  ASSERT_EQ(r.status, 0) << r.err;
  // (XML reads CR LF as LF)
  EXPECT_NE(r.out.find("\tA1\t\"first line second\tline\"\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t6186634.674\t7400423.090\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t6189455.544\t7420919.619\n"), std::string::npos) << r.out;
}

// The kilometre grid as a layer of lines, its values typed.
TEST_F(LayerTest, GridLinesAsALayer) {
  const std::string path = dir_ + "/grid.gpkg";
  const RunResult r = Gkconv({"grid", "55.70", "37.55", "55.75", "37.65", "-o", path});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string back = ReadBack(path);
  EXPECT_NE(back.find("layer grid EPSG:4284 12 features\naxis:String value:Real km:Integer "
                      "label:String\nX|6177000.0|6177|77 @ LINESTRING (37.55"),
            std::string::npos)
      << back;
  EXPECT_NE(back.find("Y|7410000.0|7410|10 @ LINESTRING ("), std::string::npos) << back;
}

// Local x, y go into an engineering CRS named by the keys, at (y, x).
TEST_F(LayerTest, LocalSystemsHaveTheirOwnCrs) {
  const std::string keys = dir_ + "/msk.keys";
  std::ofstream(keys) << "name = МСК-50 зона 1\ncm = 38 29 0\nx0 = 6170000\ny0 = 30000\n"
                         "x0_local = 10000\ny0_local = 20000\nrotation = -0 10 30.25\n"
                         "scale = 1.0000125\n";
  const std::string path = dir_ + "/local.gpkg";
  const RunResult r = Gkconv({"forward", "--keys", keys, "--batch", "-t", ";", "--columns",
                              "id=1,lat=2,lon=3", "-o", path},
                             "P1;55 47 30;38 40 0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string back = ReadBack(path);
  EXPECT_NE(back.find("layer local EPSG:None 1 features"), std::string::npos) << back;
  EXPECT_NE(back.find("P1|55 47 30|38 40 0|25547.615|1547.504|25547.615|1547.504 @ 1547.504 "
                      "25547.615"),
            std::string::npos)
      << back;
  const RunResult info = RunProgram("/usr/bin/ogrinfo", {"-so", path, "local"});
  EXPECT_NE(info.out.find("ENGCRS[\"МСК-50 зона 1\""), std::string::npos) << info.out;
}

// Sheets as areas: N-37's 144 sheets of 1:100,000 as polygons in SK-42 with
// their corners exact; the sheet a point on a sheet line draws is the one
// `sheet LAT LON` names; in WGS 84 documents the ring is the shifted frame.
TEST_F(LayerTest, SheetFramesAsAreas) {
  const std::string path = dir_ + "/n37.gpkg";
  RunResult r = Gkconv({"sheet", "--scale", "100000", "--region", "52", "36", "56", "42", "-o", path});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string back = ReadBack(path);
  EXPECT_EQ(back.substr(0, back.find('\n')), "layer n37 EPSG:4284 144 features");
  EXPECT_NE(back.find("N-37-4|100000|7|39|56 0 0|37 30 0|6209687.667|406413.285|7 406413.285|"),
            std::string::npos);
  EXPECT_NE(back.find("@ POLYGON ((37.5 56.0,38 56,38.0 55.6666666666667,37.5 55.6666666666667,"
                      "37.5 56.0))"),
            std::string::npos);
  // 55°40' 37°30', the south-west corner of N-37-4, is in N-37-4.
  const std::string corner = dir_ + "/corner.geojson";
  r = Gkconv({"sheet", "--scale", "100000", "55 40 0", "37 30 0", "--datum", "sk42", "-o",
              dir_ + "/corner.fgb"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadBack(dir_ + "/corner.fgb").find("N-37-4|"), std::string::npos);
  // In WGS 84: a document whose ring closes, its corners the shifted ones.
  r = Gkconv({"sheet", "--datum", "wgs84", "--format", "geojson", "N-37-4"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ofstream(corner) << r.out;
  const std::string wgs = ReadBack(corner);
  EXPECT_NE(wgs.find("layer corner EPSG:4326 1 features"), std::string::npos) << wgs;
  EXPECT_NE(wgs.find("@ POLYGON ((37.49811007 56.00004452,37.99811855 56.00005321,37.99813678 "
                     "55.66671453,37.49812838 55.66670587,37.49811007 56.00004452))"),
            std::string::npos)
      << wgs;
  const RunResult nw = Gkconv({"forward", "--datum", "wgs84", "--format", "geojson",
                               "56.00004452", "37.49811007", "39", "6"});
  EXPECT_NE(nw.out.find("\"X\":\"6209687.66"), std::string::npos) << nw.out;
  // GPX: a closed track that GDAL reads whole.
  r = Gkconv({"sheet", "--datum", "wgs84", "--format", "gpx", "N-37-4"});
  std::ofstream(dir_ + "/n.gpx") << r.out;
  const RunResult gpx = RunProgram("/usr/bin/python3", {kReader, dir_ + "/n.gpx"});
  EXPECT_EQ(gpx.err, "");
  EXPECT_NE(gpx.out.find("N-37-4  1:100000  zone 7: NW 56 0 0, 37 30 0; NE 56 0 0, 38 0 0;"),
            std::string::npos)
      << gpx.out;
}

// A receiver's GPX and a map service's KML as they come: one command each,
// the datum from the file (WGS 84), the names as the points' IDs.
TEST_F(LayerTest, GisFilesAreInputToo) {
  const std::string gpx = dir_ + "/receiver.gpx";
  std::ofstream(gpx) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<gpx version=\"1.1\" creator=\"eTrex\" "
                        "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                        " <wpt lat=\"55.79186771\" lon=\"37.41062548\"><ele>146.0</ele>"
                        "<name>Люк 18</name><cmt>у дороги</cmt></wpt>\n"
                        " <trk><name>t</name><trkseg><trkpt lat=\"55.8\" lon=\"37.5\"/>"
                        "</trkseg></trk>\n</gpx>\n";
  const RunResult r = Gkconv({"forward", "--batch", gpx, "--cm", "39"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "55.79186771  37.41062548  6186634.674  7 400423.090\n");  // the SK-42 point
  // Its waypoints into a GeoPackage, and back from it.
  const std::string gpkg = dir_ + "/receiver.gpkg";
  ASSERT_EQ(Gkconv({"forward", "--batch", gpx, "--cm", "39", "-o", gpkg}).status, 0);
  const RunResult back = Gkconv({"inverse", "--batch", gpkg});
  EXPECT_EQ(back.out, "6186634.674 & 7400423.09 & 55 47 30.5809 & 37 24 45.0194\n") << back.err;
  // A KML of ours, and a GeoJSON with a line among its points.
  const std::string kml = dir_ + "/points.kml", geojson = dir_ + "/map.geojson";
  ASSERT_EQ(Gkconv({"inverse", "--datum", "wgs84", "--format", "kml", "-o", kml, "5728374.726",
                    "4710198.207"})
                .status,
            0);
  // The KML's WGS 84 point back on SK-42 is the point it came from, to the
  // datum shift's round trip.
  EXPECT_NE(Gkconv({"forward", "--batch", kml, "--cm", "21"}).out.find("  5728374.7"),
            std::string::npos);
  std::ofstream(geojson) << R"({"type":"FeatureCollection","features":[)"
                            R"({"type":"Feature","geometry":{"type":"LineString","coordinates":[[37,55],[38,56]]},"properties":{}},)"
                            R"({"type":"Feature","geometry":{"type":"Point","coordinates":[37.5,55.5]},"properties":{"name":"A"}}]})";
  const RunResult line = Gkconv({"forward", "--batch", geojson, "--cm", "39"});
  EXPECT_EQ(line.out, "55.5  37.5  6154018.460  7 405326.078\n");
  EXPECT_EQ(line.err, "gkconv: warning: 1 features of its layer 'map' are not points: left out.\n");
  // What the file says, the options may not contradict.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } refused[] = {
      {{"inverse", "--batch", gpx},
       "gkconv: '%s' (GPX) holds latitudes and longitudes (its layer 'waypoints'): say forward or "
       "sheet.\n"},
      {{"forward", "--batch", gpx, "--datum", "sk42"},
       "gkconv: --datum sk42 disagrees with the CRS of '%s' (GPX), EPSG:4326 WGS 84.\n"},
      {{"forward", "--batch", gpx, "--columns", "lat=1,lon=2"},
       "gkconv: --columns is for text input: the columns of '%s' (GPX) are its fields.\n"},
  };
  for (const auto& c : refused) {
    const RunResult r2 = Gkconv(c.args);
    EXPECT_EQ(r2.status, 2);
    std::string want = c.err;
    want.replace(want.find("%s"), 2, gpx);
    EXPECT_EQ(r2.err, want);
  }
}

// Broken GIS files give an error that names them, never a crash: cut short,
// wrong coordinates, no points, or the mark of a format without its body.
TEST_F(LayerTest, BrokenGisFilesAreClearErrors) {
  const struct {
    const char* name;
    const char* text;
    int status;
  } cases[] = {
      {"cut.gpx", "<?xml version=\"1.0\"?><gpx><wpt lat=\"55\" lon=", 1},
      {"words.gpx", "<gpx><wpt lat=\"north\" lon=\"east\"><name>A</name></wpt></gpx>", 1},
      {"empty.kml", "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document/></kml>", 1},
      {"lines.geojson",
       R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":)"
       R"({"type":"LineString","coordinates":[[37,55],[38,56]]},"properties":{}}]})",
       1},
      {"huge.geojson",
       R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1e308,-1e308]},"properties":{}})",
       1},
      {"fake.gpkg", "SQLite format 3\0 and nothing else", 1},
  };
  for (const auto& c : cases) {
    const std::string path = dir_ + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.text;
    const RunResult r = Gkconv({"forward", "--batch", path, "--cm", "39"});
    EXPECT_LT(r.status, 2) << c.name << ": " << r.err;  // 0 or 1, never a signal
    if (c.status == 1) {
      EXPECT_EQ(r.status, 1) << c.name;
    }
    EXPECT_NE(r.err.find("gkconv: "), std::string::npos) << c.name << ": " << r.err;
  }
}

// A run that does not reach its end leaves the earlier file as it was, and
// no file of its own beside it.
TEST_F(LayerTest, ARunCutShortLeavesTheEarlierFile) {
  for (const char* name : {"kept.gpkg", "kept.txt"}) {
    const std::string path = dir_ + "/" + name;
    std::vector<std::string> args = {"inverse", "-o", path, "--batch"};
    if (std::string(name).ends_with(".txt")) args.insert(args.end(), {"--format", "legacy"});
    ASSERT_EQ(Gkconv(args, "5728374.726 4710198.207\n").status, 0);
    const std::string before = ReadWhole(path);
    args.push_back(dir_);  // a folder: reading it fails
    const RunResult r = Gkconv(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
    EXPECT_EQ(ReadWhole(path), before) << name;
    EXPECT_EQ(RunProgram("/bin/sh", {"-c", "ls -A " + dir_}).out, std::string(name) + "\n");
    std::remove(path.c_str());
  }
}

// A layer in zone 8's CRS whose point has zone 7's digits in its Y (a
// layer tagged with the wrong zone): an error for that feature that names
// both, and the feature of zone 8 converts, on the plain path and off it.
TEST_F(LayerTest, AYOfAnotherZoneThanTheLayersCrsIsAnError) {
  const std::string csv = dir_ + "/points.csv", gpkg = dir_ + "/zone8.gpkg";
  std::ofstream(csv) << "id,x,y\nA,6186634.674,7400423.09\nB,6186634.674,8400423.09\n";
  ASSERT_EQ(RunProgram("/usr/bin/ogr2ogr", {"-q", "-f", "GPKG", gpkg, csv, "-a_srs", "EPSG:28408",
                                            "-oo", "X_POSSIBLE_NAMES=y", "-oo",
                                            "Y_POSSIBLE_NAMES=x"})
                .status,
            0);
  for (const char* jobs : {"1", "2"}) {
    const RunResult r = Gkconv({"inverse", "--batch", gpkg, "-j", jobs});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "6186634.674 & 8400423.09 & 55 47 30.5809 & 43 24 45.0194\n");
    EXPECT_EQ(r.err, "gkconv: feature 1: column 5 (Y): Y 7400423.09 has the zone digits 7, and the "
                     "layer's CRS (EPSG:28408) is zone 8.\n");
  }
}

}  // namespace

// A KML of a survey in folders, as Google Earth saves one: every folder's
// points, each named by its placemark, its folder a column, its ExtendedData
// under the names it has, and its height.
TEST_F(LayerTest, EveryFolderOfAKmlIsRead) {
  const std::string kml = dir_ + "/survey.kml";
  std::ofstream(kml) << R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>Съёмка</name>
<Folder><name>Репер</name>
<Placemark><name>Rp 1</name><ExtendedData><Data name="Примечание"><value>у дороги</value></Data></ExtendedData>
<Point><coordinates>37.41062548,55.79186771,146</coordinates></Point></Placemark>
<Placemark><name>Rp 2</name><Point><coordinates>37.42,55.8,0</coordinates></Point></Placemark>
</Folder>
<Folder><name>Люки</name>
<Placemark><name>L 1</name><Point><coordinates>37.43,55.81</coordinates></Point></Placemark>
</Folder></Document></kml>
)";
  const RunResult r = Gkconv({"forward", "--batch", kml, "--cm", "39", "--format", "table"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> rows;
  for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    rows.push_back(r.out.substr(at, end - at));
  ASSERT_EQ(rows.size(), 4u) << r.out;
  EXPECT_TRUE(rows[0].starts_with("layer\tName\t")) << rows[0];
  EXPECT_NE(rows[0].find("\tПримечание\th\tlat\tlon\tX\tY"), std::string::npos) << rows[0];
  EXPECT_TRUE(rows[1].starts_with("Репер\tRp 1\t")) << rows[1];
  EXPECT_NE(rows[1].find("\tу дороги\t146\t55.79186771\t37.41062548\t6186634.674\t7400423.090"),
            std::string::npos)
      << rows[1];
  EXPECT_TRUE(rows[3].starts_with("Люки\tL 1\t")) << rows[3];
  // Into a layer: the placemarks' names name the points, the heights are
  // their Z, and the point without one is a point all the same.
  const std::string gpkg = dir_ + "/survey.gpkg";
  const RunResult w = Gkconv({"forward", "--batch", kml, "--cm", "39", "-o", gpkg});
  ASSERT_EQ(w.status, 0) << w.err;
  const std::string back = RunProgram("/usr/bin/ogrinfo", {"-q", "-al", gpkg}).out;
  EXPECT_NE(back.find("POINT Z (7400423.09 6186634.674 146)"), std::string::npos) << back;
  EXPECT_NE(back.find("POINT (7401684.006 6188625.495)"), std::string::npos) << back;
  EXPECT_NE(back.find("Name (String) = L 1"), std::string::npos) << back;
}

// A GIS file that GDAL reads only in part, or reads wrong, is an error that
// says where: never a run that ends early with exit 0.
// A layer's features are converted as GDAL reads them, never held whole:
// 100,000 waypoints (some 4.5 MB of records) go through under a limit of
// 1 MB on the size of any file the run writes (they were held in a memory
// file first, and the limit stopped them).
TEST_F(LayerTest, ALayerStreamsThroughTheBatch) {
  const std::string path = dir_ + "/many.gpx";
  {
    std::ofstream gpx(path);
    gpx << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (int i = 0; i < 100000; ++i)
      gpx << "<wpt lat=\"" << 50 + (i % 1000) * 0.01 << "\" lon=\"" << 36 + (i / 1000) * 0.05
          << "\"><name>P" << i << "</name></wpt>\n";
    gpx << "</gpx>\n";
  }
  const RunResult r = RunProgram(
      GKCONV_PATH, {"forward", "--batch", path, "--datum", "wgs84", "--format", "table", "-j", "2"},
      "", {"LC_ALL=C"}, "/dev/null", [] {
        const rlimit limit{1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
      });
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
  EXPECT_EQ(r.err, "");
}

TEST_F(LayerTest, AFileReadInPartIsAnError) {
  std::string waypoints = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
                          "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  for (int i = 0; i < 2000; ++i)
    waypoints += " <wpt lat=\"55." + std::to_string(1000 + i) +
                 "\" lon=\"37.5\"><ele>140.0</ele><name>" + std::to_string(i) +
                 "</name><desc>a bench mark by the road</desc></wpt>\n";
  const std::string full = dir_ + "/full.gpx";
  std::ofstream(full) << waypoints << "</gpx>\n";
  ASSERT_EQ(RunProgram("/usr/bin/ogr2ogr", {"-f", "FlatGeobuf", dir_ + "/full.fgb", full, "waypoints"}).status, 0);
  ASSERT_EQ(RunProgram("/usr/bin/ogr2ogr", {dir_ + "/cut.shp", full, "waypoints", "-select", "name"}).status, 0);
  const auto cut = [](const std::string& whole) { return whole.substr(0, whole.size() / 2); };
  const std::string fgb = cut(ReadWhole(dir_ + "/full.fgb")),
                    dbf = cut(ReadWhole(dir_ + "/cut.dbf"));
  std::ofstream(dir_ + "/cut.fgb") << fgb;
  std::ofstream(dir_ + "/cut.dbf") << dbf;
  for (const char* ending : {".shp", ".shx", ".prj"})
    std::ofstream(dir_ + "/nodbf" + ending) << ReadWhole(dir_ + "/cut" + ending);
  std::ofstream(dir_ + "/secret.csv") << "name,lat,lon\nTOPSECRET,55.5,37.5\n";
  const auto gpx = [](const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n" + body + "\n</gpx>\n";
  };
  const struct {
    const char* name;
    std::string text;  // empty: a file made above
    std::vector<std::string> more;
    int status;
    const char* err;
  } cases[] = {
      {"cut.gpx", waypoints.substr(0, 60000), {}, 1, "GDAL: XML parsing of GPX file failed"},
      {"cut.fgb", "", {}, 1, "(FlatGeobuf): feature "},
      {"cut.shp", "", {}, 1, "DBF"},
      {"nodbf.shp", "", {}, 1, "it has no nodbf.dbf beside it"},
      // GDAL reads them as 0 and 55.
      {"words.gpx", gpx("<wpt lat=\"north\" lon=\"east\"><name>A</name></wpt>"), {}, 1,
       "line 3: <wpt> has lat=\"north\", which is no number"},
      {"comma.gpx", gpx("<wpt lat=\"55.5\" lon=\"37.5\"/>\n<wpt lat=\"55,5\" lon=\"37,5\"/>"), {}, 1,
       "line 4: <wpt> has lat=\"55,5\", which is no number"},
      {"nolon.gpx", gpx("<wpt lat=\"55.5\"/>"), {}, 1, "<wpt> has no lon"},
      // A KML point GDAL reads a number at a time: 37, 43 at a height of 55,
      // or no point at all.
      {"comma.kml",
       "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><name>A</name>\n"
       "<Point><coordinates>37,43,55,81</coordinates></Point></Placemark></Document></kml>\n",
       {}, 1, "line 2: <Point> has the coordinates \"37,43,55,81\", which are no lon,lat"},
      {"words.kml",
       "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><name>A</name>\n"
       "<Point><coordinates>east,north</coordinates></Point></Placemark></Document></kml>\n",
       {}, 1, "<Point> has the coordinates \"east,north\""},
      // Tracks only: their points are there by name.
      {"track.gpx", gpx("<trk><trkseg><trkpt lat=\"55.8\" lon=\"37.5\"/></trkseg></trk>"), {}, 1,
       "there is no point in its layer 'waypoints'"},
      {"track.gpx", "", {"--layer", "track_points"}, 0, ""},
      // A VRT behind a GPX's mark would read a file it names.
      {"trick.gpx",
       "<?xml version=\"1.0\"?>\n<!-- <gpx> -->\n<OGRVRTDataSource><OGRVRTLayer name=\"waypoints\">"
       "<SrcDataSource>" + dir_ + "/secret.csv</SrcDataSource><SrcLayer>secret</SrcLayer>"
       "<GeometryType>wkbPoint</GeometryType><LayerSRS>EPSG:4326</LayerSRS>"
       "<GeometryField encoding=\"PointFromColumns\" x=\"lon\" y=\"lat\"/></OGRVRTLayer>"
       "</OGRVRTDataSource>\n",
       {}, 1, "GDAL does not take it for a GPX file"},
  };
  for (const auto& c : cases) {
    const std::string path = dir_ + "/" + c.name;
    if (!c.text.empty()) std::ofstream(path) << c.text;
    std::vector<std::string> args = {"forward", "--batch", path, "--cm", "39", "--format", "table"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const RunResult r = Gkconv(args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err.substr(0, 300);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.out.find("TOPSECRET"), std::string::npos);
    if (c.status) {
      // The records stream as GDAL reads: standard output may hold the
      // points before the failure, as with a text cut short; a file named
      // by -o is never written.
      const std::string out = dir_ + "/out.txt";
      args.insert(args.end(), {"-o", out});
      EXPECT_EQ(Gkconv(args).status, c.status) << c.name;
      EXPECT_NE(access(out.c_str(), F_OK), 0) << c.name;
    }
  }
}

// A feature's number in an error counts the features left out before it;
// a layer without a CRS takes one from the command; a Shapefile's texts
// without a .cpg are read in the --encoding given.
TEST_F(LayerTest, FeatureNumbersCrsAndEncodingOfALayer) {
  const std::string lines = dir_ + "/mixed.geojson";
  std::ofstream(lines)
      << R"({"type":"FeatureCollection","features":[)"
         R"({"type":"Feature","geometry":{"type":"LineString","coordinates":[[37,55],[38,56]]},"properties":{"name":"road"}},)"
         R"({"type":"Feature","geometry":{"type":"Point","coordinates":[37.5,55.5]},"properties":{"name":"Люк 1"}},)"
         R"({"type":"Feature","geometry":{"type":"Point","coordinates":[37.5,95.5]},"properties":{"name":"B"}}]})";
  const RunResult numbered = Gkconv({"forward", "--batch", lines, "--cm", "39"});
  EXPECT_EQ(numbered.status, 1);
  EXPECT_NE(numbered.err.find("gkconv: feature 3: "), std::string::npos) << numbered.err;
  // The same point as a Shapefile without its .prj, its names in Windows-1251
  // without a .cpg.
  const std::string shp = dir_ + "/plain.shp";
  ASSERT_EQ(RunProgram("/usr/bin/ogr2ogr", {"-lco", "ENCODING=CP1251", "-where", "name='Люк 1'",
                                            shp, lines})
                .status,
            0);
  std::remove((dir_ + "/plain.prj").c_str());
  std::remove((dir_ + "/plain.cpg").c_str());
  const RunResult none = Gkconv({"forward", "--batch", shp, "--cm", "39"});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("says no CRS: say --datum sk42 or --datum wgs84"), std::string::npos)
      << none.err;
  const RunResult sk42 = Gkconv({"forward", "--batch", shp, "--cm", "39", "--datum", "sk42",
                                 "--encoding", "cp1251", "--format", "table"});
  EXPECT_EQ(sk42.status, 0) << sk42.err;
  EXPECT_EQ(sk42.out, "name\tlat\tlon\tX\tY\nЛюк 1\t55.5\t37.5\t6154025.069\t7405208.471\n");
  EXPECT_NE(Gkconv({"forward", "--batch", shp, "--cm", "39", "--datum", "sk42"}).err.find(
                "say --encoding cp1251"),
            std::string::npos);
  // X and Y without a CRS: inverse says so, the zone is Y's.
  const std::string plane = dir_ + "/plane.geojson", plane_shp = dir_ + "/plane.shp";
  std::ofstream(plane) << R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":)"
                          R"({"type":"Point","coordinates":[7405208.471,6154025.069]},"properties":{"id":"7"}}]})";
  ASSERT_EQ(RunProgram("/usr/bin/ogr2ogr", {"-a_srs", "EPSG:28407", plane_shp, plane}).status, 0);
  std::remove((dir_ + "/plane.prj").c_str());
  const RunResult xy = Gkconv({"inverse", "--batch", plane_shp});
  EXPECT_EQ(xy.status, 0) << xy.err;
  EXPECT_EQ(xy.out, "6154025.069 & 7405208.471 & 55 30 0.0000 & 37 30 0.0000\n");
  // --encoding for a format that says its own is refused.
  EXPECT_EQ(Gkconv({"forward", "--batch", lines, "--cm", "39", "--encoding", "cp1251"}).status, 2);
}

// A layer's CRS says the datum of the documents written from it: a GPX of
// WGS 84 makes a KML without --datum; a layer of SK-42 latitudes cannot.
TEST_F(LayerTest, ALayersCrsSetsTheDatumOfItsDocuments) {
  const std::string gpx = std::string(TEST_SOURCE_DIR) + "/../examples/receiver.gpx";
  const RunResult kml = Gkconv({"forward", "--batch", gpx, "--format", "kml"});
  EXPECT_EQ(kml.status, 0) << kml.err;
  EXPECT_NE(kml.out.find("<coordinates>37.41062548,55.79186771,146.03</coordinates>"),
            std::string::npos);
  const std::string sk42 = dir_ + "/sk42.geojson";
  std::ofstream(sk42) << R"({"type":"FeatureCollection","crs":{"type":"name","properties":)"
                         R"({"name":"EPSG:4284"}},"features":[{"type":"Feature","geometry":)"
                         R"({"type":"Point","coordinates":[37.5,55.5]},"properties":{}}]})";
  const RunResult refused = Gkconv({"forward", "--batch", sk42, "--format", "kml"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--format kml writes WGS 84 positions, and '" + sk42 +
                             "' (GeoJSON) holds SK-42's (EPSG:4284"),
            std::string::npos)
      << refused.err;
}
