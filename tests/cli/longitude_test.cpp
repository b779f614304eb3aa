// One longitude, whichever way it is written: west of Greenwich as negative
// or as 180 to 360, east of 180 as over 180 or as negative, a meridian as -3
// or 357. The digits must not depend on the writing (a property over random
// points near 0 and 180); the numbers are checked against PROJ's cct on the
// Krasovsky ellipsoid, where the classic series agrees to well under a metre.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "run.hpp"

namespace {

RunResult Gkconv(const std::vector<std::string>& args, const std::string& input = "") {
  return RunProgram(GKCONV_PATH, args, input, {"LC_ALL=C"});
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The last n words of each line: the results without the echoed input.
std::vector<std::string> Results(const std::string& text, std::size_t n) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(text)) {
    const std::vector<std::string> w = Words(line);
    std::string tail;
    for (std::size_t i = w.size() >= n ? w.size() - n : 0; i < w.size(); ++i) tail += w[i] + " ";
    out.push_back(tail);
  }
  return out;
}

std::string Degrees(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9f", v);
  return text;
}

// E and N of one point through a PROJ pipeline (cct reads E N Z T).
std::vector<double> Cct(const std::string& pipeline, double a, double b) {
  const RunResult r = RunProgram("/bin/sh", {"-c", "cct -d 6 " + pipeline},
                                 Degrees(a) + " " + Degrees(b) + " 0 0\n");
  std::vector<double> v;
  for (const std::string& w : Words(r.out)) v.push_back(std::stod(w));
  return v;
}

// Random points near Greenwich (west of it, and the same longitude + 360)
// and near 180 (east of it, and the same - 360): forward with the zone's
// own meridian (auto), with the meridian written both ways, and in 3-degree
// zones; the inverse of 3-degree zones about -3 and 357; sheets.
TEST(Longitude, WrittenEitherWayGivesTheSameDigits) {
  std::mt19937 random(20261225);
  std::uniform_real_distribution<double> lat(-80, 84), west(-2.999, -0.001), east(180.001, 182.999);
  std::string a, b, a6, b6, a3, b3, sheets_a, sheets_b;
  for (int i = 0; i < 200; ++i) {
    const double B = lat(random);
    const bool greenwich = i % 2 == 0;
    const double L = greenwich ? west(random) : east(random);
    const double other = greenwich ? L + 360 : L - 360;
    const char* cm6 = greenwich ? "357" : "183";
    const char* cm6_other = greenwich ? "-3" : "-177";
    a += Degrees(B) + " " + Degrees(L) + " auto 6\n";
    b += Degrees(B) + " " + Degrees(other) + " auto 6\n";
    a6 += Degrees(B) + " " + Degrees(L) + " " + cm6 + " 6\n";
    b6 += Degrees(B) + " " + Degrees(other) + " " + cm6_other + " 6\n";
    const double cm3 = greenwich ? 0 : 183, cm3_other = greenwich ? 360 : -177;
    a3 += Degrees(B) + " " + Degrees(L) + " " + Degrees(cm3) + " 3\n";
    b3 += Degrees(B) + " " + Degrees(other) + " " + Degrees(cm3_other) + " 3\n";
    sheets_a += Degrees(std::fabs(B)) + " " + Degrees(L) + "\n";  // the series is northern
    sheets_b += Degrees(std::fabs(B)) + " " + Degrees(other) + "\n";
  }
  // X, the zone and Y; a 3-degree zone has no zone number.
  for (const auto& [one, two, what, n] :
       {std::tuple{a, b, "auto", 3}, std::tuple{a6, b6, "6-degree", 3},
        std::tuple{a3, b3, "3-degree", 2}}) {
    const RunResult r1 = Gkconv({"forward", "--dd", "--batch"}, one);
    const RunResult r2 = Gkconv({"forward", "--dd", "--batch"}, two);
    ASSERT_EQ(r1.status, 0) << what << ": " << r1.err;
    ASSERT_EQ(r2.status, 0) << what << ": " << r2.err;
    EXPECT_EQ(Results(r1.out, n), Results(r2.out, n)) << what;
    EXPECT_EQ(Lines(r1.out).size(), 200u) << what;
  }
  // The same X, Y about the same meridian written two ways: the same
  // latitude, and longitudes 360 apart.
  const std::string xy = "6000000 100000\n5000000 -150000\n7700000 20000\n";
  const RunResult w = Gkconv({"inverse", "--dd", "--zone3", "-3", "--batch"}, xy);
  const RunResult e = Gkconv({"inverse", "--dd", "--zone3", "357", "--batch"}, xy);
  ASSERT_EQ(w.status, 0) << w.err;
  ASSERT_EQ(e.status, 0) << e.err;
  const std::vector<std::string> wl = Lines(w.out), el = Lines(e.out);
  ASSERT_EQ(wl.size(), 3u);
  ASSERT_EQ(el.size(), 3u);
  for (std::size_t i = 0; i < wl.size(); ++i) {
    const std::vector<std::string> ww = Words(wl[i]), ew = Words(el[i]);
    EXPECT_EQ(ww[4], ew[4]) << wl[i];
    EXPECT_NEAR(std::stod(ww[6]) + 360, std::stod(ew[6]), 1e-7) << wl[i] << " / " << el[i];
  }
  const RunResult s1 = Gkconv({"sheet", "--batch"}, sheets_a);
  const RunResult s2 = Gkconv({"sheet", "--batch"}, sheets_b);
  ASSERT_EQ(s1.status, 0) << s1.err;
  ASSERT_EQ(s2.status, 0) << s2.err;
  EXPECT_EQ(Results(s1.out, 2), Results(s2.out, 2));
}

