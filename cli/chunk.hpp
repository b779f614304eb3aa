#pragma once
// The batch's unit of work: a chunk of whole lines of the input, with the
// output and the errors its lines gave, and the conversion of its lines.

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch.hpp"
#include "transforms.hpp"

namespace gkconv {

// Lines are handed to the converting threads in chunks of about
// BatchOptions::chunk_bytes (kChunkBytes), read in blocks of that size; a
// line longer than kMaxLine is reported as too long and not kept.
// Memory stays bounded whatever -j asks for and whatever the input holds:
// - at most kMaxInFlight chunks between reading and writing, and no new one
//   read while the text of those holds kTextBudget or more (long lines);
// - a chunk whose result and error text reach three times its own text (a
//   flood of errors or warnings, which can be 40 times the size of their
//   lines), and at least kSpillBytes, writes what it has as soon as it is
//   the next to write, and goes on; ordinary results (some 2.5 times their
//   lines at most) never wait for their turn;
// - buffers that grew for long lines are given back when their chunk is done.
constexpr std::size_t kMaxInFlight = 32;
constexpr int kMaxWorkers = kMaxJobs;
constexpr std::size_t kMaxLine = 1 << 20;
constexpr std::size_t kTextBudget = 4 << 20;
constexpr std::size_t kSpillBytes = 256 << 10;
constexpr std::size_t kKeptBytes = 4 * kChunkBytes;

// A growable byte buffer that, unlike std::string, does not zero what it
// will read into.
struct TextBuffer {
  std::unique_ptr<char[]> data;
  std::size_t size = 0, capacity = 0;

  void Reserve(std::size_t n) {
    if (n <= capacity) return;
    const std::size_t grown = std::max(n, 2 * capacity);
    auto bigger = std::make_unique_for_overwrite<char[]>(grown);
    if (size) std::memcpy(bigger.get(), data.get(), size);
    data = std::move(bigger);
    capacity = grown;
  }
  void Append(char c) {
    Reserve(size + 1);
    data[size++] = c;
  }
  void Swap(TextBuffer& other) {
    std::swap(data, other.data);
    std::swap(size, other.size);
    std::swap(capacity, other.capacity);
  }
  const char* Find(char c, std::size_t from) const {
    return static_cast<const char*>(std::memchr(data.get() + from, c, size - from));
  }
  // Index of the last LF, or npos.
  std::size_t LastLineEnd() const {
    const void* p = size ? memrchr(data.get(), '\n', size) : nullptr;
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - data.get())
             : std::string::npos;
  }
  std::size_t Count(char c, std::size_t end) const {
    return static_cast<std::size_t>(std::count(data.get(), data.get() + end, c));
  }
};

struct Chunk {
  TextBuffer text;                    // whole lines, each ended by '\n'
  std::vector<std::size_t> too_long;  // chunk-relative line indices, ascending
  std::size_t lines = 0;              // counted by the converting thread
  std::string out;
  std::vector<std::pair<std::size_t, std::string>> errors;  // relative line, message
  std::size_t error_bytes = 0;  // of the messages in errors
  bool any_success = false, any_failure = false;
  std::uint64_t number = 0;  // in reading order
  bool first = false;          // the input's first chunk, which may start with a BOM
  bool check_utf8 = false;     // the input is taken as UTF-8: each line is checked
  bool utf16 = false;          // decoded from UTF-16 (and checked as UTF-8 for its faults)
  bool cp1251 = false;         // the text is Windows-1251, decoded where it is converted
  std::size_t header_rows = 0;  // the first lines of the chunk that are --skip rows
  bool last_header = false;     // the last of them is the last --skip row
  const std::string* header = nullptr;  // the last --skip row, once it is read
  long long first_line = 1;  // the number of the chunk's first line (formats that name points)

  void Reset() {
    text.size = 0;
    too_long.clear();
    lines = 0;
    out.clear();
    errors.clear();
    error_bytes = 0;
    any_success = any_failure = false;
    first = last_header = false;
    header_rows = 0;
    header = nullptr;
  }
  std::size_t PendingBytes() const { return out.size() + error_bytes; }
  // Gives back what grew beyond the ordinary.
  void Trim() {
    if (text.capacity > kKeptBytes) text = TextBuffer();
    if (out.capacity() > kKeptBytes) std::string().swap(out);
    if (errors.capacity() > 4096) decltype(errors)().swap(errors);
  }
  void AddError(std::size_t index, std::string message) {
    error_bytes += message.size() + 32;
    errors.emplace_back(index, std::move(message));
  }
};

// A line without the CR of a CR LF end and, the first of the input,
// without a UTF-8 byte order mark.
inline std::string_view WithoutEnds(std::string_view line, bool first_of_input) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (first_of_input && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  return line;
}

// Called by Convert when a chunk has too much text pending: writes it
// out in order and empties out and errors.
using Spill = void (*)(Chunk& chunk, void* context);


// Converts every line of the chunk into its output and its errors.
void Convert(Chunk& chunk, const BatchOptions& options, records::RecordConverter& converter,
             std::string& line, std::string& decoded, geodesy::Transforms& transforms,
             Spill spill, void* context);

// What --bom puts before UTF-8 text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace gkconv
