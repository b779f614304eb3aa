// Benchmarks of the core and the batch path, and of PROJ's transverse
// Mercator on the same points when PROJ is there. Every timed loop is
// followed by a check that its results are the exact ones.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "batch.hpp"
#include "conversion.hpp"
#include "fpu.hpp"
#include "numtext.hpp"
#include "points.hpp"

#ifdef GK_WITH_PROJ
#include <proj.h>
#endif

namespace {

// A power of two, so that the % kPoints in the timed loops is a mask and not a division.
constexpr std::size_t kPoints = 1 << 16;

// Made at the first call and shared by the benchmarks after it, so a run filtered to parsing or
// formatting doesn't pay for 65536 points. The numeric environment and the '.' separator are set
// first, because MakePoints formats and parses its texts under them.
const bench::Points& P() {
  static const bench::Points points = [] {
    gk::InitNumericEnvironment();
    gk::SetDecimalSeparator('.');
    return bench::MakePoints(kPoints);
  }();
  return points;
}

// Compares representations, not values: a result that is off by one unit in the last place fails,
// and so does a zero of the other sign.
bool SameBits(gk::Extended a, gk::Extended b) { return gk::ToBits(a) == gk::ToBits(b); }

// The wanted result is given as the sign and exponent word, then the 64-bit significand. For
// 43.9023 the word 0x4004 is 16388, less the bias 16383 is 5, and the value does lie between 2^5
// and 2^6.
struct ParseCase {
  const char* label;
  const char* text;
  gk::Bits want;
};
const ParseCase kParseCases[] = {
    {"seconds", "43.9023", {0x4004, 0xAF9BF487FCB923A3}},
    {"northing", "5728374.726", {0x4015, 0xAED0ED73B645A1CB}},
    {"exponent", "1e-3", {0x3FF5, 0x83126E978D4FDF3B}},
};

void BM_ParseNumber(benchmark::State& state) {
  const ParseCase& c = kParseCases[state.range(0)];
  state.SetLabel(c.label);
  gk::SetDecimalSeparator('.');
  gk::Extended v = 0;
  for (auto _ : state) {
    v = gk::ParseNumber(c.text);
    benchmark::DoNotOptimize(v);
  }
  // Checked outside the timed loop, on the value of the last pass.
  if (!(gk::ToBits(v) == c.want)) state.SkipWithError("wrong bits");
}
// The range is the index into kParseCases, both ends included; a case added there needs the 2
// raised.
BENCHMARK(BM_ParseNumber)->DenseRange(0, 2);

// The wanted text pins the rounding as well: 25/6 in the general form stops at 15 significant
// digits, 4.16666666666667.
struct FormatCase {
  const char* label;
  gk::Extended value;
  int precision, decimals;  // precision 0: FormatGeneral
  const char* want;
};
const FormatCase kFormatCases[] = {
    {"X (11,3)", 5728374.72395920257668L, 11, 3, "5728374.724"},
    {"Y (10,3)", 710198.206711933392739L, 10, 3, "710198.207"},
    {"seconds (7,4)", 43.90242659943L, 7, 4, "43.9024"},
    {"general whole", 51, 0, 0, "51"},
    {"general fraction", 25.0L / 6, 0, 0, "4.16666666666667"},
};

// One benchmark serves both formatters; the choice between them is made inside the loop, at the
// same small cost for each case.
void BM_Format(benchmark::State& state) {
  const FormatCase& c = kFormatCases[state.range(0)];
  state.SetLabel(c.label);
  char buf[gk::kMaxNumberText];
  char* end = buf;
  for (auto _ : state) {
    gk::Extended v = c.value;
    // Makes the compiler take v as unknown. Without it the constant's formatting could be moved
    // out of the loop or worked out beforehand.
    benchmark::DoNotOptimize(v);
    end = c.precision ? gk::FormatFixedTo(buf, v, c.precision, c.decimals, '.')
                      : gk::FormatGeneralTo(buf, v, '.');
    benchmark::DoNotOptimize(end);
  }
  // The text runs from buf to the returned end, so the comparison needs no terminator in the
  // buffer.
  if (std::string(buf, end) != c.want) state.SkipWithError("wrong text");
}
// Indexes kFormatCases, 0 to 4 inclusive, and has to grow with it.
BENCHMARK(BM_Format)->DenseRange(0, 4);

// The numeric part alone, against the bits of the whole text path.
void BM_ForwardNumeric(benchmark::State& state) {
  const auto& p = P();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gk::ForwardFromValues(p.forward_values[i]));
    // Walks over all the points, so that no single input is learned by the branch predictor.
    i = (i + 1) % kPoints;
  }
  // forward_values were parsed from the same texts as forward, so both paths start from equal
  // numbers and must end in equal bits. The first 1000 points keep the check short.
  for (std::size_t k = 0; k < 1000; ++k) {
    const auto a = gk::ForwardFromValues(p.forward_values[k]);
    const auto b = gk::ComputeForwardNumbers(p.forward[k]);
    if (!SameBits(a.X, b.X) || !SameBits(a.Y, b.Y)) state.SkipWithError("wrong bits");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ForwardNumeric);

