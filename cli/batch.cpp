#include "batch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "fpu.hpp"
#include "numtext.hpp"
#include "layer_input.hpp"
#include "sheets.hpp"
#include "transforms.hpp"

namespace gkconv {

namespace {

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
std::string_view WithoutEnds(std::string_view line, bool first_of_input) {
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
             Spill spill, void* context) {
  records::Writer& writer = converter.writer();
  // A chunk of Windows-1251 is decoded here, on the converting thread.
  std::string_view all(chunk.text.data.get(), chunk.text.size);
  if (chunk.cp1251) {
    decoded.clear();
    records::InputDecoder(records::Encoding::Cp1251).Decode(all, decoded);
    all = decoded;
  }
  // Lines of UTF-8 with LF go straight into the output; Windows-1251 is
  // encoded from the line after; a document's records end themselves.
  const records::LineEncoder* lines = writer.Lines();
  const bool direct = !lines || lines->Plain();
  converter.CheckUtf8(chunk.check_utf8 && !records::IsAscii(all), chunk.utf16);
  if (chunk.header) converter.UseHeader(*chunk.header);
  // A chunk of long lines (more text than reading ever puts in an ordinary
  // one) spills early: its lines are the memory.
  const std::size_t spill_at = chunk.text.size <= 2 * options.chunk_bytes
                                   ? std::max(kSpillBytes, 3 * chunk.text.size)
                                   : kSpillBytes;
  records::Outcome result;
  // One line through ConvertLine, with its outcome.
  auto convert_line = [&](std::string_view text, records::Row row, std::size_t index) {
    std::string& into = direct ? chunk.out : line;
    if (!direct) line.clear();
    converter.ConvertLine(text, row, into, transforms, result,
                          chunk.first_line + static_cast<long long>(index));
    if (!result.warning.empty()) chunk.AddError(index, "warning: " + result.warning);
    if (!result.ok) {
      if (!result.where.empty()) result.error.insert(0, result.where + ": ");
      chunk.AddError(index, std::move(result.error));
      chunk.any_failure = true;
    } else if (result.point) {
      chunk.any_success = true;
    }
    if (result.has_line && lines) {
      if (direct)
        chunk.out += '\n';
      else
        lines->AppendLines(chunk.out, line);
    }
    if (chunk.PendingBytes() >= spill_at) spill(chunk, context);
  };
  // Data rows of plain points wait in a group; any other line first writes
  // the group, so that the output keeps the order of the input.
  const bool plain = direct && converter.Plain();
  constexpr int kGroup = records::RecordConverter::kPlainGroup;
  std::string_view group[kGroup];
  std::size_t group_index[kGroup];
  int grouped = 0;
  auto flush_group = [&] {
    if (grouped == 0) return;
    converter.ConvertPlain(group, grouped);
    for (int i = 0; i < grouped; ++i) {
      if (!converter.AppendPlain(i, chunk.out)) {
        convert_line(group[i], records::Row::Data, group_index[i]);
        continue;
      }
      chunk.out += '\n';
      chunk.any_success = true;
      if (chunk.PendingBytes() >= spill_at) spill(chunk, context);
    }
    grouped = 0;
  };
  std::size_t begin = 0, index = 0, next_too_long = 0;
  for (std::size_t end; (end = all.find('\n', begin)) != std::string_view::npos; ++index) {
    std::string_view text = all.substr(begin, end - begin);
    begin = end + 1;
    const bool marked =
        next_too_long < chunk.too_long.size() && chunk.too_long[next_too_long] == index;
    if (marked || text.size() > kMaxLine + (text.ends_with('\r') ? 1 : 0)) {
      flush_group();
      next_too_long += marked;
      chunk.AddError(index, "line too long");
      chunk.any_failure = true;
      line.clear();
      if (writer.Passed("", records::Row::Data, line)) lines->Append(chunk.out, line);
      if (chunk.PendingBytes() >= spill_at) spill(chunk, context);
      continue;
    }
    text = WithoutEnds(text, chunk.first && index == 0);
    const records::Row row = index >= chunk.header_rows ? records::Row::Data
                             : index + 1 == chunk.header_rows && chunk.last_header
                                 ? records::Row::LastHeader
                                 : records::Row::Header;
    if (plain && row == records::Row::Data) {
      group[grouped] = text;
      group_index[grouped] = index;
      if (++grouped == kGroup) flush_group();
      continue;
    }
    flush_group();
    convert_line(text, row, index);
  }
  flush_group();
  chunk.lines = index;
  if (line.capacity() > kKeptBytes) std::string().swap(line);
  if (decoded.capacity() > kKeptBytes) std::string().swap(decoded);
}

// What --bom puts before UTF-8 text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Writes converted chunks in order: their lines, after the header lines
// when this is the first chunk with a success and they are wanted, and their
// errors, numbered. A document's head goes first, its tail only on Close.
class ChunkWriter {
 public:
  explicit ChunkWriter(const BatchOptions& options)
      : options_(options), writer_(options.layout.format->make(options.layout, options.cp1251)),
        headers_pending_(options.header) {
    if (options.layout.bom && !writer_->OwnsOutput()) out_.Buffer() += kByteOrderMark;
    writer_->Head(out_.Buffer());
  }

