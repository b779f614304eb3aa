#pragma once
// Splitting a batch line into its fields.

#include <cstddef>
#include <string_view>

namespace records {

// Splits a line into fields separated by blanks and tabs; at most max_fields
// are stored, the return value is the count of all of them.
std::size_t SplitFields(std::string_view line, std::string_view* fields, std::size_t max_fields);

}  // namespace records
