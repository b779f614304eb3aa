#pragma once
// The tables that rezone and fit read: a file's records as fields, read as
// the batch reads them (its encodings, -t with spreadsheet quoting, --skip,
// digit groups), with the lines that hold none kept in their places.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "local.hpp"
#include "numtext.hpp"

namespace gkconv {

// The whole of a file, or of standard input for "" and "-".
std::string ReadAll(const std::string& path, std::size_t limit);

// A number as the batch reads one: plain, or in digit groups ("6 186 634,67"
// between delimiters).
gk::Extended NumberOf(std::string_view text, const std::string& what, bool delimited);

// The lines of a table input: each record's fields, with its number; the
// lines that hold none (header rows, empty lines, comments) as they are,
// for a table that keeps every row in its place.
struct Row {
  int line;
  std::vector<std::string> fields;  // UTF-8
  bool record = true;
  bool header = false;  // the last header row
  std::string text;     // a line that is no record
  std::string error;    // why the record cannot be read as it stands
};

// Every line of the input, or the one point of the arguments.
// @exception gk::Exception the file unreadable, or a line that is no text of its encoding
std::vector<Row> ReadRows(const TableInput& in);

// "line N: ", or "" for a point from the arguments.
std::string Where(const Row& row);

// The field of a column.
// @exception gk::Exception the record has no such column
const std::string& Field(const Row& row, int column, const char* name);

}  // namespace gkconv