  // Writes what the chunk holds so far and empties it; the chunk goes on.
  void WritePart(Chunk& chunk) {
    if (!records_started_ && !chunk.out.empty()) {
      writer_->StartRecords(chunk.out);
      records_started_ = true;
    }
    if (chunk.any_success && headers_pending_) {
      headers_pending_ = false;
      writer_->BeforeFirstSuccess(out_.Buffer());
    }
    if (writer_->OwnsOutput()) {
      // A layer: its writer takes the records; the points it cannot take
      // join the chunk's errors, in the order of their lines.
      layer_errors_.clear();
      writer_->Take(chunk.out, layer_errors_);
      chunk.out.clear();
      for (const auto& [line, message] : layer_errors_) {
        const std::size_t index = static_cast<std::size_t>(line - line_base_);
        auto at = chunk.errors.begin();
        while (at != chunk.errors.end() && at->first <= index) ++at;
        chunk.errors.insert(at, {index, message});
        chunk.any_failure = true;
      }
    }
    if (!chunk.errors.empty()) {
      ClearProgress();
      out_.Flush();  // what came before the error lines is out first
      std::string err;
      for (const auto& [index, message] : chunk.errors) {
        std::string where = options_.record_word;
        where += ' ';
        where += std::to_string(
            RecordNumber(line_base_ - options_.header_lines + static_cast<long long>(index)));
        where += ": ";
        err += ErrorLine(where, message);
      }
      WriteAll(options_.err_fd, err);
      chunk.errors.clear();
      chunk.error_bytes = 0;
    }
    if (chunk.out.empty()) {
      // nothing of the chunk's own
    } else if (out_.Buffer().empty()) {
      WriteAll(options_.out_fd, chunk.out);
    } else {
      out_.Buffer() += chunk.out;
      out_.Flush();
    }
    chunk.out.clear();
    if (chunk.any_failure) failed_ = true;
  }
  // Writes the rest of a converted chunk.
  void Write(Chunk& chunk) {
    WritePart(chunk);
    line_base_ += static_cast<long long>(chunk.lines);
    ShowProgress();
  }
  void Finish() {
    ClearProgress();
    out_.Flush();
  }
  // What a complete run writes last: a document's tail; a layer's file
  // takes its name.
  void Close() {
    ClearProgress();
    writer_->Tail(out_.Buffer());
    out_.Flush();
    writer_->Finish(true);
  }
  // The progress line follows how far the reader is in this input.
  void Watch(int in_fd) {
    struct stat st {};
    if (!options_.progress || fstat(in_fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    input_fd_ = in_fd;
    input_size_ = st.st_size;
    // After how many seconds it shows (2; GKCONV_PROGRESS_AFTER sets it).
    if (const char* after = std::getenv("GKCONV_PROGRESS_AFTER")) {
      char* end = nullptr;
      const double v = std::strtod(after, &end);
      if (end != after && *end == '\0' && v >= 0 && v <= 3600) show_after_ = v;
    }
    started_ = last_shown_ = std::chrono::steady_clock::now();
  }
  bool Failed() const { return failed_; }

 private:
  // A record's number as its errors give it: a layer's feature counts the
  // features left out before it.
  long long RecordNumber(long long n) const {
    if (options_.left_out)
      for (long long skipped : *options_.left_out) {
        if (skipped > n) break;
        ++n;
      }
    return n;
  }
  // After show_after_ seconds, at most four times a second: the share of the input
  // read, the points done, their rate and the time left.
  void ShowProgress() {
    if (input_fd_ < 0) return;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - started_).count();
    if (seconds < show_after_ || now - last_shown_ < std::chrono::milliseconds(250)) return;
    last_shown_ = now;
    const off_t read_so_far = lseek(input_fd_, 0, SEEK_CUR);
    const double share = read_so_far > 0 && input_size_ > 0
                             ? std::min(1.0, static_cast<double>(read_so_far) / input_size_)
                             : 0;
    const long long done = line_base_ - 1;
    const double rate = done / seconds;
    char text[160];
    std::snprintf(text, sizeof text, "\r\033[Kgkconv: %3.0f%% read, %lld points, %.0f points/s, %.0f s left",
                  share * 100, done, rate, share > 0 ? seconds * (1 - share) / share : 0.0);
    try {
      WriteAll(options_.err_fd, text);
      progress_shown_ = true;
    } catch (const WriteError&) {
      input_fd_ = -1;  // the terminal is gone: no more lines
    }
  }
  void ClearProgress() {
    if (!progress_shown_) return;
    progress_shown_ = false;
    WriteAll(options_.err_fd, "\r\033[K");
  }

  int input_fd_ = -1;
  off_t input_size_ = 0;
  double show_after_ = 2;  // seconds
  std::chrono::steady_clock::time_point started_, last_shown_;
  bool progress_shown_ = false;
  const BatchOptions& options_;
  const std::unique_ptr<records::Writer> writer_;  // the head, the tail, the header lines, a layer
  std::vector<std::pair<long long, std::string>> layer_errors_;
  Output out_{options_.out_fd};
  bool headers_pending_;
  bool records_started_ = false;  // the first records are written
  bool failed_ = false;
  long long line_base_ = 1;  // the number of the chunk's first line
};

// Cuts the input into chunks of whole lines. Only this reader touches the
// input; finding the line ends is left to the converting threads.
class ChunkReader {
 public:
  // count_lines: number the chunks' first lines (the converting threads
  // count their own lines only as they go).
  ChunkReader(int fd, std::size_t chunk_bytes, int skip, bool count_lines,
              records::Encoding encoding, int err_fd)
      : fd_(fd), chunk_bytes_(std::max<std::size_t>(chunk_bytes, 1)),
        skip_left_(static_cast<std::size_t>(skip)), count_lines_(count_lines),
        encoding_(encoding), err_fd_(err_fd) {}

