// The batch's unchecked series of two builds of core/ in one process, taking
// turns call by call: ForwardUnchecked and InverseUnchecked on the same
// points, the time per point of each (minimum, tenth percentile, median over
// the rounds), new / old, and every result compared bit for bit. Built by
// bench/series_ab.sh, which compiles the old tree's core in namespace
// gk_old.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "conversion.hpp"
#include "fpu.hpp"

namespace gk_old {
// Declared and never defined here: pointers are all that the calls need. The casts below hold only
// while both builds lay these structs out alike.
struct ForwardValues;
struct ForwardNumbers;
struct InverseValues;
struct InverseNumbers;
bool ForwardUnchecked(const ForwardValues*, std::size_t, ForwardNumbers*);
bool InverseUnchecked(const InverseValues*, std::size_t, InverseNumbers*, bool);
}  // namespace gk_old

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3000;
  constexpr std::size_t n = 1024;
  gk::InitNumericEnvironment();
  // Points over zone 4, latitudes 40 to 70, as bench/compare.sh's.
  std::mt19937_64 rng(1);
  std::vector<gk::ForwardValues> fv(n);
  std::vector<gk::InverseValues> iv(n);
  for (gk::ForwardValues& v : fv) {
    // The seconds have four decimals, 439023 giving 43.9023. A braced list is evaluated from left
    // to right, so the fixed seed gives the same points in every run.
    v = {gk::Extended(40 + rng() % 30),
         gk::Extended(rng() % 60),
         (rng() % 600000) / 10000.0L,
         gk::Extended(18 + rng() % 6),
         gk::Extended(rng() % 60),
         (rng() % 600000) / 10000.0L,
         21.0L,
         true};
  }
  std::vector<gk::ForwardNumbers> fn(n), fn_old(n);
  std::vector<gk::InverseNumbers> in(n), in_old(n);
  // An untimed first pass: the inverse's input is made from its results, with 4e6 added to put the
  // zone in front, 710198.207 becoming 4710198.207.
  gk::ForwardUnchecked(fv.data(), n, fn.data());
  for (std::size_t i = 0; i < n; ++i) iv[i] = {fn[i].X, fn[i].Y + 4e6L, false, 0.0L};

  using Clock = std::chrono::steady_clock;
  // Times in the order of names below: forward new and old, then inverse new and old.
  std::vector<double> t[4];
  const auto per_point = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count() / n;
  };
  // The builds alternate within a round, so a change of clock speed or load falls on both. Each
  // reading of the clock ends one span and begins the next.
  for (int r = 0; r < rounds; ++r) {
    const auto a = Clock::now();
    gk::ForwardUnchecked(fv.data(), n, fn.data());
    const auto b = Clock::now();
    gk_old::ForwardUnchecked(reinterpret_cast<const gk_old::ForwardValues*>(fv.data()), n,
                             reinterpret_cast<gk_old::ForwardNumbers*>(fn_old.data()));
    const auto c = Clock::now();
    gk::InverseUnchecked(iv.data(), n, in.data(), true);
    const auto d = Clock::now();
    gk_old::InverseUnchecked(reinterpret_cast<const gk_old::InverseValues*>(iv.data()), n,
                             reinterpret_cast<gk_old::InverseNumbers*>(in_old.data()), true);
    const auto e = Clock::now();
    // Stored after the last reading, so that a growing vector is in nobody's time.
    t[0].push_back(per_point(a, b)), t[1].push_back(per_point(b, c));
    t[2].push_back(per_point(c, d)), t[3].push_back(per_point(d, e));
  }
  // An 80-bit value fills 10 bytes of its storage; the rest is padding with no defined content and
  // would give false differences.
  const auto same = [](const gk::Extended& x, const gk::Extended& y) {
    return std::memcmp(&x, &y, 10) == 0;
  };
  // Counts values, not points. The arrays are overwritten in each round, so it is the last round
  // that is compared.
  int differ = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const gk::ForwardNumbers &f = fn[i], &g = fn_old[i];
    differ += !same(f.X, g.X) + !same(f.Y, g.Y) + !same(f.Zone, g.Zone) +
              !same(f.LongitudeOffset, g.LongitudeOffset);
    const gk::InverseNumbers &u = in[i], &w = in_old[i];
    differ += !same(u.LatitudeSeconds, w.LatitudeSeconds) +
              !same(u.LongitudeSeconds, w.LongitudeSeconds) + !same(u.Latitude, w.Latitude) +
              !same(u.Longitude, w.Longitude) + !same(u.Zone, w.Zone) +
              (u.LatitudeWhole[1] != w.LatitudeWhole[1]) +
              (u.LongitudeWhole[0] != w.LongitudeWhole[0]);
  }
  const char* names[4] = {"forward new", "forward old", "inverse new", "inverse old"};
  double p10[4];
  for (int k = 0; k < 4; ++k) {
    std::vector<double>& v = t[k];
    std::sort(v.begin(), v.end());
    // With 3000 rounds this is element 300 of the sorted times, and the median is element 1500.
    // The ratio uses it because interruptions lengthen the upper times, while the minimum rests on
    // a single round.
    p10[k] = v[v.size() / 10];
    std::printf("%-12s ns a point: min %.1f  p10 %.1f  median %.1f\n", names[k], v[0], p10[k],
                v[v.size() / 2]);
  }
  // Below 1 the new build is the faster.
  std::printf("new / old (p10): forward %.3f, inverse %.3f\n", p10[0] / p10[1], p10[2] / p10[3]);
  if (differ) std::printf("%d values differ between the builds\n", differ);
  // The status tells of differing results alone; a slower build still gives 0.
  return differ ? 1 : 0;
}
