#pragma once
// gkconv's output: standard output written in large blocks with every error
// reported, and the error lines of standard error.

#include <string>
#include <string_view>

#include "errors.hpp"

namespace gkconv {

// A failed write to the output; what() holds the system's reason.
class WriteError : public gk::Exception {
 public:
  using Exception::Exception;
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

// An error line: "gkconv: ", where, the message with the full-stop rule, LF.
std::string ErrorLine(std::string_view where, const std::string& message);

}  // namespace gkconv