  // Fills chunk with the next whole lines (a last line without LF gets one);
  // false when the input is at its end. A read error ends the input; what
  // was read before it is in the chunk, and the reason in error().
  bool Next(Chunk& chunk) {
    chunk.Reset();
    TextBuffer& t = chunk.text;
    t.Swap(carry_);
    carry_.size = 0;
    if (!decided_) Decide();
    while (!eof_ && !(t.size >= chunk_bytes_ && t.LastLineEnd() != std::string::npos)) {
      const std::size_t old = t.size;
      const ssize_t n = Fill(t);
      if (n <= 0) {
        if (n < 0) error_ = std::strerror(errno);
        eof_ = true;
        if (t.size > 0 && t.data[t.size - 1] == '\r') t.data[t.size - 1] = '\n';
        break;
      }
      EndLinesAtLoneCr(t, old);
      if (discarding_) {
        const char* lf = t.Find('\n', old);
        if (!lf) {
          t.size = old;
          continue;
        }
        // The too-long line ends here: it stays as an empty line, marked.
        const std::size_t at = static_cast<std::size_t>(lf - t.data.get());
        std::memmove(t.data.get() + old, lf, t.size - at);
        t.size -= at - old;
        chunk.too_long.push_back(t.Count('\n', old));
        discarding_ = false;
      }
      const std::size_t last = t.LastLineEnd();
      const std::size_t tail = last == std::string::npos ? 0 : last + 1;
      // (a CR at the very end may be the first half of CR LF)
      const std::size_t cr = t.size > tail && t.data[t.size - 1] == '\r' ? 1 : 0;
      if (t.size - tail > kMaxLine + cr) {  // no end in sight: keep none of it
        t.size = tail;
        discarding_ = true;
      }
    }
    if (!eof_) {
      const std::size_t last = t.LastLineEnd();
      carry_.Reserve(t.size - last - 1 + chunk_bytes_);
      std::memcpy(carry_.data.get(), t.data.get() + last + 1, t.size - last - 1);
      carry_.size = t.size - last - 1;
      t.size = last + 1;
    } else if (discarding_) {
      chunk.too_long.push_back(t.Count('\n', t.size));
      t.Append('\n');
      discarding_ = false;
    } else if (t.size > 0 && t.data[t.size - 1] != '\n') {
      t.Append('\n');
    }
    chunk.first = first_;
    first_ = false;
    chunk.utf16 =
        encoding_ == records::Encoding::Utf16Le || encoding_ == records::Encoding::Utf16Be;
    chunk.check_utf8 = encoding_ == records::Encoding::Utf8 || chunk.utf16;
    chunk.cp1251 = encoding_ == records::Encoding::Cp1251;
    if (skip_left_ > 0) {  // the header rows: counted only until they are all seen
      std::size_t lines = 0;
      for (std::size_t at = 0; lines < skip_left_;) {
        const char* lf = t.Find('\n', at);
        if (!lf) break;
        ++lines;
        const std::size_t end = static_cast<std::size_t>(lf - t.data.get());
        if (lines == skip_left_) {  // the last header row, kept for its names
          const std::string_view row(t.data.get() + at, end - at);
          header_ = WithoutEnds(row, chunk.first && at == 0);
          if (chunk.cp1251) {  // its names as its records are read
            std::string names;
            records::InputDecoder(records::Encoding::Cp1251).Decode(header_, names);
            header_ = std::move(names);
          }
          has_header_ = true;
        }
        at = end + 1;
      }
      chunk.header_rows = lines;
      skip_left_ -= lines;
      chunk.last_header = lines > 0 && skip_left_ == 0;
    }
    if (has_header_) chunk.header = &header_;
    if (count_lines_) {
      chunk.first_line = next_line_;
      next_line_ += static_cast<long long>(t.Count('\n', t.size));
    }
    return t.size > 0;
  }

  const std::string& error() const { return error_; }

