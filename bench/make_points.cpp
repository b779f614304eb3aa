// Writes N random points of zone 4 (latitudes 40 to 70, longitudes 18 to
// 24, fixed seed) for the side-by-side comparison: gkconv's forward batch
// lines to FORWARD_FILE and the same points in decimal degrees, "lat lon",
// for cs2cs to DD_FILE.
// Usage: make_points N FORWARD_FILE DD_FILE

#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_points N FORWARD_FILE DD_FILE\n");
    return 2;
  }
  const long n = std::atol(argv[1]);
  std::FILE* forward = std::fopen(argv[2], "w");
  std::FILE* dd = std::fopen(argv[3], "w");
  if (!forward || !dd) return 1;
  std::mt19937_64 rng(20261222);
  std::uniform_int_distribution<long> lat(40L * 36000000, 70L * 36000000 - 1),
      lon(18L * 36000000, 24L * 36000000 - 1);  // in 1e-4 arc seconds
  for (long i = 0; i < n; ++i) {
    const long b = lat(rng), l = lon(rng);
    std::fprintf(forward, "%ld %ld %ld.%04ld %ld %ld %ld.%04ld 21 6\n", b / 36000000,
                 b / 600000 % 60, b / 10000 % 60, b % 10000, l / 36000000, l / 600000 % 60,
                 l / 10000 % 60, l % 10000);
    std::fprintf(dd, "%.10f %.10f\n", b / 36e6, l / 36e6);
  }
  return std::fclose(forward) == 0 && std::fclose(dd) == 0 ? 0 : 1;
}
