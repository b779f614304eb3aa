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

// A file written under a name of its own beside its path, which takes the
// path's name on Commit (replacing what was there); without Commit it is
// removed. @exception gk::Exception it cannot be created; WriteError it
// cannot be renamed
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  int fd() const { return fd_; }
  void Commit();

 private:
  std::string path_, temp_;
  int fd_ = -1;
};

// Writes all of bytes to fd. @exception WriteError
void WriteAll(int fd, std::string_view bytes);

// An error line: "gkconv: ", where, the message with the full-stop rule, LF.
std::string ErrorLine(std::string_view where, const std::string& message);

}  // namespace gkconv
