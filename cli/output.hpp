#pragma once
// gkconv's output: lines encoded as UTF-8 with LF or as Windows-1251 with
// CR LF, and standard output written in large blocks with every error
// reported.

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

// Encodes result lines; one per thread.
class LineEncoder {
 public:
  explicit LineEncoder(bool cp1251);
  ~LineEncoder();
  LineEncoder(const LineEncoder&) = delete;
  LineEncoder& operator=(const LineEncoder&) = delete;

  // Appends the line (UTF-8, no line end) and its line end to out. In
  // Windows-1251 a character the code page cannot hold is written as "?".
  void Append(std::string& out, std::string_view utf8) const;

 private:
  bool cp1251_;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

class Output {
 public:
  explicit Output(int fd);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The buffer to append to; written out by Flush.
  std::string& Buffer() { return buf_; }
  // @exception WriteError
  void Flush();

 private:
  int fd_;
  std::string buf_;
};

// Writes all of bytes to fd. @exception WriteError
void WriteAll(int fd, std::string_view bytes);

}  // namespace gkconv
