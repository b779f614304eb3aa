#include "batch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "fields.hpp"
#include "fpu.hpp"
#include "transforms.hpp"

namespace gkconv {

namespace {

// Lines are handed to the converting threads in chunks of about this size,
// read in blocks of kReadBytes; a line longer than kMaxLine is reported as too
// long and not kept.
constexpr std::size_t kChunkBytes = 128 << 10;
constexpr std::size_t kReadBytes = 128 << 10;
// At most this many chunks in flight (some 450 KiB each at the most for
// ordinary lines), and as many converting threads less a few: memory stays
// under 30 MiB whatever -j asks for.
constexpr std::size_t kMaxInFlight = 32;
constexpr int kMaxWorkers = 24;
constexpr std::size_t kMaxLine = 1 << 20;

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
  bool any_success = false, any_failure = false;
  bool done = false;

  void Reset() {
    text.size = 0;
    too_long.clear();
    lines = 0;
    out.clear();
    errors.clear();
    any_success = any_failure = done = false;
  }
};

// Converts every line of the chunk into its output and its errors.
void Convert(Chunk& chunk, const BatchOptions& options, const records::LineEncoder& encoder,
             std::string& line, geodesy::Transforms& transforms) {
  std::string_view fields[9];
  records::Outcome result;
  std::size_t begin = 0, index = 0, next_too_long = 0;
  for (const char* lf; (lf = chunk.text.Find('\n', begin)) != nullptr; ++index) {
    const std::size_t end = static_cast<std::size_t>(lf - chunk.text.data.get());
    std::string_view text(chunk.text.data.get() + begin, end - begin);
    begin = end + 1;
    const bool marked =
        next_too_long < chunk.too_long.size() && chunk.too_long[next_too_long] == index;
    if (marked || text.size() > kMaxLine) {
      next_too_long += marked;
      chunk.errors.emplace_back(index, "line too long");
      chunk.any_failure = true;
      continue;
    }
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);  // CR LF line end
    const std::size_t count = records::SplitFields(text, fields, 9);
    if (count == 0 || fields[0].front() == '#') continue;
    line.clear();
    records::ConvertRecord(options.layout, fields, count, line, transforms, result);
    if (!result.warning.empty()) chunk.errors.emplace_back(index, "warning: " + result.warning);
    if (!result.ok) {
      chunk.errors.emplace_back(index, result.error);
      chunk.any_failure = true;
      continue;
    }
    chunk.any_success = true;
    if (result.has_line) encoder.Append(chunk.out, line);
  }
  chunk.lines = index;
}

// Writes a converted chunk: its lines, after the header lines when this is
// the first chunk with a success and they are wanted, and its errors.
class ChunkWriter {
 public:
  explicit ChunkWriter(const BatchOptions& options)
      : options_(options), encoder_(options.cp1251), headers_pending_(options.header) {}

  void Write(const Chunk& chunk) {
    if (chunk.any_success && headers_pending_) {
      headers_pending_ = false;
      encoder_.Append(out_.Buffer(), records::HeaderLine(options_.layout.direction, 1));
      encoder_.Append(out_.Buffer(), records::HeaderLine(options_.layout.direction, 2));
    }
    if (!chunk.errors.empty()) {
      out_.Flush();  // what came before the error lines is out first
      std::string err;
      for (const auto& [index, message] : chunk.errors)
        err += ErrorLine(
            "line " + std::to_string(line_base_ + static_cast<long long>(index)) + ": ", message);
      (void)!write(options_.err_fd, err.data(), err.size());
    }
    line_base_ += static_cast<long long>(chunk.lines);
    if (out_.Buffer().empty()) {
      WriteAll(options_.out_fd, chunk.out);
    } else {
      out_.Buffer() += chunk.out;
      out_.Flush();
    }
    if (chunk.any_failure) failed_ = true;
  }
  void Finish() { out_.Flush(); }
  bool Failed() const { return failed_; }

 private:
  const BatchOptions& options_;
  records::LineEncoder encoder_;
  Output out_{options_.out_fd};
  bool headers_pending_;
  bool failed_ = false;
  long long line_base_ = 1;  // the number of the chunk's first line
};

// Cuts the input into chunks of whole lines. Only this reader touches the
// input; finding the line ends is left to the converting threads.
class ChunkReader {
 public:
  explicit ChunkReader(int fd) : fd_(fd) {}