// The examples that printed numbers a billion metres off, now beside PROJ.
TEST(Longitude, AcrossGreenwichAnd180AgreesWithProj) {
  enum class Reference { Cct, Cs2cs, AsTheLast };
  struct Case {
    std::vector<std::string> args;
    Reference reference;
    const char* proj;  // the pipeline of cct, or the CRSs of cs2cs
    double a, b;       // the reference's input: E N, or lon lat
  };
  const char* const kZone60 = "+proj=tmerc +lon_0=357 +x_0=60500000 +ellps=krass";
  const Case cases[] = {
      // West of Greenwich in zone 60 (cm 357, Y with 60 500000).
      {{"forward", "--dd", "58", "-2", "357", "6"}, Reference::Cct, kZone60, -2, 58},
      {{"forward", "--dd", "58", "-2.5", "auto", "6"}, Reference::Cct, kZone60, -2.5, 58},
      {{"forward", "58", "0", "0", "-2", "-30", "0", "-3", "6"}, Reference::Cct, kZone60, -2.5, 58},
#ifdef GK_WITH_GEODESY
      // Chukotka in WGS 84, zone 32, through EPSG:5044's shift.
      {{"forward", "--datum", "wgs84", "--dd", "66.16", "190.2", "189", "6"}, Reference::Cs2cs,
       "EPSG:4326 EPSG:28432", 190.2, 66.16},
      {{"forward", "--datum", "wgs84", "--dd", "66.16", "190.2", "auto", "6"},
       Reference::AsTheLast, "", 0, 0},
#endif
      // rezone from zone 1 to zone 60 across Greenwich, and from 30 to 31
      // across 180 (5 to 7 degrees from the meridian the classic series is
      // off by centimetres).
      {{"rezone", "--from", "zone:1", "--to", "zone:60", "6430000", "1440000"}, Reference::Cct,
       "+proj=pipeline +step +inv +proj=tmerc +lon_0=3 +x_0=1500000 +ellps=krass +step "
       "+proj=tmerc +lon_0=-3 +x_0=60500000 +ellps=krass",
       1440000, 6430000},
      {{"rezone", "--from", "zone:30", "--to", "zone:31", "7000000", "30700000"}, Reference::Cct,
       "+proj=pipeline +step +inv +proj=tmerc +lon_0=177 +x_0=30500000 +ellps=krass +step "
       "+proj=tmerc +lon_0=183 +x_0=31500000 +ellps=krass",
       30700000, 7000000},
  };
  double last_x = 0, last_y = 0;
  for (const Case& c : cases) {
    const RunResult r = Gkconv(c.args);
    ASSERT_EQ(r.status, 0) << c.args[1] << ": " << r.err;
    const std::vector<std::string> w = Words(r.out);
    ASSERT_GE(w.size(), 4u) << r.out;
    // forward: ... X ZONE Y; rezone: x y X Y with the zone digits.
    const bool forward = c.args[0] == "forward";
    const double X = std::stod(w[w.size() - (forward ? 3 : 2)]);
    const double Y = forward ? std::stod(w[w.size() - 2]) * 1e6 + std::stod(w.back())
                             : std::stod(w.back());
    if (c.reference == Reference::AsTheLast) {
      EXPECT_EQ(X, last_x) << r.out;
      EXPECT_EQ(Y, last_y) << r.out;
      continue;
    }
    last_x = X, last_y = Y;
    std::vector<double> proj;  // E N
    if (c.reference == Reference::Cs2cs) {
      const RunResult p = RunProgram("/bin/sh", {"-c", std::string("cs2cs -f %.4f ") + c.proj},
                                     Degrees(c.b) + " " + Degrees(c.a) + "\n");
      const std::vector<std::string> pw = Words(p.out);
      ASSERT_GE(pw.size(), 2u) << p.err;
      proj = {std::stod(pw[1]), std::stod(pw[0])};
    } else {
      proj = Cct(c.proj, c.a, c.b);
      ASSERT_GE(proj.size(), 2u);
    }
    EXPECT_NEAR(Y, proj[0], 0.3) << r.out;
    EXPECT_NEAR(X, proj[1], 0.3) << r.out;
  }
#ifdef GK_WITH_GEODESY
  // Back from zone 32 in WGS 84: east of 180, as the zone counts.
  const RunResult back = Gkconv({"inverse", "--datum", "wgs84", "--dd", "7341345.452",
                                 "32553987.403"});
  ASSERT_EQ(back.status, 0) << back.err;
  const std::vector<std::string> w = Words(back.out);
  ASSERT_EQ(w.size(), 7u) << back.out;
  EXPECT_NEAR(std::stod(w[4]), 66.16, 1e-6);
  EXPECT_NEAR(std::stod(w[6]), 190.2, 1e-6);
#endif
}

