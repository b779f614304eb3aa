// SK-95, GSK-2011 and PZ-90.11 latitudes and longitudes, against PROJ's cct
// running the same operations in turn (EPSG:5044 from SK-42 to WGS 84, then
// the inverse of EPSG:5043, of EPSG:9773, or of the chain from PZ-90.11 to
// WGS 84 that projinfo proposes for Russia): 1,000 random points over
// Russia, forward and inverse, to a millimetre; and a layer of them labelled
// with the datum's own geographic CRS.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run.hpp"

namespace {

RunResult Gkconv(const std::vector<std::string>& args, const std::string& input = "") {
  return RunProgram(GKCONV_PATH, args, input, {"LC_ALL=C"});
}

std::string Degrees(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10f", v);
  return text;
}

// Latitude, longitude pairs through cct: SK-42 to the datum (to_datum), or
// back. cct takes the operations' own axis order, latitude first.
std::vector<std::vector<double>> Cct(const std::string& operation, bool to_datum,
                                     const std::string& lat_lon) {
  const std::string first = "'urn:ogc:def:coordinateOperation:EPSG::5044'";
  // An EPSG code, or a CRS whose operation to WGS 84 PROJ proposes for
  // Russia (EPSG:1198), its most accurate first.
  const std::string second =
      operation.starts_with("EPSG:")
          ? "$(projinfo -s " + operation +
                " -t EPSG:4326 --area EPSG:1198 -o PROJ --single-line -q | head -1)"
          : "'urn:ogc:def:coordinateOperation:EPSG::" + operation + "'";
  const std::string command = to_datum ? "cct -d 11 " + first + " | cct -d 11 -I " + second
                                       : "cct -d 11 " + second + " | cct -d 11 -I " + first;
  const RunResult r = RunProgram("/bin/sh", {"-c", command}, lat_lon);
  EXPECT_EQ(r.status, 0) << r.err;
  return NumberRows(r.out);
}

struct DatumCase {
  const char* name;
  const char* operation;  // to WGS 84: an operation's EPSG code, or the CRS
  int epsg;               // its geographic CRS
};

const DatumCase kDatums[] = {
    {"sk95", "5043", 4200}, {"gsk2011", "9773", 7683}, {"pz90.11", "EPSG:9475", 9475}};

TEST(Datums, Sk95Gsk2011AndPz9011AreCctsOperations) {
  std::mt19937 random(36);
  std::uniform_real_distribution<double> lat(42, 75), lon(20, 178);
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 1000; ++i) points.emplace_back(lat(random), lon(random));
  for (const DatumCase& d : kDatums) {
    SCOPED_TRACE(d.name);
    // Forward: the datum's latitude and longitude to X, Y; the reference
    // is the SK-42 point that cct gives, through the same series.
    std::string in, cct_in;
    for (const auto& [b, l] : points) {
      in += Degrees(b) + " " + Degrees(l) + " auto 6\n";
      cct_in += Degrees(b) + " " + Degrees(l) + " 0 0\n";
    }
    const RunResult got = Gkconv({"forward", "--datum", d.name, "--dd", "--batch"}, in);
    ASSERT_EQ(got.status, 0) << got.err.substr(0, 300);
    std::string sk42;
    for (const std::vector<double>& p : Cct(d.operation, false, cct_in))
      sk42 += Degrees(p[0]) + " " + Degrees(p[1]) + " auto 6\n";
    const RunResult want = Gkconv({"forward", "--dd", "--batch"}, sk42);
    ASSERT_EQ(want.status, 0) << want.err.substr(0, 300);
    const auto g = NumberRows(got.out), w = NumberRows(want.out);
    ASSERT_EQ(g.size(), points.size());
    ASSERT_EQ(w.size(), points.size());
    for (std::size_t i = 0; i < g.size(); ++i) {
      // lat lon X zone Y: X and the Y digits after the zone's
      EXPECT_NEAR(g[i][2], w[i][2], 0.0015) << i;
      EXPECT_NEAR(g[i][4], w[i][4], 0.0015) << i;
    }
    // Inverse: X, Y to the datum's latitude and longitude, against cct from
    // the SK-42 latitude and longitude of the same X, Y.
    std::string xy;
    for (const std::vector<double>& r : w) {
      char line[96];
      std::snprintf(line, sizeof line, "%.3f %.0f%010.3f\n", r[2], r[3], r[4]);
      xy += line;
    }
    const RunResult inv = Gkconv({"inverse", "--datum", d.name, "--dd", "--batch"}, xy);
    const RunResult base = Gkconv({"inverse", "--dd", "--batch"}, xy);
    ASSERT_EQ(inv.status, 0) << inv.err.substr(0, 300);
    std::string base_in;
    for (const std::vector<double>& r : NumberRows(base.out))
      base_in += Degrees(r[2]) + " " + Degrees(r[3]) + " 0 0\n";
    const auto datum = NumberRows(inv.out), ref = Cct(d.operation, true, base_in);
    ASSERT_EQ(datum.size(), ref.size());
    for (std::size_t i = 0; i < datum.size(); ++i) {
      // 1e-8 degrees: about a millimetre, and --dd's last digit.
      EXPECT_NEAR(datum[i][2], ref[i][0], 1.1e-8) << i;
      EXPECT_NEAR(datum[i][3], ref[i][1], 1.1e-8) << i;
    }
  }
}

#ifdef GK_WITH_GDAL
TEST(Datums, AnInverseLayerCarriesTheDatumsGeographicCrs) {
  for (const DatumCase& d : kDatums) {
    char dir[] = "/tmp/gkdatumXXXXXX";
    const std::string path = std::string(mkdtemp(dir)) + "/points.gpkg";
    const RunResult r =
        Gkconv({"inverse", "--datum", d.name, "-o", path, "6186634.674", "7400423.090"});
    ASSERT_EQ(r.status, 0) << r.err;
    const RunResult info = RunProgram("/bin/sh", {"-c", "ogrinfo -ro -so " + path + " points"});
    EXPECT_NE(info.out.find("ID[\"EPSG\"," + std::to_string(d.epsg) + "]"), std::string::npos)
        << d.name << "\n"
        << info.out;
    std::remove(path.c_str());
  }
}
#endif

}  // namespace