 private:
  // A CR alone ends a line as LF does (an old Mac's files, some survey
  // software's): in what the last read appended (from `from` on, and the CR
  // before it that waited for this byte), each CR that no LF follows
  // becomes one. A CR at the very end waits for the next read.
  static void EndLinesAtLoneCr(TextBuffer& t, std::size_t from) {
    char* const data = t.data.get();
    std::size_t at = from > 0 && data[from - 1] == '\r' ? from - 1 : from;
    while (at < t.size) {
      char* cr = static_cast<char*>(std::memchr(data + at, '\r', t.size - at));
      if (!cr) break;
      const std::size_t i = static_cast<std::size_t>(cr - data);
      if (i + 1 == t.size) break;
      if (data[i + 1] != '\n') *cr = '\n';
      at = i + 1;
    }
  }

  // Reads the first bytes (up to 64 KiB) and decides the encoding of the
  // input, before its first record; a guess is a warning.
  void Decide() {
    decided_ = true;
    constexpr std::size_t kLook = 64 << 10;
    pending_.resize(kLook);
    std::size_t have = 0;
    bool at_end = false;
    while (have < kLook) {
      const ssize_t n = ReadRaw(pending_.data() + have, kLook - have);
      if (n < 0) error_ = std::strerror(errno);
      if (n <= 0) {
        at_end = true;
        break;
      }
      have += static_cast<std::size_t>(n);
    }
    pending_.resize(have);
    bool guessed = false;
    const records::Encoding found = records::DetectEncoding(pending_, at_end, guessed);
    if (encoding_ == records::Encoding::Auto) {
      encoding_ = found;
      if (found != records::Encoding::Utf16Le && found != records::Encoding::Utf16Be &&
          records::LooksLikeUtf16(pending_))
        WriteAll(err_fd_, ErrorLine("", "warning: the input looks like UTF-16 without a byte order "
                                        "mark (every second byte zero): say --encoding utf-16"));
      else if (guessed)
        WriteAll(err_fd_, ErrorLine("", "warning: the input is not UTF-8: read as Windows-1251; "
                                        "--encoding names it if it is another"));
    } else if (encoding_ == records::Encoding::Utf16Le && found == records::Encoding::Utf16Be) {
      encoding_ = found;  // --encoding utf-16 with the big-endian byte order mark
    }
    // Windows-1251 has its line ends where UTF-8 has them: its chunks are
    // decoded by the converting threads. UTF-16 is decoded here.
    const bool utf16 =
        encoding_ == records::Encoding::Utf16Le || encoding_ == records::Encoding::Utf16Be;
    decoder_ = records::InputDecoder(utf16 ? encoding_ : records::Encoding::Utf8);
    raw_read_ = !utf16;
    if (!error_.empty()) eof_ = true;
  }

  ssize_t ReadRaw(char* into, std::size_t size) {
    ssize_t n;
    do n = read(fd_, into, size);
    while (n < 0 && errno == EINTR);
    return n;
  }

  // Appends decoded input to t: the bytes read to decide first, then a
  // block at a time. Returns how much it appended; 0 at the end of the
  // input, -1 on a read error (errno).
  ssize_t Fill(TextBuffer& t) {
    const bool plain = raw_read_;
    for (;;) {
      decoded_.clear();
      if (!pending_.empty()) {
        const std::size_t old = t.size;
        t.Reserve(old + decoder_.MostFor(pending_.size()));
        t.size = static_cast<std::size_t>(decoder_.Decode(pending_, t.data.get() + old) -
                                          t.data.get());
        std::string().swap(pending_);
        if (t.size == old) continue;
        return static_cast<ssize_t>(t.size - old);
      } else if (plain) {
        const std::size_t old = t.size;
        t.Reserve(old + chunk_bytes_);
        const ssize_t n = ReadRaw(t.data.get() + old, chunk_bytes_);
        if (n > 0) t.size = old + static_cast<std::size_t>(n);
        return n;
      } else if (input_ended_) {
        return 0;
      } else {
        // Half a chunk of bytes at a time: what they decode to stays within
        // what a chunk's buffer keeps.
        raw_.resize(std::max<std::size_t>(chunk_bytes_ / 2, 2));
        const ssize_t n = ReadRaw(raw_.data(), raw_.size());
        if (n < 0) return n;
        if (n == 0) {
          input_ended_ = true;
          decoder_.Finish(decoded_);
        } else {
          const std::size_t old = t.size;
          t.Reserve(old + decoder_.MostFor(static_cast<std::size_t>(n)));
          t.size = static_cast<std::size_t>(
              decoder_.Decode(std::string_view(raw_.data(), static_cast<std::size_t>(n)),
                              t.data.get() + old) -
              t.data.get());
          if (t.size == old) continue;
          return static_cast<ssize_t>(t.size - old);
        }
      }
      if (decoded_.empty()) continue;
      t.Reserve(t.size + decoded_.size());
      std::memcpy(t.data.get() + t.size, decoded_.data(), decoded_.size());
      t.size += decoded_.size();
      return static_cast<ssize_t>(decoded_.size());
    }
  }

