#pragma once
// A batch line into its fields: separated by runs of blanks and tabs, or by
// one delimiter character with the quoting of RFC 4180.

#include <csv.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// Splits a line into the fields between its runs of blanks and tabs.
void SplitBlanks(std::string_view line, std::vector<std::string_view>& fields);

// Whether text holds a or b (one pass for two characters).
bool HoldsEither(std::string_view text, char a, char b);

// Splits lines at one delimiter: empty fields are fields, blanks and tabs
// around a value are trimmed, a field in double quotes may hold the
// delimiter, and "" inside quotes is one quote. One per thread.
class DelimitedSplitter {
 public:
  explicit DelimitedSplitter(char delimiter);
  ~DelimitedSplitter();
  DelimitedSplitter(const DelimitedSplitter&) = delete;
  DelimitedSplitter& operator=(const DelimitedSplitter&) = delete;

  // The fields of line, valid until the next call. Returns an empty string,
  // or what is wrong with the quoting (a quote left open at the line end).
  std::string Split(std::string_view line, std::vector<std::string_view>& fields);
  // The same by libcsv alone, which Split leaves lines without quotes.
  std::string SplitQuoted(std::string_view line, std::vector<std::string_view>& fields);

 private:
  static void OnField(void* text, std::size_t size, void* self);
  void Start();
  char delimiter_;
  csv_parser parser_;
  std::string text_;  // the fields' texts, one after another
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
};

// A number written with digit groups, as cadastral documents print them:
// "6 187 079,88", "9 382 045,91" with U+00A0. An optional sign, one to three
// digits, then groups of exactly three digits, each after one separator
// (U+00A0, U+202F, U+2009, or a blank when blanks_group), then nothing or
// the decimal separator and digits; blanks around. Into out without the
// separators; false when the text is not a number so written.
bool UngroupDigits(std::string_view text, bool blanks_group, std::string& out);

// What a record of another field count than its header's is, where the
// delimiter is the decimal separator too: a number split at its comma.
std::string UnquotedDecimalComma(std::size_t fields, std::size_t header);

// Appends a field for a delimited line: as it is, or in double quotes (with
// its quotes doubled) when it holds the delimiter, a quote, a line break or
// blanks at either end. delimiter 0: a blank-separated line, never quoted.
void AppendField(std::string& out, std::string_view field, char delimiter);

}  // namespace records
