// The Windows-1251 encoder against the system's iconv, for every code point
// and for what is not UTF-8 at all.

#include "cp1251.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

namespace gk {
namespace {

std::string Utf8(std::uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// iconv's byte for one character, or "?" when the code page lacks it.
std::string ByIconv(iconv_t cd, const std::string& in) {
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char out[8];
  char* dst = out;
  std::size_t dst_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) return "?";
  return std::string(out, static_cast<std::size_t>(dst - out));
}

std::string Encode(const std::string& utf8) {
  std::string out;
  AppendWindows1251(out, utf8);
  return out;
}

TEST(Windows1251, EveryCodePointAsIconvEncodesIt) {
  const iconv_t cd = iconv_open("WINDOWS-1251", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int held = 0;
  for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // glibc drops the tag characters U+E0000-E007F without a trace; they are
    // characters the code page lacks, so here they are "?" as any other.
    const bool tag = c >= 0xE0000 && c <= 0xE007F;
    const std::string expected = tag ? "?" : ByIconv(cd, Utf8(c));
    held += expected != "?" || c == '?';
    // After a character the code page lacks, and before an ASCII one: the
    // encoder keeps no state from one character to the next.
    ASSERT_EQ(Encode("\xC3\x97" + Utf8(c) + "A"), "?" + expected + "A") << std::hex << c;
  }
  iconv_close(cd);
  EXPECT_EQ(held, 255);  // every byte but 0x98, and NUL
}

TEST(Windows1251, EveryByteDecodesBackToItsCharacter) {
  const iconv_t cd = iconv_open("UTF-8", "WINDOWS-1251");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = ByIconv(cd, byte);
    std::string decoded;
    AppendUtf8FromWindows1251(decoded, byte);
    if (b == 0x98) {
      EXPECT_EQ(utf8, "?");
      EXPECT_EQ(decoded, "\xEF\xBF\xBD");
      continue;
    }
    EXPECT_EQ(decoded, utf8) << b;
    EXPECT_TRUE(IsUtf8(decoded));
    EXPECT_EQ(Encode(utf8), byte) << b;
  }
  iconv_close(cd);
}

TEST(Windows1251, WhatIsNotUtf8IsOneQuestionMarkForItsBytes) {
  struct Case {
    const char* in;
    const char* out;
    bool utf8;  // the input is well-formed UTF-8
  };
  const Case cases[] = {
      {"a\x80\x80z", "a?z", false},                  // stray continuation bytes
      {"a\xD0z", "a?z", false},                      // a lead byte cut short
      {"a\xE0\x80\x80z", "a?z", false},              // overlong
      {"a\xED\xA0\x80z", "a?z", false},              // a surrogate
      {"a\xF4\x90\x80\x80z", "a?z", false},          // beyond U+10FFFF
      {"a\xF0\x9F\x98\x80\xD0\x96", "a?\xC6", true},  // an emoji, then Zhe
      {"\xD0\x96\x80", "\xC6?", false},              // Zhe and a stray continuation
      {"\xFF", "?", false},
      {"\xD0", "?", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.in), c.out) << c.in;
    EXPECT_EQ(IsUtf8(c.in), c.utf8) << c.in;
  }
}

}  // namespace
}  // namespace gk