  int fd_;
  const std::size_t chunk_bytes_;
  TextBuffer carry_;  // the unfinished last line of the last read
  bool eof_ = false, discarding_ = false, first_ = true;
  std::size_t skip_left_;  // header rows not yet read
  std::string header_;     // the last of them, set once
  bool has_header_ = false;
  const bool count_lines_;
  long long next_line_ = 1;
  std::string error_;
  // The input's encoding, decided before its first record, and its decoding
  // into UTF-8 (none for UTF-8 itself).
  records::Encoding encoding_;
  const int err_fd_;
  bool decided_ = false, input_ended_ = false;
  bool raw_read_ = true;  // the input's bytes go into the chunks as they are
  records::InputDecoder decoder_{records::Encoding::Utf8};
  std::string pending_, raw_, decoded_;
};

// The characters that a converter's Windows-1251 lines had no place for.
std::size_t LackingOf(records::RecordConverter& converter) {
  const records::LineEncoder* lines = converter.writer().Lines();
  return lines ? lines->Lacking() : 0;
}

// The warning, once at the end, for characters written as "?".
void WarnOfLacking(std::size_t lacking, int err_fd) {
  if (lacking == 0) return;
  WriteAll(err_fd, ErrorLine("", "warning: " + std::to_string(lacking) +
                                     (lacking == 1 ? " character" : " characters") +
                                     " that Windows-1251 lacks written as \"?\""));
}

std::size_t RunSequential(ChunkReader& reader, const BatchOptions& options, ChunkWriter& writer) {
  gk::InitNumericEnvironment();
  Chunk chunk;
  records::RecordConverter converter(options.layout, options.cp1251);
  geodesy::Transforms transforms;
  std::string line, decoded;
  const Spill spill = [](Chunk& c, void* w) { static_cast<ChunkWriter*>(w)->WritePart(c); };
  while (reader.Next(chunk)) {
    Convert(chunk, options, converter, line, decoded, transforms, spill, &writer);
    writer.Write(chunk);
    chunk.Trim();
  }
  return LackingOf(converter);
}

// The parallel batch on exactly `jobs` threads, this one among them. Each
// thread in turn takes the next chunk from the reader (which numbers it),
// converts it, and files it as done; whichever thread finds the next chunk
// in order done writes it, and all that follow in order. A thread whose
// chunk must spill waits for its turn to write and writes what it has.
class Parallel {
 public:
  Parallel(ChunkReader& reader, const BatchOptions& options, ChunkWriter& writer)
      : reader_(reader), options_(options), writer_(writer),
        jobs_(std::min(options.jobs, kMaxWorkers)),
        max_in_flight_(std::min(2 * static_cast<std::size_t>(jobs_) + 4, kMaxInFlight)) {}

  void Run() {
    const gk::ConvertingThreads converting;  // nothing sets the decimal separator meanwhile
    std::vector<std::thread> threads;
    for (int j = 1; j < jobs_; ++j) {
      try {
        threads.emplace_back([this] { Work(); });
      } catch (const std::system_error& e) {
        // The system gives no more threads (a limit of processes): the
        // batch runs on those it has, this one at least.
        WriteAll(options_.err_fd,
                 ErrorLine("", "warning: " + std::to_string(j) + " of " +
                                   std::to_string(jobs_) + " threads could start (" +
                                   e.code().message() + "): the batch runs on " +
                                   std::to_string(j)));
        break;
      }
    }
    Work();
    for (std::thread& t : threads) t.join();
    if (write_failure_) std::rethrow_exception(write_failure_);
  }
  std::size_t Lacking() const { return lacking_; }

 private:
  struct Stopped {};  // another thread failed to write: this one ends

  // The next chunk of the input, or nullptr at its end.
  Chunk* Take() {
    Chunk* chunk;
    {
      std::unique_lock lock(mu_);
      changed_.wait(lock, [&] { return stop_ || in_flight_ < max_in_flight_; });
      if (stop_) return nullptr;
      if (free_.empty()) {
        all_.push_back(std::make_unique<Chunk>());
        free_.push_back(all_.back().get());
      }
      chunk = free_.back();
      free_.pop_back();
      ++in_flight_;
    }
    bool got = false;
    {
      std::lock_guard read_lock(read_mu_);
      if (!input_done_) {
        bool stopping;
        {
          // Long lines: no more text read until what is in flight is written.
          std::unique_lock lock(mu_);
          changed_.wait(lock, [&] { return stop_ || text_in_flight_ < kTextBudget; });
          stopping = stop_;
        }
        got = !stopping && reader_.Next(*chunk);
        if (got) {
          chunk->number = next_number_++;
          std::lock_guard lock(mu_);
          text_in_flight_ += chunk->text.size;
        } else {
          input_done_ = true;
        }
      }
    }
    if (got) return chunk;
    std::lock_guard lock(mu_);
    free_.push_back(chunk);
    --in_flight_;
    changed_.notify_all();
    return nullptr;
  }

