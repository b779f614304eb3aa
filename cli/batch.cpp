#include "batch.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "conversion.hpp"
#include "errors.hpp"
#include "fpu.hpp"
#include "lines.hpp"

namespace gkconv {

std::string ErrorLine(std::string_view where, const std::string& message) {
  std::string text = "gkconv: ";
  text += where;
  text += gk::WithFullStop(message);
  text += '\n';
  return text;
}

const char* HeaderLine(Direction direction, int which) {
  if (direction == Direction::Forward) return which == 1 ? gk::kForwardHeader1 : gk::kForwardHeader2;
  return which == 1 ? gk::kInverseHeader1 : gk::kInverseHeader2;
}

bool ConvertPoint(const PointOptions& o, const std::string_view* f, std::size_t count,
                  std::string& line, bool& has_line, std::string& error) {
  auto wrong_count = [&](const char* expected) {
    error = "wrong number of fields: " + std::to_string(count) + ", expected " + expected;
    return false;
  };
  has_line = true;
  try {
    if (o.direction == Direction::Forward) {
      if (count != 8) return wrong_count("8");
      has_line = gk::AppendForwardLine(line, {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
    } else if (o.zone3) {
      if (count != 2) return wrong_count("2 (X Y)");
      gk::AppendInverseLine(line, {f[0], f[1], true, o.zone3_cm});
    } else {
      if (count != 2 && count != 3) return wrong_count("2 (X Y) or 3 (X Y CM)");
      gk::AppendInverseLine(line, {f[0], f[1], count == 3, count == 3 ? f[2] : ""});
    }
    return true;
  } catch (const gk::Exception& e) {
    error = e.what();
    return false;
  }
}

namespace {

// Lines are handed to the converting threads in chunks of about this size,
// read in blocks of kReadBytes; a line longer than kMaxLine is reported as too
// long and not kept.
constexpr std::size_t kChunkBytes = 128 << 10;
constexpr std::size_t kReadBytes = 128 << 10;
constexpr std::size_t kMaxLine = 1 << 20;

struct Chunk {
  long long first_line = 1;
  std::string text;                 // the lines, each ended by '\n'
  std::vector<std::size_t> too_long;  // chunk-relative indices, ascending
  std::string out, err;
  bool any_success = false, any_failure = false;
  bool done = false;

  void Reset(long long first) {
    first_line = first;
    text.clear();
    too_long.clear();
    out.clear();
    err.clear();
    any_success = any_failure = done = false;
  }
};

// Converts every line of the chunk into its output and error text.
void Convert(Chunk& chunk, const BatchOptions& options, const LineEncoder& encoder,
             std::string& line) {
  std::string_view fields[9];
  std::string error;
  std::size_t begin = 0, index = 0, next_too_long = 0;
  for (std::size_t end; (end = chunk.text.find('\n', begin)) != std::string::npos;
       begin = end + 1, ++index) {
    const long long number = chunk.first_line + static_cast<long long>(index);
    auto where = [number] { return "line " + std::to_string(number) + ": "; };
    const bool marked =
        next_too_long < chunk.too_long.size() && chunk.too_long[next_too_long] == index;
    if (marked || end - begin > kMaxLine) {
      next_too_long += marked;
      chunk.err += ErrorLine(where(), "line too long");
      chunk.any_failure = true;
      continue;
    }
    std::string_view text(chunk.text.data() + begin, end - begin);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);  // CR LF line end
    const std::size_t count = SplitFields(text, fields, 9);
    if (count == 0 || fields[0].front() == '#') continue;
    line.clear();
    bool has_line;
    if (!ConvertPoint(options.point, fields, count, line, has_line, error)) {
      chunk.err += ErrorLine(where(), error);
      chunk.any_failure = true;
      continue;
    }
    chunk.any_success = true;
    if (has_line) encoder.Append(chunk.out, line);
  }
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
      encoder_.Append(out_.Buffer(), HeaderLine(options_.point.direction, 1));
      encoder_.Append(out_.Buffer(), HeaderLine(options_.point.direction, 2));
    }
    if (!chunk.err.empty()) {
      out_.Flush();  // what came before the error lines is out first
      (void)!write(STDERR_FILENO, chunk.err.data(), chunk.err.size());
    }
    if (out_.Buffer().empty()) {
      WriteAll(STDOUT_FILENO, chunk.out);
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
  LineEncoder encoder_;
  Output out_{STDOUT_FILENO};
  bool headers_pending_;
  bool failed_ = false;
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
    chunk.Reset(next_line_);
    std::string& t = chunk.text;
    t.swap(carry_);
    carry_.clear();
    while (!eof_ && !(t.size() >= kChunkBytes && t.find('\n') != std::string::npos)) {
      const std::size_t old = t.size();
      t.resize(old + kReadBytes);
      ssize_t n;
      do n = read(fd_, t.data() + old, kReadBytes);
      while (n < 0 && errno == EINTR);
      if (n <= 0) {
        if (n < 0) error_ = std::strerror(errno);
        t.resize(old);
        eof_ = true;
        break;
      }
      t.resize(old + static_cast<std::size_t>(n));
      if (discarding_) {
        const auto lf = t.find('\n', old);
        if (lf == std::string::npos) {
          t.resize(old);
          continue;
        }
        // The too-long line ends here: it stays as an empty line, marked.
        t.erase(old, lf - old);
        chunk.too_long.push_back(Lines(t, old));
        discarding_ = false;
      }
      const auto last = t.rfind('\n');
      const std::size_t tail = last == std::string::npos ? 0 : last + 1;
      if (t.size() - tail > kMaxLine) {  // no end in sight: keep none of it
        t.resize(tail);
        discarding_ = true;
      }
    }
    if (!eof_) {
      const auto last = t.rfind('\n');
      carry_.assign(t, last + 1);
      t.resize(last + 1);
    } else if (discarding_) {
      chunk.too_long.push_back(Lines(t, t.size()));
      t += '\n';
      discarding_ = false;
    } else if (!t.empty() && t.back() != '\n') {
      t += '\n';
    }
    next_line_ += static_cast<long long>(Lines(t, t.size()));
    return !t.empty();
  }

  const std::string& error() const { return error_; }

 private:
  static std::size_t Lines(const std::string& t, std::size_t end) {
    return static_cast<std::size_t>(std::count(t.begin(), t.begin() + static_cast<long>(end), '\n'));
  }

  int fd_;
  std::string carry_;
  bool eof_ = false, discarding_ = false;
  long long next_line_ = 1;
  std::string error_;
};

void RunSequential(ChunkReader& reader, const BatchOptions& options, ChunkWriter& writer) {
  gk::InitNumericEnvironment();
  Chunk chunk;
  LineEncoder encoder(options.cp1251);
  std::string line;
  while (reader.Next(chunk)) {
    Convert(chunk, options, encoder, line);
    writer.Write(chunk);
  }
}

// The parallel batch: this thread reads and hands out chunks, `jobs`
// threads convert them, one thread writes them in their order. At most
// jobs + 4 chunks are in flight, so memory stays bounded.
void RunParallel(ChunkReader& reader, const BatchOptions& options, ChunkWriter& writer) {
  const std::size_t max_in_flight = static_cast<std::size_t>(options.jobs) + 4;
  std::mutex mu;
  std::condition_variable work_ready, chunk_done, space_free;
  std::deque<Chunk*> work, order;
  std::vector<std::unique_ptr<Chunk>> all;
  std::vector<Chunk*> free_chunks;
  bool input_done = false, stop = false;
  std::exception_ptr write_failure;

  std::vector<std::thread> workers;
  for (int j = 0; j < options.jobs; ++j) {
    workers.emplace_back([&] {
      gk::InitNumericEnvironment();
      LineEncoder encoder(options.cp1251);
      std::string line;
      for (;;) {
        Chunk* chunk;
        {
          std::unique_lock lock(mu);
          work_ready.wait(lock, [&] { return !work.empty() || input_done || stop; });
          if (work.empty()) return;
          chunk = work.front();
          work.pop_front();
        }
        Convert(*chunk, options, encoder, line);
        {
          std::lock_guard lock(mu);
          chunk->done = true;
        }
        chunk_done.notify_all();
      }
    });
  }
  std::thread writer_thread([&] {
    for (;;) {
      Chunk* chunk;
      {
        std::unique_lock lock(mu);
        chunk_done.wait(lock, [&] {
          return stop || (!order.empty() && order.front()->done) || (input_done && order.empty());
        });
        if (stop || order.empty()) return;
        chunk = order.front();
        order.pop_front();
      }
      try {
        writer.Write(*chunk);
      } catch (...) {
        std::lock_guard lock(mu);
        write_failure = std::current_exception();
        stop = true;
        space_free.notify_all();
        work_ready.notify_all();
        return;
      }
      {
        std::lock_guard lock(mu);
        free_chunks.push_back(chunk);
      }
      space_free.notify_one();
    }
  });

  for (;;) {
    Chunk* chunk;
    {
      std::unique_lock lock(mu);
      space_free.wait(lock, [&] { return stop || order.size() < max_in_flight; });
      if (stop) break;
      if (free_chunks.empty()) {
        all.push_back(std::make_unique<Chunk>());
        free_chunks.push_back(all.back().get());
      }
      chunk = free_chunks.back();
      free_chunks.pop_back();
    }
    if (!reader.Next(*chunk)) {
      std::lock_guard lock(mu);
      free_chunks.push_back(chunk);
      break;
    }
    {
      std::lock_guard lock(mu);
      work.push_back(chunk);
      order.push_back(chunk);
    }
    work_ready.notify_one();
  }
  {
    std::lock_guard lock(mu);
    input_done = true;
  }
  work_ready.notify_all();
  chunk_done.notify_all();
  for (std::thread& t : workers) t.join();
  chunk_done.notify_all();
  writer_thread.join();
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
    (void)!write(STDERR_FILENO, text.data(), text.size());
    status = 1;
  }
  return status;
}

}  // namespace gkconv
