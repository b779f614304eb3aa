#pragma once
// The bytes of the output: UTF-8 with LF line ends, or Windows-1251 with
// CR LF, byte for byte what a saved result log holds; and the texts of
// records (which may be either) as UTF-8 for the documents.

#include <string>
#include <string_view>

namespace records {

// Writes lines as UTF-8 with LF, or as Windows-1251 with CR LF. A table's
// lines are written with their bytes unchanged (CR LF with cp1251), so that
// names in any encoding stay.
class LineEncoder {
 public:
  explicit LineEncoder(bool cp1251, bool transcode = true) : cp1251_(cp1251), transcode_(transcode) {}
  // Appends the line (UTF-8, no line end) and its line end to out.
  void Append(std::string& out, std::string_view utf8) const;
  // The same for text of several lines, LF between them.
  void AppendLines(std::string& out, std::string_view utf8) const;
  // Whether the lines go out as they are, each with LF after it.
  bool Plain() const { return !cp1251_; }

 private:
  bool cp1251_, transcode_;
};

// Text of a record, read as UTF-8 when it is UTF-8 and as Windows-1251 when
// it is not, appended as UTF-8.
void AppendAsUtf8(std::string& out, std::string_view text);

}  // namespace records
