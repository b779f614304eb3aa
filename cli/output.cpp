#include "output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gkconv {

namespace {
constexpr std::size_t kBlock = 1 << 20;
}

Output::Output(int fd, bool cp1251) : fd_(fd), cp1251_(cp1251) {
  buf_.reserve(kBlock + 4096);
  if (cp1251_) {
    cd_ = iconv_open("WINDOWS-1251", "UTF-8");
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("this system cannot encode Windows-1251");
  }
}

Output::~Output() {
  if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
}

void Output::Encode(std::string_view in) {
  // ASCII is the same in both encodings; only the header lines need iconv.
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t j = i;
    while (j < in.size() && static_cast<unsigned char>(in[j]) < 0x80) ++j;
    buf_.append(in.data() + i, j - i);
    if (j == in.size()) break;
    char* src = const_cast<char*>(in.data() + j);
    std::size_t src_left = in.size() - j;
    char out[256];
    char* dst = out;
    std::size_t dst_left = sizeof out;
    std::size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
    buf_.append(out, dst - out);
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // Not in Windows-1251, or not UTF-8 at all: one "?" for the sequence.
      buf_ += '?';
      std::size_t skip = 1;
      while (skip < src_left && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80) ++skip;
      src += skip;
    }
    i = static_cast<std::size_t>(src - in.data());
  }
}

void Output::Line(std::string_view utf8) {
  if (cp1251_) {
    Encode(utf8);
    buf_ += "\r\n";
  } else {
    buf_ += utf8;
    buf_ += '\n';
  }
  if (buf_.size() >= kBlock) Flush();
}

void Output::Flush() {
  const char* p = buf_.data();
  std::size_t left = buf_.size();
  while (left > 0) {
    const ssize_t n = write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      buf_.clear();
      throw WriteError(std::strerror(err));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  buf_.clear();
}

}  // namespace gkconv
