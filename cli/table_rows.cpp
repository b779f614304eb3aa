/*
 * Turns a table input into rows for commands that convert point by point. ReadRows takes the
 * file's bytes from ReadAll, settles the encoding, decodes to UTF-8, cuts the text into lines and
 * splits each record into fields, while lines without a record stay in their places. A caller then
 * picks a field with Field, parses it with NumberOf and prefixes its messages with Where. Failures
 * are thrown as gk::Exception, except a wrong field count, which is only noted in its row.
 */
#include "table_rows.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "converter.hpp"
#include "encoding.hpp"
#include "fields.hpp"
#include "lines.hpp"

namespace gkconv {

using gk::Extended;

// The whole of a file, or of standard input for "" and "-".
std::string ReadAll(const std::string& path, std::size_t limit) {
  const bool stdin_ = path.empty() || path == "-";
  const int fd = stdin_ ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw gk::Exception("cannot open '" + path + "': " + std::strerror(errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read before any byte arrives is no failure: the read is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close, which may change errno.
      const int e = errno;
      if (!stdin_) close(fd);
      throw gk::Exception("cannot read '" + (stdin_ ? std::string("standard input") : path) +
                          "': " + std::strerror(e));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Tested after the append, so the text can pass the limit by up to one buffer before the read
    // is given up; exactly limit bytes are accepted.
    if (text.size() > limit) {
      if (!stdin_) close(fd);
      throw gk::Exception("'" + path + "' is larger than " + std::to_string(limit >> 20) + " MiB");
    }
  }
  if (!stdin_) close(fd);
  return text;
}

namespace {

// The lines of a text, without their line ends: LF, CR LF or CR alone.
std::vector<std::string_view> Lines(std::string_view text) {
  // The views point into text, which must outlive them.
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    // For "a\r\nb", end is 1 and the next line starts at 3. A line end that closes the text adds
    // no empty line after it, and an unterminated last line is still taken.
    at = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

}  // namespace

// A number as the batch reads one: plain, or in digit groups ("6 186 634,67"
// between delimiters).
Extended NumberOf(std::string_view text, const std::string& what, bool delimited) {
  Extended v;
  std::string ungrouped;
  // Digit groups are tried only when the plain reading fails, and an infinity or NaN is refused
  // even if it parses.
  if ((gk::TryParseNumber(text, gk::DecimalSeparator, v) ||
       (records::UngroupDigits(text, delimited, ungrouped) &&
        gk::TryParseNumber(ungrouped, gk::DecimalSeparator, v))) &&
      std::isfinite(v))
    return v;
  const std::string hint = records::SeparatorHint(text, true);
  throw gk::Exception(what + " '" + std::string(text) + "' is not a number" +
                      (hint.empty() ? "" : "." + hint));
}

std::vector<Row> ReadRows(const TableInput& in) {
  std::vector<Row> rows;
  if (!in.batch) {
    rows.push_back({0, in.values, true, false, {}, {}});
    return rows;
  }
  // The encoding as the batch finds it: a byte order mark, UTF-8, else
  // Windows-1251; all of it UTF-8 from here.
  const std::string raw = ReadAll(in.file, std::size_t(1) << 30);
  bool guessed = false;
  records::Encoding encoding = records::DetectEncoding(raw, true, guessed);
  // The empty branch keeps the detected big-endian order, which the option's Utf16Le would
  // otherwise replace.
  if (in.encoding == records::Encoding::Utf16Le && encoding == records::Encoding::Utf16Be)
    ;  // --encoding utf-16 with the big-endian mark
  else if (in.encoding != records::Encoding::Auto)
    encoding = in.encoding;
  std::string text;
  records::InputDecoder(encoding).Decode(raw, text);
  std::string_view body = text;
  // Left in, the mark would become part of the first line's first field.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  records::DelimitedSplitter splitter(in.delimiter ? in.delimiter : ',');
  std::vector<std::string_view> fields;
  int number = 0;
  // -t , -d ,: a record of another field count than the header's holds a
  // number with an unquoted decimal comma.
  const bool counted = in.delimiter && in.delimiter == gk::DecimalSeparator;
  std::size_t header_fields = 0;
  for (const std::string_view line : Lines(body)) {
    ++number;
    const std::size_t first = line.find_first_not_of(" \t");
    // '#' opens a comment only in blank-separated input; with a delimiter such a line is a record.
    if (number <= in.skip || first == std::string::npos ||
        (!in.delimiter && line[first] == '#')) {
      Row passed{number, {}, false, number == in.skip, std::string(line), {}};
      // A header that cannot be split leaves header_fields at 0, which turns the count check below
      // off.
      if (passed.header && counted && splitter.Split(line, fields).empty())
        header_fields = fields.size();
      if (records::FirstNonUtf8(line) != std::string_view::npos) {
        passed.text.clear();  // a byte of no letter: the line as Windows-1251 would be
        records::AppendAsUtf8(passed.text, line);
      }
      rows.push_back(std::move(passed));
      continue;
    }
    if (const std::size_t bad = records::FirstNonUtf8(line); bad != std::string_view::npos)
      throw gk::Exception("line " + std::to_string(number) + ": byte " + std::to_string(bad + 1) +
                          " is no " + records::EncodingName(encoding) +
                          " text");
    if (in.delimiter) {
      if (std::string e = splitter.Split(line, fields); !e.empty())
        throw gk::Exception("line " + std::to_string(number) + ": " + e);
    } else {
      records::SplitBlanks(line, fields);
    }
    // Copied into strings, since the views are refilled for the next line and the decoded text
    // ends with this call.
    rows.push_back({number, std::vector<std::string>(fields.begin(), fields.end()), true, false,
                    {}, {}});
    // Under the header "X,Y", the record "6186634,67,7412345" gives 3 fields against 2. The row
    // keeps its fields and carries the error, so a caller can fail it alone and go on.
    if (counted && header_fields && fields.size() != header_fields)
      rows.back().error = records::UnquotedDecimalComma(fields.size(), header_fields);
  }
  return rows;
}

std::string Where(const Row& row) {
  return row.line ? "line " + std::to_string(row.line) + ": " : std::string();
}

const std::string& Field(const Row& row, int column, const char* name) {
  // Columns count from 1. Testing for less than 1 first keeps a negative column from becoming a
  // huge unsigned one in the cast.
  if (column < 1 || static_cast<std::size_t>(column) > row.fields.size())
    throw gk::Exception("the record has " + std::to_string(row.fields.size()) +
                        " fields, and " + name + " is column " + std::to_string(column));
  return row.fields[column - 1];
}

}  // namespace gkconv
