#include "encoding.hpp"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "cp1251.hpp"

namespace records {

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

void AppendAsUtf8(std::string& out, std::string_view text) {
  if (gk::IsUtf8(text))
    out += text;
  else
    gk::AppendUtf8FromWindows1251(out, text);
}

bool IsAscii(std::string_view text) {
  std::size_t i = 0;
  const char* p = text.data();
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
  switch (encoding_) {
    case Encoding::Auto:
    case Encoding::Utf8:
      out += bytes;
      return;
    case Encoding::Cp1251:
      gk::AppendUtf8FromWindows1251(out, bytes);
      return;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
      break;
  }
  const bool le = encoding_ == Encoding::Utf16Le;
  std::size_t i = 0;
  auto byte = [&](std::size_t k) -> unsigned {
    return static_cast<unsigned char>(k < carry_.size() ? carry_[k] : bytes[k - carry_.size()]);
  };
  const std::size_t total = carry_.size() + bytes.size();
  for (; i + 2 <= total; i += 2) {
    const unsigned unit = le ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
    if (!started_) {
      started_ = true;
      if (unit == 0xFEFF) continue;  // the byte order mark
    }
    if (high_) {
      const unsigned high = high_;
      high_ = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        gk::AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      gk::AppendUtf8(out, 0xFFFD);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      gk::AppendUtf8(out, 0xFFFD);
    } else if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else {
      gk::AppendUtf8(out, unit);
    }
  }
  std::string rest;
  for (std::size_t k = i; k < total; ++k) rest += static_cast<char>(byte(k));
  carry_ = std::move(rest);
}

void InputDecoder::Finish(std::string& out) {
  if (high_ || !carry_.empty()) gk::AppendUtf8(out, 0xFFFD);
  high_ = 0;
  carry_.clear();
}

}  // namespace records
