#pragma once
// The ordered writer of the batch's converted chunks, and its progress line.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chunk.hpp"

namespace gkconv {

// Writes converted chunks in order: their lines, after the header lines
// when this is the first chunk with a success and they are wanted, and their
// errors, numbered. A document's head goes first, its tail only on Close.
class ChunkWriter {
 public:
  explicit ChunkWriter(const BatchOptions& options)
      : options_(options),
        writer_(options.layout.format->make(options.layout, options.cp1251)),
        headers_pending_(options.header) {
    if (options.layout.bom && !writer_->OwnsOutput()) out_.Buffer() += kByteOrderMark;
    if (writer_->HeadAfterHeader())
      head_pending_ = true;  // with the first chunk, which has the header row
    else
      writer_->Head(out_.Buffer());
  }

  // Writes what the chunk holds so far and empties it; the chunk goes on.
  void WritePart(Chunk& chunk) {
    WriteHead(chunk.header);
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
    WriteHead(nullptr);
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
    if (!options_.progress) return;
    if (!options_.input_share && (fstat(in_fd, &st) != 0 || !S_ISREG(st.st_mode))) return;
    watching_ = true;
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
  // A head that names the header row's columns, once that row is read.
  void WriteHead(const std::string* header) {
    if (!head_pending_) return;
    head_pending_ = false;
    if (header) {
      const std::vector<std::string> names = records::HeaderFields(options_.layout, *header);
      writer_->UseHeader(std::vector<std::string_view>(names.begin(), names.end()));
    }
    writer_->Head(out_.Buffer());
  }

  // A record's number as its errors give it: a layer's feature counts the
  // features left out before it.
  long long RecordNumber(long long n) const {
    return options_.left_out ? options_.left_out->FeatureOf(n) : n;
  }
  // After show_after_ seconds, at most four times a second: the share of the input
  // read, the points done, their rate and the time left.
  void ShowProgress() {
    if (!watching_) return;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - started_).count();
    if (seconds < show_after_ || now - last_shown_ < std::chrono::milliseconds(250)) return;
    last_shown_ = now;
    // A layer's reader says how far it is (below 0: it cannot say); a
    // file, its offset.
    const off_t read_so_far = options_.input_share ? 0 : lseek(input_fd_, 0, SEEK_CUR);
    const double share = options_.input_share ? options_.input_share->load()
                         : read_so_far > 0 && input_size_ > 0
                             ? std::min(1.0, static_cast<double>(read_so_far) / input_size_)
                             : 0;
    const long long done = line_base_ - 1;
    const double rate = done / seconds;
    char text[160];
    if (share < 0)
      std::snprintf(text, sizeof text, "\r\033[Kgkconv: %lld points, %.0f points/s", done, rate);
    else
      std::snprintf(text, sizeof text,
                    "\r\033[Kgkconv: %3.0f%% read, %lld points, %.0f points/s, %.0f s left",
                    share * 100, done, rate, share > 0 ? seconds * (1 - share) / share : 0.0);
    try {
      WriteAll(options_.err_fd, text);
      progress_shown_ = true;
    } catch (const WriteError&) {
      watching_ = false;  // the terminal is gone: no more lines
    }
  }
  void ClearProgress() {
    if (!progress_shown_) return;
    progress_shown_ = false;
    WriteAll(options_.err_fd, "\r\033[K");
  }

  bool watching_ = false;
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
  bool head_pending_ = false;
  bool records_started_ = false;  // the first records are written
  bool failed_ = false;
  long long line_base_ = 1;  // the number of the chunk's first line
};

}  // namespace gkconv
