#pragma once
// The bytes of the input and of the output. Inside, every text is UTF-8:
// the input is decoded once, from its encoding (given, or found from its
// first bytes), and the output written as UTF-8 with LF line ends, or as
// Windows-1251 with CR LF, byte for byte what a saved result log holds.

#include <cstddef>
#include <string>
#include <string_view>

namespace records {

enum class Encoding { Auto, Utf8, Cp1251, Utf16Le, Utf16Be };

// Writes lines as UTF-8 with LF, or as Windows-1251 with CR LF, counting
// the characters that Windows-1251 lacks (each written as "?").
class LineEncoder {
 public:
  explicit LineEncoder(bool cp1251) : cp1251_(cp1251) {}
  // Appends the line (UTF-8, no line end) and its line end to out.
  void Append(std::string& out, std::string_view utf8) const;
  // The same for text of several lines, LF between them.
  void AppendLines(std::string& out, std::string_view utf8) const;
  // Whether the lines go out as they are, each with LF after it.
  bool Plain() const { return !cp1251_; }
  // The characters written as "?" so far.
  std::size_t Lacking() const { return lacking_; }

 private:
  bool cp1251_;
  mutable std::size_t lacking_ = 0;
};

// Text of a record, read as UTF-8 when it is UTF-8 and as Windows-1251 when
// it is not, appended as UTF-8.
void AppendAsUtf8(std::string& out, std::string_view text);

// The encoding of an input from its first bytes (a byte order mark, or
// whether they are UTF-8; at_end: they are the whole input, else a last
// sequence cut short is no fault). Sets guessed when no mark said it.
Encoding DetectEncoding(std::string_view first, bool at_end, bool& guessed);

// Whether the first bytes of an input are UTF-16 little-endian without a
// byte order mark: text whose every second byte is zero.
bool LooksLikeUtf16(std::string_view first);

// What the output of an encoding calls it: "UTF-8", "Windows-1251", ...
const char* EncodingName(Encoding encoding);

// What a UTF-16 unit that is no character (a lone surrogate, an odd last
// byte) becomes in the decoded text: a byte that UTF-8 never has, so that
// the line that holds it fails as a line of bad UTF-8 does.
constexpr char kNotUtf16 = '\xFF';

// Decodes an input piece by piece into UTF-8: a piece may end inside a
// character, which the next one completes. The byte order mark of UTF-16
// is dropped; a UTF-16 unit that is no character becomes kNotUtf16.
class InputDecoder {
 public:
  explicit InputDecoder(Encoding encoding) : encoding_(encoding) {}
  // The most bytes of UTF-8 that Decode writes for n bytes: three a byte
  // of Windows-1251 (most take two), three a unit of UTF-16 (or four a pair).
  std::size_t MostFor(std::size_t n) const {
    return (encoding_ == Encoding::Utf16Le || encoding_ == Encoding::Utf16Be ? n / 2 * 3 : 3 * n) +
           8;
  }
  // Writes the UTF-8 of bytes at out, which has room for MostFor(size);
  // returns the end (the bytes of a cut character wait for the next piece).
  char* Decode(std::string_view bytes, char* out);
  // The same, appended to a string.
  void Decode(std::string_view bytes, std::string& out);
  // The end of the input: a character cut short becomes U+FFFD.
  void Finish(std::string& out);

 private:
  Encoding encoding_;
  std::string carry_;  // bytes of a character not yet complete
  bool started_ = false;
  unsigned high_ = 0;  // a high surrogate waiting for its low one
};

// The byte offset of the first byte of text that is not part of
// well-formed UTF-8, or npos.
std::size_t FirstNonUtf8(std::string_view text);

// Whether every byte is ASCII.
bool IsAscii(std::string_view text);

}  // namespace records
