// Fuzz target: the reading of delimited lines and of one-field angles.
// Input: byte 0 picks the delimiter (; , | tab); the rest is lines.
// Properties: nothing crashes; a line without quotes splits the same in
// place as by libcsv; the blank splitter finds the fields that a plain
// loop finds; an angle that reads has a number text in each part.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "angles.hpp"
#include "fields.hpp"

namespace {

// The fields between runs of blanks and tabs, a byte at a time.
std::vector<std::string_view> BlankFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) return fields;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    fields.push_back(line.substr(start, i - start));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char kDelimiters[] = {';', ',', '|', '\t'};
  records::DelimitedSplitter splitter(kDelimiters[data[0] % 4]);
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string_view> fast, quoted;
  records::AngleParts parts;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    const std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    const std::string error = splitter.Split(line, fast);
    if (line.find('"') == std::string_view::npos) {
      std::vector<std::string_view> copy(fast.begin(), fast.end());
      const std::string quoted_error = splitter.SplitQuoted(line, quoted);
      if (error != quoted_error) abort();
      // libcsv gives a line of blanks no fields, and so does the fast path.
      if (copy.size() != quoted.size()) abort();
      for (std::size_t i = 0; i < copy.size(); ++i)
        if (copy[i] != quoted[i]) abort();
    }
    records::SplitBlanks(line, fast);
    if (fast != BlankFields(line)) abort();
    for (const bool latitude : {true, false}) {
      if (!records::ReadAngle(line, latitude, parts).empty()) continue;
      if (parts.degrees.empty() || parts.minutes.empty() || parts.seconds.empty()) abort();
    }
  }
  return 0;
}
