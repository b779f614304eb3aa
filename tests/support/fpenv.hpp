#pragma once
// Shared test support: Bits that print themselves, and a fixture that puts
// the numeric environment and the decimal separator in force and checks that
// every test leaves the environment as after start-up.

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include "extended.hpp"
#include "fpu.hpp"
#include "numtext.hpp"

namespace gk {

// GoogleTest prints a long double as "206265", hiding a one-ulp fault.
inline void PrintTo(const Bits& b, std::ostream* os) {
  char text[96];
  std::snprintf(text, sizeof text, "{0x%04X, 0x%016llX} %.21Lg", b.word,
                static_cast<unsigned long long>(b.significand), FromBits(b.word, b.significand));
  *os << text;
}

class NumericTest : public testing::Test {
 protected:
  void SetUp() override {
    InitNumericEnvironment();
    SetDecimalSeparator(',');
  }
  void TearDown() override {
    EXPECT_EQ(X87ControlWord(), kControlWord) << "control word changed";
    EXPECT_EQ(X87StatusWord() & kFaultFlags, 0) << "a fault flag is left pending";
    SetDecimalSeparator('.');
  }
};

}  // namespace gk

// EXPECT_THROW with the exact message.
#define EXPECT_THROW_MSG(statement, type, message)                   \
  do {                                                               \
    try {                                                            \
      statement;                                                     \
      ADD_FAILURE() << "no exception, expected " #type;              \
    } catch (const type& e) {                                        \
      EXPECT_STREQ(e.what(), message);                               \
    } catch (const std::exception& e) {                              \
      ADD_FAILURE() << "wrong exception: " << e.what();              \
    }                                                                \
  } while (0)
