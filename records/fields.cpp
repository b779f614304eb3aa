#include "fields.hpp"

namespace records {

std::size_t SplitFields(std::string_view line, std::string_view* fields, std::size_t max_fields) {
  std::size_t count = 0, i = 0;
  const std::size_t n = line.size();
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == n) return count;
    const std::size_t start = i;
    while (i < n && line[i] != ' ' && line[i] != '\t') ++i;
    if (count < max_fields) fields[count] = line.substr(start, i - start);
    ++count;
  }
}

}  // namespace records
