/*
 * Converts between UTF-8 and Windows-1251 in both directions, with one table, kHigh, as the source
 * for both. Towards the code page, AppendWindows1251 copies ASCII runs whole and passes every
 * other sequence through DecodeUtf8 and then ByteOf, which searches the inverse table kBytes or
 * kHigh itself. The way back indexes kHigh by byte and encodes with PutUtf8. IsUtf8 shares the
 * decoder, so both accept exactly the same sequences. The tables are constant and no state is kept
 * between calls.
 */
#include "cp1251.hpp"

#include <array>
#include <cstdint>

namespace gk {

namespace {

// The characters of bytes 0x80-0xFF; 0x98 has none.
constexpr std::uint16_t kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  //
};

// The byte of each character below U+0800 that the code page holds, 0 for
// the others; the few above (punctuation and signs) are looked up in kHigh.
constexpr std::array<std::uint8_t, 0x800> kBytes = [] {
  // Inverts kHigh at compile time: index 0x40 holds 0x0410, so bytes[0x0410] becomes 0xC0. Stored
  // bytes are 0x80 or more, which leaves 0 free to mean "none".
  std::array<std::uint8_t, 0x800> bytes{};
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] != 0 && kHigh[i] < 0x800) bytes[kHigh[i]] = static_cast<std::uint8_t>(0x80 + i);
  return bytes;
}();

// Gives -1 for a character without a byte, and also for ASCII, which kBytes leaves at 0; callers
// must handle ASCII first. The scan sees only c >= 0x800, so the empty entry of 0x98 cannot match.
int ByteOf(std::uint32_t c) {
  if (c < 0x800) return kBytes[c] ? kBytes[c] : -1;
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// Reads p[0] at once, so left must be at least 1. A NUL byte also returns 0, but with length 1:
// test length, not the result.
std::uint32_t DecodeUtf8(const unsigned char* p, std::size_t left, std::size_t& length) {
  length = 0;
  const unsigned char b = p[0];
  if (b < 0x80) {
    length = 1;
    return b;
  }
  std::size_t n;
  std::uint32_t c;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  // 0x80-0xC1 fall through to failure: they are continuation bytes or leads of overlong two-byte
  // forms.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, c = b & 0x0F;
    if (b == 0xE0) low = 0xA0;   // no overlong forms
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, c = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // The length test must come first, as it keeps p[1] and the loop below within the input.
  if (left < n || p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (!IsContinuation(p[i])) return 0;
    // Each byte adds six bits: D0 90 starts as 0x10 and becomes 0x410.
    c = (c << 6) | (p[i] & 0x3F);
  }
  length = n;
  return c;
}

std::size_t AppendWindows1251(std::string& out, std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  // No character yields more bytes than it took, so one reservation is enough. It may move the
  // buffer, so utf8 must not view out itself.
  out.reserve(out.size() + size);
  std::size_t i = 0, lacking = 0;
  while (i < size) {
    std::size_t j = i;
    while (j < size && p[j] < 0x80) ++j;
    out.append(utf8.data() + i, j - i);
    if (j == size) break;
    std::size_t length;
    const std::uint32_t c = DecodeUtf8(p + j, size - j, length);
    const int byte = length ? ByteOf(c) : -1;
    if (byte >= 0) {
      out += static_cast<char>(byte);
      i = j + length;
    } else {
      out += '?';
      ++lacking;
      // Moves on by at least one byte, so the loop ends. For E2 82 41 the decoder fails, 82 is
      // skipped and 41 is kept, giving "?A".
      i = j + 1;
      while (i < size && IsContinuation(p[i])) ++i;
    }
  }
  return lacking;
}

bool IsUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0, size = text.size(); i < size;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    DecodeUtf8(p + i, size - i, length);
    if (!length) return false;
    i += length;
  }
  return true;
}

// Picks the form by size alone and does not check c. 0x2116 gives E2 84 96.
char* PutUtf8(char* out, std::uint32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

void AppendUtf8(std::string& out, std::uint32_t c) {
  char bytes[4];
  out.append(bytes, PutUtf8(bytes, c));
}

void AppendUtf8FromWindows1251(std::string& out, std::string_view bytes) {
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out += ch;
    else
      AppendUtf8(out, kHigh[b - 0x80] ? kHigh[b - 0x80] : 0xFFFD);
  }
}

}  // namespace gk
