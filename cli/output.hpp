#pragma once
// gkconv's standard output: large blocks, written with write(2), every error
// reported; lines in UTF-8 with LF, or in Windows-1251 with CR LF.

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace gkconv {

// A failed write to the output; what() holds the system's reason.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Output {
 public:
  Output(int fd, bool cp1251);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Appends one line (UTF-8, no line end) and its line end. A character that
  // Windows-1251 cannot hold is written as "?".
  void Line(std::string_view utf8);
  // Writes out what is buffered. @exception WriteError
  void Flush();

 private:
  void Encode(std::string_view utf8);

  int fd_;
  bool cp1251_;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
  std::string buf_;
};

}  // namespace gkconv