void BM_InverseNumeric(benchmark::State& state) {
  const auto& p = P();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gk::InverseFromValues(p.inverse_values[i]));
    i = (i + 1) % kPoints;
  }
  // Here b starts from the texts rounded to the millimetre, and so does a: inverse_values were
  // parsed from those texts, not taken from the forward results.
  for (std::size_t k = 0; k < 1000; ++k) {
    const auto a = gk::InverseFromValues(p.inverse_values[k]);
    const auto b = gk::ComputeInverseNumbers(p.inverse[k]);
    if (!SameBits(a.LatitudeSeconds, b.LatitudeSeconds) ||
        !SameBits(a.LongitudeSeconds, b.LongitudeSeconds))
      state.SkipWithError("wrong bits");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InverseNumeric);

// The whole conversions as the windows call them: texts in, lines out. The
// check: the forward line read back by the inverse gives the point again.
void BM_ForwardConversion(benchmark::State& state) {
  const auto& p = P();
  std::size_t i = 0;
  for (auto _ : state) {
    // The making and freeing of the returned lines is part of the time, as it is for a caller.
    benchmark::DoNotOptimize(gk::ForwardConversion(p.forward[i], 2));
    i = (i + 1) % kPoints;
  }
  const auto lines = gk::ForwardConversion(p.forward[7], 2);
  const auto& f = p.forward[7];
  // The inverse texts hold Y with the zone in front, while the line prints the zone apart:
  // 4710198.207 loses its first character and becomes "4 710198.207".
  const std::string want = f.LatitudeDegrees + " " + f.LatitudeMinutes + " " + f.LatitudeSeconds +
                           "  " + f.LongitudeDegrees + " " + f.LongitudeMinutes + " " +
                           f.LongitudeSeconds + "  " + p.inverse[7].X + "  4 " +
                           p.inverse[7].Y.substr(1);
  if (lines.size() != 1 || lines[0] != want) state.SkipWithError("wrong line");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ForwardConversion);

void BM_InverseConversion(benchmark::State& state) {
  const auto& p = P();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gk::InverseConversion(p.inverse[i], 2));
    i = (i + 1) % kPoints;
  }
  // The wanted line is written out, not computed, so this check doesn't lean on the forward
  // conversion.
  const auto lines = gk::InverseConversion({"5728374.726", "4710198.207", false, ""}, 2);
  if (lines.size() != 1 || lines[0] != "5728374.726 & 4710198.207 & 51 38 43.9024 & 24 2 13.1361")
    state.SkipWithError("wrong line");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InverseConversion);