  // Writes one chunk or part of one, outside the lock; on a failure every
  // thread stops.
  bool WriteUnlocked(std::unique_lock<std::mutex>& lock, Chunk& chunk, bool part) {
    lock.unlock();
    try {
      part ? writer_.WritePart(chunk) : writer_.Write(chunk);
    } catch (...) {
      lock.lock();
      write_failure_ = std::current_exception();
      stop_ = true;
      return false;
    }
    lock.lock();
    return true;
  }

  static void SpillInTurn(Chunk& chunk, void* self) {
    Parallel& p = *static_cast<Parallel*>(self);
    std::unique_lock lock(p.mu_);
    p.changed_.wait(lock,
                    [&] { return p.stop_ || (p.next_to_write_ == chunk.number && !p.writing_); });
    if (p.stop_) throw Stopped{};
    p.writing_ = true;
    const bool ok = p.WriteUnlocked(lock, chunk, true);
    p.writing_ = false;
    p.changed_.notify_all();
    if (!ok) throw Stopped{};
  }

  void Work() {
    gk::InitNumericEnvironment();
    records::RecordConverter converter(options_.layout, options_.cp1251);
    geodesy::Transforms transforms;
    std::string line, decoded;
    while (Chunk* chunk = Take()) {
      try {
        Convert(*chunk, options_, converter, line, decoded, transforms, &SpillInTurn, this);
      } catch (const Stopped&) {
        lacking_ += LackingOf(converter);
        return;
      }
      std::unique_lock lock(mu_);
      done_.emplace(chunk->number, chunk);
      if (writing_) continue;  // the thread that writes will take it in its turn
      writing_ = true;
      for (auto next = done_.find(next_to_write_); next != done_.end() && !stop_;
           next = done_.find(next_to_write_)) {
        Chunk* ready = next->second;
        done_.erase(next);
        if (!WriteUnlocked(lock, *ready, false)) break;
        text_in_flight_ -= ready->text.size;
        ready->Trim();
        free_.push_back(ready);
        --in_flight_;
        ++next_to_write_;
        changed_.notify_all();
      }
      writing_ = false;
      changed_.notify_all();
    }
    lacking_ += LackingOf(converter);
  }

