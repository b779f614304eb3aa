/*
 * Turns input bytes into UTF-8 and finished lines back into the output encoding. DetectEncoding
 * and LooksLikeUtf16 judge an input by its first bytes; an InputDecoder built for one encoding
 * then takes the pieces in order, keeping half-read UTF-16 characters between calls, and Finish
 * must follow the last piece to report what was left incomplete. LineEncoder works the other way,
 * adding line ends and counting characters it could not express.
 */
#include "encoding.hpp"

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "cp1251.hpp"

namespace records {

// Text ending in LF yields a last empty line, and empty text yields one line, since the part after
// the last LF is always appended.
void LineEncoder::AppendLines(std::string& out, std::string_view utf8) const {
  for (;;) {
    const std::size_t lf = utf8.find('\n');
    Append(out, utf8.substr(0, lf));
    if (lf == std::string_view::npos) return;
    utf8.remove_prefix(lf + 1);
  }
}

void LineEncoder::Append(std::string& out, std::string_view utf8) const {
  if (!cp1251_) {
    out += utf8;
    out += '\n';
    return;
  }
  lacking_ += gk::AppendWindows1251(out, utf8);
  out += "\r\n";
}

// The choice is made for the whole text: a single malformed sequence makes all of it read as
// Windows-1251.
void AppendAsUtf8(std::string& out, std::string_view text) {
  if (gk::IsUtf8(text))
    out += text;
  else
    gk::AppendUtf8FromWindows1251(out, text);
}

bool IsAscii(std::string_view text) {
  std::size_t i = 0;
  const char* p = text.data();
  // The mask gathers the top bit of each of the sixteen bytes, so it is nonzero as soon as one is
  // not ASCII.
  for (; i + 16 <= text.size(); i += 16)
    if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)))) return false;
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

std::size_t FirstNonUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    gk::DecodeUtf8(p + i, text.size() - i, length);
    if (!length) return i;
    i += length;
  }
  return std::string_view::npos;
}

Encoding DetectEncoding(std::string_view first, bool at_end, bool& guessed) {
  guessed = false;
  if (first.starts_with("\xEF\xBB\xBF")) return Encoding::Utf8;
  // These marks are tested before the UTF-8 check because FF and FE never occur in UTF-8 and would
  // end in the Windows-1251 guess.
  if (first.starts_with("\xFF\xFE")) return Encoding::Utf16Le;
  if (first.starts_with("\xFE\xFF")) return Encoding::Utf16Be;
  const std::size_t bad = FirstNonUtf8(first);
  // A sequence cut by the end of what was read is no fault: at most three
  // bytes, the first of them a lead byte.
  if (bad == std::string_view::npos || (!at_end && first.size() - bad <= 3 &&
                                        static_cast<unsigned char>(first[bad]) >= 0xC2))
    return Encoding::Utf8;
  guessed = true;
  return Encoding::Cp1251;
}

const char* EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::Auto: return "auto";
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Cp1251: return "Windows-1251";
    case Encoding::Utf16Le: return "UTF-16LE";
    case Encoding::Utf16Be: return "UTF-16BE";
  }
  return "";
}


void InputDecoder::Decode(std::string_view bytes, std::string& out) {
  const std::size_t old = out.size();
  // Grows to the upper bound first, so the pointer stays valid while decoding, then cuts back to
  // what was written.
  out.resize(old + MostFor(bytes.size()));
  out.resize(static_cast<std::size_t>(Decode(bytes, out.data() + old) - out.data()));
}