// The batch path: a file of points through RunBatch, output to /dev/null;
// the check compares its output with the lines of the single conversions.
void BM_Batch(benchmark::State& state) {
  const bool forward = state.range(0) == 0;
  const int jobs = static_cast<int>(state.range(1));
  state.SetLabel(std::string(forward ? "forward" : "inverse") + " -j " + std::to_string(jobs));
  const auto& p = P();
  char in_path[] = "/tmp/gkbenchXXXXXX";
  // mkstemp writes the final name into the array, which is why it is no constant; unlink needs
  // that name at the end. The descriptor is open for reading and writing.
  const int fd = mkstemp(in_path);
  std::string text, want;
  for (std::size_t k = 0; k < kPoints; ++k) {
    if (forward) {
      // Each line ends in "21 6", the central meridian and zone type that MakePoints gives to
      // every point.
      const auto& f = p.forward[k];
      text += f.LatitudeDegrees + " " + f.LatitudeMinutes + " " + f.LatitudeSeconds + " " +
              f.LongitudeDegrees + " " + f.LongitudeMinutes + " " + f.LongitudeSeconds + " 21 6\n";
      want += gk::ForwardConversion(f, 2)[0] + "\n";
    } else {
      text += p.inverse[k].X + " " + p.inverse[k].Y + "\n";
      want += gk::InverseConversion(p.inverse[k], 2)[0] + "\n";
    }
  }
  gkconv::WriteAll(fd, text);
  gkconv::BatchOptions options;
  options.layout.direction = forward ? records::Direction::Forward : records::Direction::Inverse;
  options.jobs = jobs;
  const int null = open("/dev/null", O_WRONLY);
  options.out_fd = null;
  for (auto _ : state) {
    // RunBatch reads from where the descriptor stands. WriteAll and each run before leave it at
    // the end, so without this the next run would find no input.
    lseek(fd, 0, SEEK_SET);
    benchmark::DoNotOptimize(gkconv::RunBatch(fd, "points", options));
  }
  // One more run into a file, compared byte for byte.
  char out_path[] = "/tmp/gkbenchoutXXXXXX";
  const int out = mkstemp(out_path);
  options.out_fd = out;
  lseek(fd, 0, SEEK_SET);
  gkconv::RunBatch(fd, "points", options);
  // One byte more than wanted, so that output that is too long shows as a difference too instead
  // of being cut to a match. A failed read gives an empty text, which differs as well.
  std::string got(want.size() + 1, '\0');
  const ssize_t n = pread(out, got.data(), got.size(), 0);
  got.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  if (got != want) state.SkipWithError("batch output differs from the single conversions");
  close(out);
  close(null);
  close(fd);
  unlink(in_path);
  unlink(out_path);
  // One iteration is the whole file, hence the factor; the rate is then per point, like that of
  // the single conversions.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPoints));
}
// Four runs: each direction with 1 and with 4 jobs. Real time is needed because the processor time
// of the main thread leaves out what the other threads do.
BENCHMARK(BM_Batch)->ArgsProduct({{0, 1}, {1, 4}})->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef GK_WITH_PROJ
// PROJ's transverse Mercator, EPSG:4284 (Pulkovo 1942) to EPSG:28404
// (Gauss-Krueger zone 4) and back, on the same points.
void BM_Proj(benchmark::State& state) {
  const bool forward = state.range(0) == 0;
  state.SetLabel(forward ? "PROJ forward" : "PROJ inverse");
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:4284", "EPSG:28404", nullptr);
  // Fixes the axis order to longitude, latitude and easting, northing, whatever the EPSG entries
  // say. It returns a new object, so raw is still owned here and is destroyed separately.
  PJ* pj = raw ? proj_normalize_for_visualization(ctx, raw) : nullptr;
  if (!pj) {
    state.SkipWithError("PROJ cannot make the transformation");
    return;
  }
  const auto& p = P();
  std::vector<PJ_COORD> in(kPoints);
  for (std::size_t k = 0; k < kPoints; ++k) {
    const auto& v = p.forward_values[k];
    // PROJ takes decimal degrees here: 51 38 43.9023 becomes 51 + 0.633333 + 0.012195 = 51.645528.
    const double lat =
        static_cast<double>(v.LatitudeDegrees + v.LatitudeMinutes / 60 + v.LatitudeSeconds / 3600);
    const double lon = static_cast<double>(v.LongitudeDegrees + v.LongitudeMinutes / 60 +
                                           v.LongitudeSeconds / 3600);
    // The classic X is the northing and Y the easting, so they change places for PROJ. Y keeps its
    // leading zone digit, which the false easting of EPSG:28404 has too.
    in[k] = forward ? proj_coord(lon, lat, 0, 0)
                    : proj_coord(static_cast<double>(p.inverse_values[k].Y),
                                 static_cast<double>(p.inverse_values[k].X), 0, 0);
  }
  const PJ_DIRECTION dir = forward ? PJ_FWD : PJ_INV;
  std::size_t i = 0;
  PJ_COORD r{};
  for (auto _ : state) {
    r = proj_trans(pj, dir, in[i]);
    benchmark::DoNotOptimize(r);
    i = (i + 1) % kPoints;
  }
  // Within a metre (or its angle, 1e-5 degree) of the classic formulas.
  const PJ_COORD c = proj_trans(pj, dir, in[0]);
  const auto& v = p.forward_values[0];
  const double lat =
      static_cast<double>(v.LatitudeDegrees + v.LatitudeMinutes / 60 + v.LatitudeSeconds / 3600);
  // Both are the second coordinate of the result: the northing going forward, the latitude in
  // degrees going back.
  if (forward ? std::abs(c.xy.y - static_cast<double>(p.inverse_values[0].X)) > 1
              : std::abs(c.lp.phi - lat) > 1e-5)
    state.SkipWithError("PROJ gives another point");
  proj_destroy(pj);
  proj_destroy(raw);
  proj_context_destroy(ctx);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Proj)->DenseRange(0, 1);
#endif

}  // namespace

int main(int argc, char** argv) {
  // A first timed loop runs slower until the processor is up to speed.
  std::vector<char*> args(argv, argv + argc);
  char warmup[] = "--benchmark_min_warmup_time=0.2";
  // Right after the program's name and before the user's arguments, so that a warm-up time given
  // on the command line is read later and wins.
  args.insert(args.begin() + 1, warmup);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
