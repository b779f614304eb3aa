#pragma once
// Windows-1251, the code page of a saved result log, from UTF-8. It is a
// single-byte code page: ASCII as it is, and one table for 0x80-0xFF.

#include <string>
#include <string_view>

namespace gk {

// Appends utf8 encoded as Windows-1251. A character the code page lacks, or
// a byte sequence that is not UTF-8, becomes one "?": its first byte and the
// continuation bytes that follow it are skipped together, and nothing else
// is touched.
void AppendWindows1251(std::string& out, std::string_view utf8);

}  // namespace gk
