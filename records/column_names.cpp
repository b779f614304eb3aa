#include "column_names.hpp"

#include <strings.h>

#include <algorithm>

#include "encoding.hpp"

namespace records {

std::string FieldName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      // UTF-8 letters as they are (the formats here take them); a byte of
      // no letter, as a header of another encoding has, is no name's.
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      const std::string_view letter = name.substr(i, length);
      if (letter.size() == length && FirstNonUtf8(letter) == std::string_view::npos) {
        out += letter;
        i += length - 1;
      } else {
        out += '_';
      }
      continue;
    }
    const bool digit = c >= '0' && c <= '9';
    if (digit && out.empty()) out += '_';  // "1st" as "_1st": no reader takes a leading digit
    out += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || digit
               ? static_cast<char>(c)
               : '_';
  }
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::vector<std::string> ColumnNames(const std::vector<std::string>& header,
                                     const std::vector<std::string_view>& results) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < header.size(); ++i) {
    std::string name = FieldName(header[i]);
    const auto is = [&](std::string_view other) { return SameName(other, name); };
    const bool taken = name.empty() || std::any_of(names.begin(), names.end(), is) ||
                       std::any_of(results.begin(), results.end(), is);
    names.push_back(taken ? "column_" + std::to_string(i + 1) : std::move(name));
  }
  return names;
}

}  // namespace records
