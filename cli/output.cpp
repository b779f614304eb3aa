#include "output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gkconv {

namespace {
constexpr std::size_t kBlock = 1 << 20;
}

LineEncoder::LineEncoder(bool cp1251) : cp1251_(cp1251) {
  if (cp1251_) {
    cd_ = iconv_open("WINDOWS-1251", "UTF-8");
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("this system cannot encode Windows-1251");
  }
}

LineEncoder::~LineEncoder() {
  if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
}

void LineEncoder::Append(std::string& out, std::string_view in) const {
  if (!cp1251_) {
    out += in;
    out += '\n';
    return;
  }
  // ASCII is the same in both encodings; only the header lines need iconv.
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t j = i;
    while (j < in.size() && static_cast<unsigned char>(in[j]) < 0x80) ++j;
    out.append(in.data() + i, j - i);
    if (j == in.size()) break;
    char* src = const_cast<char*>(in.data() + j);
    std::size_t src_left = in.size() - j;
    char buf[256];
    char* dst = buf;
    std::size_t dst_left = sizeof buf;
    const std::size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // Not in Windows-1251, or not UTF-8 at all: one "?" for the sequence.
      out += '?';
      std::size_t skip = 1;
      while (skip < src_left && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80) ++skip;
      src += skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    i = static_cast<std::size_t>(src - in.data());
  }
  out += "\r\n";
}

void WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw WriteError(std::strerror(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

Output::Output(int fd) : fd_(fd) { buf_.reserve(kBlock + 4096); }

void Output::Flush() {
  std::string pending;
  pending.swap(buf_);
  buf_.reserve(kBlock + 4096);
  WriteAll(fd_, pending);
}

}  // namespace gkconv