// Numbers printed with all their decimals whatever their size, and a frame
// across Greenwich in 0 to 360.
TEST(Longitude, LargeCoordinatesAndFramesKeepTheirDigits) {
  RunResult r = Gkconv({"rezone", "--from", "zone:12", "--to", "zone:12", "6000000.123",
                        "12678901.234"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "6000000.123  12678901.234  6000000.124  12678901.234\n");
  // A local system's y of 10,000 km and more, in the window's line too.
  const std::string keys = std::string(EXAMPLES_DIR) + "/msk50.keys";
  std::string text = ReadWhole(keys);
  text.replace(text.find("y0_local = 20000.000"), 20, "y0_local = 12000000.000");
  char dir[] = "/tmp/gklongXXXXXX";
  const std::string big = std::string(mkdtemp(dir)) + "/big.keys";
  std::ofstream(big) << text;
  r = Gkconv({"forward", "--keys", big, "55 47 30", "37 24 45"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "55 47 30  37 24 45  26291.918  11902877.209\n");
  std::remove(big.c_str());
  rmdir(dir);
  r = Gkconv({"sheet", "T-29,30,31,32"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_TRUE(lines[2].starts_with("NE  80 0 0  12 0 0  ")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("SE  76 0 0  12 0 0  ")) << lines[3];
  r = Gkconv({"rezone", "--from", "zone:7", "--to", "cm:400", "6000000", "7500000"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "gkconv: 'cm:400': the central meridian 400 is outside -180 to 360 degrees.");
}

}  // namespace
