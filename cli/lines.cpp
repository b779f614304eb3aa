/*
 * Cuts the bytes of a file descriptor into lines through one reused buffer, and splits a line into
 * fields. Next searches between begin_ and end_ and asks Fill for more when it finds no LF; Take
 * then moves begin_ past the line. The lines returned are views into the buffer, so they hold only
 * until the following call of Next.
 */
#include "lines.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace gkconv {

namespace {
constexpr std::size_t kBlock = 1 << 20;
}

LineReader::LineReader(int fd, std::size_t max_line) : fd_(fd), max_line_(max_line), buf_(kBlock) {}

bool LineReader::Fill() {
  if (eof_) return false;
  // Keep the unfinished line at the front of the buffer.
  if (begin_ > 0) {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // The buffer is full here only when one unfinished line fills it. Growing it also keeps read
  // from being asked for 0 bytes, whose result would pass for the end of input.
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
  for (;;) {
    const ssize_t n = read(fd_, buf_.data() + end_, buf_.size() - end_);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::strerror(errno));
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(n);
    return true;
  }
}

std::string_view LineReader::Take(std::size_t length, std::size_t next, bool too_long) {
  const char* start = buf_.data() + begin_;
  begin_ = next;
  if (too_long) return {};
  if (length > 0 && start[length - 1] == '\r') --length;
  return {start, length};
}

bool LineReader::Next(std::string_view& line, bool& too_long) {
  too_long = false;
  std::size_t scanned = begin_;
  for (;;) {
    const char* lf =
        static_cast<const char*>(std::memchr(buf_.data() + scanned, '\n', end_ - scanned));
    if (lf) {
      const std::size_t at = static_cast<std::size_t>(lf - buf_.data());
      line = Take(at - begin_, at + 1, too_long);
      return true;
    }
    if (end_ - begin_ > max_line_) {
      // Too long to keep: drop what we have and read on to its end.
      too_long = true;
      begin_ = end_ = 0;
    }
    // Fill moves the kept bytes to the front, so their count becomes the index where the search
    // resumes.
    scanned = end_ - begin_;
    if (!Fill()) {
      if (begin_ == end_ && !too_long) return false;
      // The last line has no LF.
      line = Take(end_ - begin_, end_, too_long);
      return true;
    }
    scanned += begin_;  // begin_ is 0 after Fill
  }
}

std::size_t SplitFields(std::string_view line, std::string_view* fields, std::size_t max_fields) {
  std::size_t count = 0, i = 0;
  const std::size_t n = line.size();
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == n) return count;
    const std::size_t start = i;
    while (i < n && line[i] != ' ' && line[i] != '\t') ++i;
    if (count < max_fields) fields[count] = line.substr(start, i - start);
    ++count;
  }
}

}  // namespace gkconv
