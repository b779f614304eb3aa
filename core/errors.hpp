#pragma once
// The failures of the conversion core. Each carries its English message; the
// one place that shows a failure (the error box, gkconv's error line) applies
// the closing full stop rule of WithFullStop().

#include <exception>
#include <string>
#include <utility>

namespace gk {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  // The whole message; what() ends at a NUL byte of an echoed text.
  const std::string& message() const { return message_; }

 private:
  std::string message_;  // one copy: an echoed text may be a megabyte long
};

// A text that is not a number: "'<text>' is not a valid floating point value".
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A floating-point fault that stopped a computation.
class EMathError : public Exception {
 public:
  using Exception::Exception;
};

class EInvalidOp : public EMathError {
 public:
  EInvalidOp() : EMathError("Invalid floating point operation") {}
};

class EZeroDivide : public EMathError {
 public:
  EZeroDivide() : EMathError("Floating point division by zero") {}
};

class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError("Floating point overflow") {}
};

// The message as it is shown to the user: a full stop is appended when the
// last byte is above '.' (0x2E) as an unsigned byte, so a message ending in a
// letter, a digit, '?' or ':' gets one and one ending in '.', '!', ')' or a
// blank does not.
inline std::string WithFullStop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > 0x2E) message += '.';
  return message;
}

}  // namespace gk
