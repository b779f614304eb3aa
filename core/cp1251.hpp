#pragma once
// Windows-1251, the code page of a saved result log, from UTF-8. It is a
// single-byte code page: ASCII as it is, and one table for 0x80-0xFF.

#include <cstdint>
#include <string>
#include <string_view>

namespace gk {

// Appends utf8 encoded as Windows-1251. A character the code page lacks, or
// a byte sequence that is not UTF-8, becomes one "?": its first byte and the
// continuation bytes that follow it are skipped together, and nothing else
// is touched. Returns the number of such "?".
std::size_t AppendWindows1251(std::string& out, std::string_view utf8);

// The code point of the well-formed UTF-8 sequence at p (left bytes from
// it) and its length; length 0 when there is none.
std::uint32_t DecodeUtf8(const unsigned char* p, std::size_t left, std::size_t& length);

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view text);

// Appends the UTF-8 form of a code point; the same written at out (room for
// four bytes), returning the end.
void AppendUtf8(std::string& out, std::uint32_t c);
char* PutUtf8(char* out, std::uint32_t c);

// Appends Windows-1251 bytes as UTF-8; 0x98, which has no character, becomes
// U+FFFD.
void AppendUtf8FromWindows1251(std::string& out, std::string_view bytes);

}  // namespace gk