char* InputDecoder::Decode(std::string_view bytes, char* o) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (encoding_ == Encoding::Auto || encoding_ == Encoding::Utf8) {
    std::memcpy(o, p, bytes.size());
    return o + bytes.size();
  }
  if (encoding_ == Encoding::Cp1251) {
    // Runs of ASCII sixteen bytes at a time; each other byte from a table.
    static const auto kUtf8 = [] {
      std::array<std::array<char, 4>, 128> table{};  // length, then the bytes
      for (int b = 0x80; b < 0x100; ++b) {
        std::string u;
        gk::AppendUtf8FromWindows1251(u, std::string(1, static_cast<char>(b)));
        // For example, byte 0xC0 is U+0410, stored as 2, D0, 90, 0.
        table[b - 0x80][0] = static_cast<char>(u.size());
        for (std::size_t k = 0; k < u.size() && k < 3; ++k) table[b - 0x80][k + 1] = u[k];
      }
      return table;
    }();
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
      if (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (!_mm_movemask_epi8(v)) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
          o += 16;
          i += 16;
          continue;
        }
      }
      const unsigned char b = p[i++];
      if (b < 0x80) {
        *o++ = static_cast<char>(b);
      } else {
        const std::array<char, 4>& u = kUtf8[b - 0x80];
        // Copies three bytes whatever the length; the next write covers the surplus, and MostFor
        // leaves three bytes of room per input byte.
        std::memcpy(o, u.data() + 1, 3);
        o += u[0];
      }
    }
    return o;
  }
  // A byte left over from the last piece goes first.
  std::string joined;
  // The view now points into joined, which therefore has to outlive the loop below.
  if (!carry_.empty()) {
    joined = carry_;
    joined.append(bytes);
    bytes = joined;
    carry_.clear();
  }
  const bool le = encoding_ == Encoding::Utf16Le;
  p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size() & ~std::size_t{1};
  std::size_t i = 0;
  // Checked once, at the first whole unit, even if it arrives split over two pieces; a later
  // U+FEFF stays as text.
  if (!started_ && n >= 2) {
    started_ = true;
    const unsigned unit = le ? p[0] | p[1] << 8 : p[0] << 8 | p[1];
    if (unit == 0xFEFF) i = 2;  // the byte order mark
  }
  const __m128i ascii_bits = _mm_set1_epi16(static_cast<short>(0xFF80));
  while (i < n) {
    // Eight units of ASCII at a time: the common case.
    if (!high_ && i + 16 <= n) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      if (!le) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, ascii_bits),
                                            _mm_setzero_si128())) == 0xFFFF) {
        // Each unit is below 0x80 here, so packing to bytes loses nothing, and the low eight bytes
        // are the result.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
        o += 8;
        i += 16;
        continue;
      }
    }
    const unsigned unit = le ? p[i] | p[i + 1] << 8 : p[i] << 8 | p[i + 1];
    i += 2;
    if (high_) {
      const unsigned high = high_;
      high_ = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        o = gk::PutUtf8(o, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      *o++ = kNotUtf16;
    }
    // Also reached by the unit after an unpaired high surrogate, which is decoded in its own
    // right: D800 0041 gives FF 41.
    if (unit >= 0xD800 && unit <= 0xDBFF)
      high_ = unit;
    else if (unit >= 0xDC00 && unit <= 0xDFFF)
      *o++ = kNotUtf16;
    else
      o = gk::PutUtf8(o, unit);
  }
  if (n < bytes.size()) carry_.assign(1, bytes.back());
  return o;
}

void InputDecoder::Finish(std::string& out) {
  // A waiting surrogate and an odd byte together leave one marker.
  if (high_ || !carry_.empty()) out += kNotUtf16;
  high_ = 0;
  carry_.clear();
}

bool LooksLikeUtf16(std::string_view first) {
  const std::size_t pairs = std::min<std::size_t>(first.size() / 2, 256);
  if (pairs < 4) return false;
  std::size_t zero_high = 0;
  for (std::size_t k = 0; k < pairs; ++k)
    zero_high += first[2 * k] != '\0' && first[2 * k + 1] == '\0';
  // Nine tenths suffice, so a few non-Latin characters do not spoil the match: of 256 pairs, 231
  // pass and 230 do not.
  return zero_high * 10 >= pairs * 9;
}

}  // namespace records
