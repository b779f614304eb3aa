// gkconv's rigorous method and datum shift against PROJ (Debian's proj-bin),
// through the real executable; their options' own cases stand in the table
// of gkconv_test.cpp.
//
// Cross-check: every 6-degree zone of EPSG:28402 to 28432 (Pulkovo 1942 /
// Gauss-Kruger zones 2 to 32), latitudes 36 to 80 every 4 degrees, longitudes
// from 3 degrees west to 3 degrees east of the central meridian every
// degree. Forward: X and Y of gkconv --method rigorous and of cs2cs EPSG:4284
// EPSG:284xx agree within 1 mm. Inverse: the latitude and longitude that
// gkconv --method rigorous --dd writes (8 decimals, at most 0.56 mm of
// rounding) lie within 1.6 mm on the ground of the point cs2cs started from.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "run.hpp"

namespace {

RunResult Gkconv(const std::vector<std::string>& args, const std::string& input = "") {
  return RunProgram(GKCONV_PATH, args, input, {"LC_ALL=C"});
}

std::string Command(const std::string& command, const std::string& input) {
  char path[] = "/tmp/gkprojXXXXXX";
  const int fd = mkstemp(path);
  EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fd);
  std::string out;
  if (FILE* p = popen((command + " < " + path).c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  unlink(path);
  return out;
}

TEST(Rigorous, AgreesWithProjInEveryZone) {
  for (int zone = 2; zone <= 32; ++zone) {
    SCOPED_TRACE("zone " + std::to_string(zone));
    const int cm = 6 * zone - 3;
    std::string ours_in, proj_in;
    for (int lat = 36; lat <= 80; lat += 4)
      for (int dl = -3; dl <= 3; ++dl) {
        char point[64];
        std::snprintf(point, sizeof point, "%d.123456789 %d.987654321", lat, cm + dl);
        ours_in += std::string(point) + " " + std::to_string(cm) + " 6\n";
        proj_in += std::string(point) + "\n";
      }
    const RunResult ours = Gkconv({"forward", "--method", "rigorous", "--dd", "--batch"}, ours_in);
    ASSERT_EQ(ours.status, 0) << ours.err;
    const std::string epsg = "EPSG:" + std::to_string(28400 + zone);
    const auto mine = NumberRows(ours.out);
    const auto theirs = NumberRows(Command("cs2cs -f %.6f EPSG:4284 " + epsg, proj_in));
    ASSERT_EQ(mine.size(), theirs.size()) << "is proj-bin installed?";
    std::string inverse_in;
    for (std::size_t i = 0; i < mine.size(); ++i) {
      // ours: LAT LON X ZONE Y(without zone digits); cs2cs: X Y(with them) h
      ASSERT_EQ(mine[i].size(), 5u);
      const double x = mine[i][2], y = mine[i][3] * 1e6 + mine[i][4];
      EXPECT_NEAR(x, theirs[i][0], 1e-3) << i;
      EXPECT_NEAR(y, theirs[i][1], 1e-3) << i;
      char xy[64];
      std::snprintf(xy, sizeof xy, "%.4f %.4f\n", theirs[i][0], theirs[i][1]);
      inverse_in += xy;
    }
    // Back from PROJ's X and Y to the point PROJ started from.
    const RunResult back = Gkconv({"inverse", "--method", "rigorous", "--dd", "--batch"}, inverse_in);
    ASSERT_EQ(back.status, 0) << back.err;
    const auto lat_lon = NumberRows(back.out);
    const auto start = NumberRows(proj_in);
    for (std::size_t i = 0; i < lat_lon.size(); ++i) {
      const double dn = (lat_lon[i][2] - start[i][0]) * 111.7e3;
      const double de = (lat_lon[i][3] - start[i][1]) * 111.7e3 * std::cos(start[i][0] * M_PI / 180);
      EXPECT_LT(std::hypot(dn, de), 1.6e-3) << i << ": " << lat_lon[i][2] << " " << lat_lon[i][3] << " from " << start[i][0] << " " << start[i][1];
    }
  }
}

TEST(Rigorous, DatumShiftIsEpsg5044) {
  // The same shift as PROJ's own pipeline of EPSG:5044, applied by cs2cs.
  const RunResult ours = Gkconv({"inverse", "--datum", "wgs84", "--dd", "5728374.726", "4710198.207"});
  ASSERT_EQ(ours.status, 0) << ours.err;
  const auto mine = NumberRows(ours.out);
  const RunResult sk42 = Gkconv({"inverse", "--dd", "5728374.726", "4710198.207"});
  const auto plain = NumberRows(sk42.out);
  // EPSG:5044 itself, its pipeline from projinfo run by cct, on the SK-42
  // point as gkconv wrote it (8 decimals, so within 1e-8 degree).
  char point[64];
  std::snprintf(point, sizeof point, "%.8f %.8f\n", plain[0][2], plain[0][3]);
  const auto pipeline = NumberRows(Command(
      "cct -d 10 -z 0 -t 0 $(projinfo -o PROJ -q -k operation EPSG:5044 | tr '\\n' ' ') "
      "2>/dev/null",
      point));
  ASSERT_EQ(pipeline.size(), 1u);
  EXPECT_NEAR(mine[0][2], pipeline[0][0], 1e-8);
  EXPECT_NEAR(mine[0][3], pipeline[0][1], 1e-8);
  // Some hundred metres from the SK-42 numbers, as WGS 84 is.
  EXPECT_GT(std::fabs(mine[0][3] - plain[0][3]) * 70e3, 50);
}

TEST(Rigorous, BatchWarnsWithLineNumbersAndKeepsTheStatus) {
  const RunResult r =
      Gkconv({"inverse", "--batch", "-j", "2"}, "5728374.726 4710198.207\n5728374.726 710198.207\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "gkconv: line 2: warning: Y 710198.207 has no zone digits: read as zone 0, central "
            "meridian -3.\n");
  const RunResult dd = Gkconv({"forward", "--dd", "--datum", "wgs84", "--batch"},
                              "51.6455284 24.0369822 auto 6\n51.6455284 24.0369822 21 6\n");
  EXPECT_EQ(dd.status, 0) << dd.err;
  EXPECT_EQ(dd.out,
            "51.6455284  24.0369822  5728187.831  5 295047.721\n"
            "51.6455284  24.0369822  5728408.578  4 710323.554\n");
}

}  // namespace

namespace {

// EPSG:5044 is made for Russia onshore: a point in Paris gets a warning in
// both directions, one in Moscow none.
TEST(Rigorous, DatumShiftWarnsOutsideItsArea) {
  const std::string warning =
      "gkconv: warning: the point is outside the area of use of the datum shift EPSG:5044";
  const RunResult paris = Gkconv({"forward", "--datum", "wgs84", "48°51'", "2°21'", "auto", "6"});
  EXPECT_EQ(paris.status, 0);
  EXPECT_EQ(paris.err.substr(0, warning.size()), warning);
  const RunResult back = Gkconv({"inverse", "--datum", "WGS84", "5428374", "1410198"});
  EXPECT_EQ(back.err.substr(0, warning.size()), warning);
  const RunResult moscow = Gkconv({"forward", "--datum", "wgs84", "55°45'", "37°37'", "auto", "6"});
  EXPECT_EQ(moscow.status, 0);
  EXPECT_EQ(moscow.err, "");
  // Helmert parameters of the user's own are bounded by SK-42's own area.
  const std::vector<std::string> helmert = {
      "--datum",      "wgs84",           "--helmert", "23.57,-140.95,-79.8,0,-0.35,-0.79,-0.22",
      "--convention", "coordinate_frame"};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 1, helmert.begin(), helmert.end());
    return Gkconv(args);
  };
  const std::string sk42 =
      "gkconv: warning: the point is outside the area of use of SK-42 (EPSG:4284), the datum "
      "that --helmert 23.57,-140.95,-79.8,0,-0.35,-0.79,-0.22 (coordinate_frame) starts from.\n";
  for (const RunResult& r :
       {with({"forward", "48°51'", "2°21'", "auto", "6"}),
        with({"forward", "0", "21", "auto", "6"}), with({"inverse", "5428374", "1410198"})}) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, sk42);
  }
  EXPECT_EQ(with({"forward", "55°45'", "37°37'", "auto", "6"}).err, "");
}

}  // namespace
