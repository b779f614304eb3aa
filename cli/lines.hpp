#pragma once
// Reading a batch: lines from a file descriptor in large blocks, in constant
// memory whatever the input's size.

#include <string>
#include <string_view>
#include <vector>

namespace gkconv {

class LineReader {
 public:
  // Lines longer than max_line bytes are reported as too long, not kept.
  explicit LineReader(int fd, std::size_t max_line = 1 << 20);

  // The next line without its LF (and without the CR of a CR LF end); false
  // at the end of the input. `too_long` tells that the line was cut off.
  // @exception std::runtime_error on a read error (strerror text)
  bool Next(std::string_view& line, bool& too_long);

 private:
  bool Fill();
  // The pending line of `length` bytes without a CR at its end; the next
  // line starts at `next`.
  std::string_view Take(std::size_t length, std::size_t next, bool too_long);

  int fd_;
  std::size_t max_line_;
  std::vector<char> buf_;
  std::size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  std::string long_line_;
};

// Splits a line into fields separated by blanks and tabs; at most max_fields
// are stored, the return value is the count of all of them.
std::size_t SplitFields(std::string_view line, std::string_view* fields, std::size_t max_fields);

}  // namespace gkconv
