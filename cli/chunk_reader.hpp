#pragma once
// The batch's reader: the input cut into chunks of whole lines, decoded to
// UTF-8 where it is not, its header rows kept.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "chunk.hpp"

namespace gkconv {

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

}  // namespace gkconv
