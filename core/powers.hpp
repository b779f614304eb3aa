#pragma once
// Powers of ten as Extended, and scaling by them.
//
// Each entry is the Extended nearest to its power of ten, written as a decimal
// literal that GCC rounds correctly. To re-derive an entry by hand: 10^28 =
// 2^93 * 1.00974195868289511...; its 64-bit significand is
// round(10^28 / 2^(93-63)) = 0x813F3978F8940984 and its word 0x3FFF + 93 = 0x405C.

#include <array>

#include "extended.hpp"

namespace gk {

// Eight entries a line, so that an index is easy to find.
// clang-format off
// P1[i] = 10^i, i = 0..31. Exact through 10^27 (5^27 < 2^64), nearest from 10^28 on.
inline constexpr std::array<Extended, 32> P1 = {
    1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L,
    1e8L, 1e9L, 1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L,
    1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L,
    1e24L, 1e25L, 1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L,
};

// P2[j] = 10^(32 j), j = 1..15; entry 0 holds 1 so the index reads as in the algorithm.
inline constexpr std::array<Extended, 16> P2 = {
    1e0L, 1e32L, 1e64L, 1e96L, 1e128L, 1e160L, 1e192L, 1e224L,
    1e256L, 1e288L, 1e320L, 1e352L, 1e384L, 1e416L, 1e448L, 1e480L,
};

// P3[l] = 10^(512 l), l = 1..9; entry 0 holds 1.
inline constexpr std::array<Extended, 10> P3 = {
    1e0L, 1e512L, 1e1024L, 1e1536L, 1e2048L,
    1e2560L, 1e3072L, 1e3584L, 1e4096L, 1e4608L,
};
// clang-format on

// x times 10^n (n > 0) or x divided by 10^-n (n < 0), in at most three rounded
// steps, over P1, P2 and P3 in that order; n = 0 returns x. For n <= -5120 the
// result is +0. Requires n < 5120.
inline Extended ScaleByPowerOfTen(Extended x, int n) {
  if (n == 0) return x;
  if (n <= -5120) return 0.0L;
  const bool divide = n < 0;
  unsigned m = divide ? -n : n;
  auto step = [&](Extended p) { x = divide ? x / p : x * p; };
  step(P1[m % 32]);
  m /= 32;
  if (m == 0) return x;
  if (m % 16 != 0) step(P2[m % 16]);
  m /= 16;
  if (m == 0) return x;
  step(P3[m]);
  return x;
}

}  // namespace gk
