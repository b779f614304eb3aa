/*
 * Gathers output text in memory and writes it to a descriptor in full, throwing WriteError when
 * the system refuses; error lines are only composed here, for the caller to write.
 */
#include "output.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errors.hpp"

namespace gkconv {

namespace {
constexpr std::size_t kBlock = 1 << 20;
}

void WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a non-blocking pipe or socket, full
        pollfd ready{fd, POLLOUT, 0};
        // Waits without a timeout rather than spinning on write. If poll itself fails, other than
        // by EINTR, the throw below reports poll's errno.
        if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      throw WriteError(std::strerror(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::string ErrorLine(std::string_view where, const std::string& message) {
  std::string text = "gkconv: ";
  text += where;
  // A control byte of an echoed text shows as \xHH: it never cuts the line.
  static const char kHex[] = "0123456789ABCDEF";
  for (const char c : gk::WithFullStop(message)) {
    // Unsigned, so bytes from 0x80 up, as in UTF-8 text, never count as below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F)
      text.append("\\x").append(1, kHex[u >> 4]).append(1, kHex[u & 15]);
    else
      text += c;
  }
  text += '\n';
  return text;
}

Output::Output(int fd) : fd_(fd) { buf_.reserve(kBlock + 4096); }

void Output::Flush() {
  std::string pending;
  // Emptied before the write: after a WriteError, a later Flush does not repeat these bytes.
  pending.swap(buf_);
  buf_.reserve(kBlock + 4096);
  WriteAll(fd_, pending);
}

}  // namespace gkconv
