#pragma once
// The number type of the whole program and its stored constants.
//
// Extended is GCC's long double on x86-64: the x87 80-bit double-extended
// format, 64-bit significand with an explicit integer bit, 15-bit exponent
// biased by 16383. Every quantity of a conversion is held and rounded in it.

#include <bit>
#include <cstdint>
#include <cstring>

namespace gk {

using Extended = long double;
static_assert(sizeof(Extended) == 16 && __LDBL_MANT_DIG__ == 64,
              "Extended must be the x87 80-bit format");

// An Extended as its sign-and-exponent word and its significand.
struct Bits {
  std::uint16_t word = 0;
  std::uint64_t significand = 0;
  friend bool operator==(const Bits&, const Bits&) = default;
};

namespace detail {
struct ExtendedLayout {
  std::uint64_t significand;
  std::uint16_t word;
  std::uint16_t pad[3];
};
}  // namespace detail

// The Extended with the given word and significand, exact at compile time.
constexpr Extended FromBits(std::uint16_t word, std::uint64_t significand) {
  return std::bit_cast<Extended>(detail::ExtendedLayout{significand, word, {0, 0, 0}});
}

inline Bits ToBits(const Extended& x) {
  detail::ExtendedLayout raw;
  std::memcpy(&raw, &x, sizeof raw);
  return {raw.word, raw.significand};
}

// Writes the Extended with the given word and significand into x by integer
// stores: FromBits' value at run time, without a trip through the x87 unit.
inline void StoreBits(Extended& x, std::uint16_t word, std::uint64_t significand) {
  const detail::ExtendedLayout raw{significand, word, {0, 0, 0}};
  std::memcpy(static_cast<void*>(&x), &raw, 10);
}

// Arc seconds per radian as stored: word 4010, significand C96E333396365396,
// 206264.80002360635111813...; not 206264.806..., and not the Extended nearest
// to 206264.8. Every output depends on these exact bits.
inline constexpr Extended RhoSeconds = 0xC96E333396365396p-46L;
static_assert(RhoSeconds == FromBits(0x4010, 0xC96E333396365396));

// The Extended nearest to pi/180: word 3FF9, significand 8EFA351294E9C8AE,
// 0.01745329251994329576913914624236578987...
inline constexpr Extended DegreesToRadiansFactor = 0x8EFA351294E9C8AEp-69L;
static_assert(DegreesToRadiansFactor == FromBits(0x3FF9, 0x8EFA351294E9C8AE));

// Metres of meridian arc per radian of latitude, as the nearest Extended.
inline constexpr Extended MeridianArcFactor = 6367558.4969L;

}  // namespace gk