  // Fills chunk with the next whole lines (a last line without LF gets one);
  // false when the input is at its end. A read error ends the input; what
  // was read before it is in the chunk, and the reason in error().
  bool Next(Chunk& chunk) {
    chunk.Reset();
    TextBuffer& t = chunk.text;
    t.Swap(carry_);
    carry_.size = 0;
    while (!eof_ && !(t.size >= kChunkBytes && t.LastLineEnd() != std::string::npos)) {
      const std::size_t old = t.size;
      t.Reserve(old + kReadBytes);
      ssize_t n;
      do n = read(fd_, t.data.get() + old, kReadBytes);
      while (n < 0 && errno == EINTR);
      if (n <= 0) {
        if (n < 0) error_ = std::strerror(errno);
        eof_ = true;
        break;
      }
      t.size = old + static_cast<std::size_t>(n);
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
      if (t.size - tail > kMaxLine) {  // no end in sight: keep none of it
        t.size = tail;
        discarding_ = true;
      }
    }
    if (!eof_) {
      const std::size_t last = t.LastLineEnd();
      carry_.Reserve(t.size - last - 1 + kReadBytes);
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
    return t.size > 0;
  }

  const std::string& error() const { return error_; }

 private:
  int fd_;
  TextBuffer carry_;  // the unfinished last line of the last read
  bool eof_ = false, discarding_ = false;
  std::string error_;
};

void RunSequential(ChunkReader& reader, const BatchOptions& options, ChunkWriter& writer) {
  gk::InitNumericEnvironment();
  Chunk chunk;
  records::LineEncoder encoder(options.cp1251);
  geodesy::Transforms transforms;
  std::string line;
  while (reader.Next(chunk)) {
    Convert(chunk, options, encoder, line, transforms);
    writer.Write(chunk);
  }
}

// The parallel batch on exactly `jobs` threads, this one among them. Each
// thread in turn takes the next chunk from the reader (which numbers it),
// converts it, and files it as done; whichever thread finds the next chunk
// in order done writes it, and all that follow in order. At most
// 2 * jobs + 4 chunks (and no more than kMaxInFlight) are between reading
// and writing, so memory stays bounded.
void RunParallel(ChunkReader& reader, const BatchOptions& options, ChunkWriter& writer) {
  const int jobs = std::min(options.jobs, kMaxWorkers);
  const std::size_t max_in_flight = std::min(2 * static_cast<std::size_t>(jobs) + 4, kMaxInFlight);
  std::mutex read_mu;  // the reader and the numbering, in reading order
  std::uint64_t next_number = 0;
  bool input_done = false;
  std::mutex mu;  // everything below
  std::condition_variable space_free;
  std::vector<std::unique_ptr<Chunk>> all;
  std::vector<Chunk*> free_chunks;
  std::map<std::uint64_t, Chunk*> done;  // converted, waiting for their turn
  std::uint64_t next_to_write = 0;
  std::size_t in_flight = 0;
  bool writing = false, stop = false;
  std::exception_ptr write_failure;

  auto work = [&] {
    gk::InitNumericEnvironment();
    records::LineEncoder encoder(options.cp1251);
    geodesy::Transforms transforms;
    std::string line;
    for (;;) {
      Chunk* chunk;
      {
        std::unique_lock lock(mu);
        space_free.wait(lock, [&] { return stop || in_flight < max_in_flight; });
        if (stop) return;
        if (free_chunks.empty()) {
          all.push_back(std::make_unique<Chunk>());
          free_chunks.push_back(all.back().get());
        }
        chunk = free_chunks.back();
        free_chunks.pop_back();
        ++in_flight;
      }
      std::uint64_t number = 0;
      bool got = false;
      {
        std::lock_guard lock(read_mu);
        if (!input_done) {
          got = reader.Next(*chunk);
          if (got)
            number = next_number++;
          else
            input_done = true;
        }
      }
      if (!got) {
        std::lock_guard lock(mu);
        free_chunks.push_back(chunk);
        --in_flight;
        space_free.notify_all();
        return;
      }
      Convert(*chunk, options, encoder, line, transforms);
      std::unique_lock lock(mu);
      done.emplace(number, chunk);
      if (writing) continue;  // the thread that writes will take it in its turn
      writing = true;
      for (auto next = done.find(next_to_write); next != done.end() && !stop;
           next = done.find(next_to_write)) {
        Chunk* ready = next->second;
        done.erase(next);
        lock.unlock();
        try {
          writer.Write(*ready);
        } catch (...) {
          lock.lock();
          write_failure = std::current_exception();
          stop = true;
          break;
        }
        lock.lock();
        free_chunks.push_back(ready);
        --in_flight;
        ++next_to_write;
        space_free.notify_all();
      }
      writing = false;
      if (stop) space_free.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (int j = 1; j < jobs; ++j) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  if (write_failure) std::rethrow_exception(write_failure);
}

}  // namespace

int RunBatch(int in_fd, const std::string& input_name, const BatchOptions& options) {
  ChunkReader reader(in_fd);
  ChunkWriter writer(options);
  if (options.jobs <= 1)
    RunSequential(reader, options, writer);
  else
    RunParallel(reader, options, writer);
  writer.Finish();
  int status = writer.Failed() ? 1 : 0;
  if (!reader.error().empty()) {
    const std::string text = ErrorLine("", "cannot read " + input_name + ": " + reader.error());
    (void)!write(options.err_fd, text.data(), text.size());
    status = 1;
  }
  return status;
}

int RunBatchOnFile(const std::string& file, const BatchOptions& options) {
  if (file.empty() || file == "-") return RunBatch(STDIN_FILENO, "standard input", options);
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const std::string text = ErrorLine("", "cannot open '" + file + "': " + std::strerror(errno));
    WriteAll(options.err_fd, text);
    return 1;
  }
  const int status = RunBatch(fd, file, options);
  close(fd);
  return status;
}

}  // namespace gkconv