  ChunkReader& reader_;
  const BatchOptions& options_;
  ChunkWriter& writer_;
  const int jobs_;
  const std::size_t max_in_flight_;
  std::mutex read_mu_;  // the reader and the numbering, in reading order
  std::uint64_t next_number_ = 0;
  bool input_done_ = false;
  std::mutex mu_;  // everything below
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Chunk>> all_;
  std::vector<Chunk*> free_;
  std::map<std::uint64_t, Chunk*> done_;  // converted, waiting for their turn
  std::uint64_t next_to_write_ = 0;
  std::size_t in_flight_ = 0, text_in_flight_ = 0;
  bool writing_ = false, stop_ = false;
  std::exception_ptr write_failure_;
  std::atomic<std::size_t> lacking_{0};
};

}  // namespace

int RunBatch(int in_fd, const std::string& input_name, const BatchOptions& options) {
  ChunkReader reader(in_fd, options.chunk_bytes, options.layout.skip,
                     options.layout.format->names_points, options.encoding, options.err_fd);
  ChunkWriter writer(options);
  writer.Watch(in_fd);
  std::size_t lacking;
  if (options.jobs <= 1) {
    lacking = RunSequential(reader, options, writer);
  } else {
    Parallel parallel(reader, options, writer);
    parallel.Run();
    lacking = parallel.Lacking();
  }
  writer.Finish();
  WarnOfLacking(lacking, options.err_fd);
  int status = writer.Failed() ? 1 : 0;
  if (!reader.error().empty()) {
    // A document stays without its tail, a layer without its file: points
    // are missing from them.
    WriteAll(options.err_fd, ErrorLine("", "cannot read " + input_name + ": " + reader.error()));
    status = 1;
  } else {
    writer.Close();
    if (options.complete) *options.complete = true;
  }
  return status;
}

int RunPoint(const std::vector<std::string>& values, const BatchOptions& options) {
  const std::vector<std::string_view> fields(values.begin(), values.end());
  std::string line;
  geodesy::Transforms transforms;
  records::Outcome outcome;
  records::RecordConverter converter(options.layout, options.cp1251);
  converter.ConvertFields(fields.data(), fields.size(), line, transforms, outcome);
  auto print_error = [&](const std::string& message) {
    try {
      WriteAll(options.err_fd, ErrorLine("", message));
      return true;
    } catch (const WriteError&) {
      return false;
    }
  };
  if (!outcome.warning.empty() && !print_error("warning: " + outcome.warning)) return 1;
  if (!outcome.ok) print_error(outcome.error);
  // The same writer as a batch's: a document is whole, its point left out
  // when it failed; a failed point writes no line, and no layer.
  records::Writer& writer = converter.writer();
  if (writer.OwnsOutput()) {
    if (!outcome.ok) return 1;
    std::vector<std::pair<long long, std::string>> errors;
    if (outcome.has_line) writer.Take(line, errors);
    for (const auto& [number, message] : errors) print_error(message);
    writer.Finish(errors.empty());
    if (options.complete) *options.complete = errors.empty();
    return errors.empty() ? 0 : 1;
  }
  Output out(options.out_fd);
  if (options.layout.bom) out.Buffer() += kByteOrderMark;
  writer.Head(out.Buffer());
  if (outcome.ok) {
    if (options.header) writer.BeforeFirstSuccess(out.Buffer());
    if (outcome.has_line) {
      writer.StartRecords(line);
      if (const records::LineEncoder* lines = writer.Lines())
        lines->AppendLines(out.Buffer(), line);
      else
        out.Buffer() += line;
    }
  }
  writer.Tail(out.Buffer());
  out.Flush();
  if (const records::LineEncoder* lines = writer.Lines()) WarnOfLacking(lines->Lacking(), options.err_fd);
  if (options.complete) *options.complete = true;
  return outcome.ok ? 0 : 1;
}

namespace {

// A GIS file as the batch's input: GDAL reads its layer of points into
// tab-separated records, whose columns and datum come from the layer.
int RunLayer(const std::string& file, const char* kind, const BatchOptions& options) {
  const auto usage = [&](const std::string& message) {
    WriteAll(options.err_fd, ErrorLine("", message));
    return 2;
  };
  const records::Layout& given = options.layout;
  const std::string what = "'" + file + "' (" + kind + ")";
  if (given.has_columns)
    return usage("--columns is for text input: the columns of " + what + " are its fields");
  if (given.delimiter) return usage("-t is for text input: " + what + " is a GIS file");
  const int text = memfd_create("gkconv-layer", MFD_CLOEXEC);
  if (text < 0) throw WriteError(std::strerror(errno));
  struct Close {
    int fd;
    ~Close() { close(fd); }
  } close_text{text};
  records::LayerQuery query{file, kind, options.layer, "",
                            given.direction == records::Direction::Inverse};
  if (options.encoding != records::Encoding::Auto) {
    if (std::string(kind) != "Shapefile" && std::string(kind) != "DXF")
      return usage("--encoding is for text input, Shapefiles and DXF: " + what + " says its own");
    if (options.encoding != records::Encoding::Utf8 && options.encoding != records::Encoding::Cp1251)
      return usage("--encoding of the texts of " + what + " is utf-8 or cp1251");
    query.encoding = options.encoding == records::Encoding::Cp1251 ? "CP1251" : "UTF-8";
  }
  records::LayerText info;
  if (!records::ReadLayer(query, text, info)) {
    WriteAll(options.err_fd, ErrorLine("", "cannot read " + what + ": " + info.error));
    return 1;
  }
  BatchOptions b = options;
  records::Layout& p = b.layout;
  const std::string layer = (info.layers > 1 ? "its layers " : "its layer ") + info.layer;
  const std::string crs = info.epsg ? "EPSG:" + std::to_string(info.epsg) + " " + info.crs : info.crs;
  if (!info.has_crs) {
    // The command says what it holds, and --datum the datum of its
    // latitudes and longitudes; X and Y are SK-42's.
    if (info.geographic && !b.datum_given)
      return usage(what + " says no CRS: say --datum sk42 or --datum wgs84 for its latitudes "
                   "and longitudes, or inverse for X and Y of SK-42");
    if (!info.geographic && b.datum_given && !p.settings.datum.IsSk42() &&
        p.settings.datum.name != "wgs84")
      return usage(what + " says no CRS: its X and Y are taken as SK-42's");
  }
  if (info.geographic) {
    if (p.direction == records::Direction::Inverse)
      return usage(what + " holds latitudes and longitudes (" + layer + "): say forward or sheet");
    const char* datum = !info.has_crs       ? p.settings.datum.name.c_str()
                        : info.epsg == 4326 ? "wgs84"
                        : info.epsg == 4284 ? "sk42"
                                            : nullptr;
    if (!datum)
      return usage("the CRS of " + what + ", " + crs + ", is neither WGS 84 (EPSG:4326) nor "
                   "SK-42 (EPSG:4284)");
    if (b.datum_given && p.settings.datum.name != datum)
      return usage("--datum " + p.settings.datum.name + " disagrees with the CRS of " + what +
                   ", " + crs);
    p.settings.datum = *geodesy::FindDatum(datum);
    if (!p.settings.datum.IsSk42() && !geodesy::Transforms::Available())
      return usage(what + " is in WGS 84, and this build of gkconv has no datum shift");
    p.angle_form = gk::AngleForm::DecimalDegrees;
    p.columns = records::Columns();
    p.columns.lat = info.columns - 1;
    p.columns.lon = info.columns;
  } else {
    if (p.direction != records::Direction::Inverse)
      return usage(what + " holds X and Y (" + layer + "): say inverse");
    if (info.has_crs && (info.epsg < 28402 || info.epsg > 28432))
      return usage("the CRS of " + what + ", " + crs +
                   ", is no SK-42 Gauss-Krueger zone (EPSG:28402 to 28432)");
    p.columns = records::Columns();
    p.columns.x = info.columns - 1;
    p.columns.y = info.columns;
    if (info.has_crs) p.crs_zone = info.epsg - 28400;
  }
  if (p.format->wgs84_positions && !p.settings.datum.wgs84)
    return usage(info.geographic
                     ? "--format " + std::string(p.format->name) + " writes WGS 84 positions, and " +
                           what + " holds SK-42's (" + (info.has_crs ? crs : "--datum sk42") +
                           "): write a layer (--output FILE.gpkg)"
                     : "--format " + std::string(p.format->name) + " writes WGS 84 positions: add "
                       "--datum wgs84");
  p.columns.id = info.name_column;
  p.columns.h = info.height_column;
  p.has_columns = true;
  p.delimiter = '\t';
  p.skip = 1;
  b.record_word = "feature";  // errors name the layer's features, counted from 1
  b.header_lines = 1;
  b.left_out = &info.left_out;
  b.encoding = records::Encoding::Utf8;
  for (const std::string& w : info.warnings)
    WriteAll(options.err_fd, ErrorLine("", "warning: GDAL: " + w));
  if (const long long others = static_cast<long long>(info.left_out.size()) - info.texts)
    WriteAll(options.err_fd, ErrorLine("", "warning: " + std::to_string(others) + " features of " +
                                               layer + " are not points: left out"));
  if (info.texts)
    WriteAll(options.err_fd,
             ErrorLine("", "warning: " + std::to_string(info.texts) + " texts of " + what +
                               " left out: its points are its POINT entities"));
  lseek(text, 0, SEEK_SET);
  return RunBatch(text, file, b);
}

}  // namespace

int RunBatchOnFile(const std::string& file, const BatchOptions& options) {
  if (file.empty() || file == "-") return RunBatch(STDIN_FILENO, "standard input", options);
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const std::string text = ErrorLine("", "cannot open '" + file + "': " + std::strerror(errno));
    WriteAll(options.err_fd, text);
    return 1;
  }
  struct Close {
    int fd;
    ~Close() { close(fd); }
  } close_input{fd};
  if (const char* kind = records::LayerKind(fd); *kind) return RunLayer(file, kind, options);
  return RunBatch(fd, file, options);
}

std::string ReadCorners(std::span<const std::string> texts, double (&degrees)[4]) {
  for (int k = 0; k < 4; ++k) {
    gk::Extended e;
    if (!gk::TryParseNumber(texts[k], gk::DecimalSeparator, e) || !std::isfinite(e))
      return "--region: '" + texts[k] + "' is not a number of degrees (LAT1 LON1 LAT2 LON2)";
    degrees[k] = static_cast<double>(e);
  }
  return "";
}

int RunRegion(const std::vector<std::string>& corners, const BatchOptions& options) {
  constexpr std::size_t kMostSheets = 100000;
  auto fail = [&](const std::string& message) {
    WriteAll(options.err_fd, ErrorLine("", message));
    return 1;
  };
  double v[4];
  if (std::string e = ReadCorners(corners, v); !e.empty()) return fail(e);
  const geodesy::Settings& settings = options.layout.settings;
  double south = std::min(v[0], v[2]), north = std::max(v[0], v[2]);
  double west = std::min(v[1], v[3]), east = std::max(v[1], v[3]);
  std::vector<std::string> names;
  try {
    if (!settings.datum.IsSk42()) {
      // The region's corners in SK-42, and the box that holds them.
      geodesy::Transforms transforms;
      double lat[4] = {south, south, north, north}, lon[4] = {west, east, west, east};
      for (int k = 0; k < 4; ++k) transforms.ToSk42(settings.datum, lat[k], lon[k]);
      south = std::min({lat[0], lat[1], lat[2], lat[3]});
      north = std::max({lat[0], lat[1], lat[2], lat[3]});
      west = std::min({lon[0], lon[1], lon[2], lon[3]});
      east = std::max({lon[0], lon[1], lon[2], lon[3]});
    }
    names = geodesy::SheetsInRegion(
        static_cast<long long>(std::floor(south * 7200)),
        static_cast<long long>(std::floor((west + 180) * 7200)),
        static_cast<long long>(std::ceil(north * 7200)),
        static_cast<long long>(std::ceil((east + 180) * 7200)), options.layout.sheet_scale,
        kMostSheets);
  } catch (const gk::Exception& e) {
    return fail(e.message());
  }
  std::string text;
  for (const std::string& name : names) text.append(name).append("\n");
  const records::Format& format = *options.layout.format;
  if (!format.wgs84_positions && !format.layer) {
    WriteAll(options.out_fd, text);
    if (options.complete) *options.complete = true;
    return 0;
  }
  // Documents and layers: the names as a batch, each a frame.
  const int fd = memfd_create("gkconv-region", MFD_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot hold the sheets' names: ") + std::strerror(errno));
  WriteAll(fd, text);
  lseek(fd, 0, SEEK_SET);
  const int status = RunBatch(fd, "the region", options);
  close(fd);
  return status;
}

}  // namespace gkconv
