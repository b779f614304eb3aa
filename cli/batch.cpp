#include "batch.hpp"

#include <unistd.h>

#include <condition_variable>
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

// Lines are handed to the converting threads in chunks of about this size.
constexpr std::size_t kChunkBytes = 128 << 10;
constexpr std::size_t kChunkLines = 4096;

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
    if (next_too_long < chunk.too_long.size() && chunk.too_long[next_too_long] == index) {
      ++next_too_long;
      chunk.err += ErrorLine(where(), "line too long");
      chunk.any_failure = true;
      continue;
    }
    const std::string_view text(chunk.text.data() + begin, end - begin);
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
    out_.Buffer() += chunk.out;
    out_.FlushIfFull();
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

// Fills chunk with the next lines of the reader; false when there are none.
bool Fill(LineReader& reader, Chunk& chunk, long long& next_line) {
  chunk.Reset(next_line);
  std::string_view line;
  bool too_long;
  std::size_t lines = 0;
  while (chunk.text.size() < kChunkBytes && lines < kChunkLines && reader.Next(line, too_long)) {
    if (too_long) chunk.too_long.push_back(lines);
    chunk.text += line;
    chunk.text += '\n';
    ++lines;
  }
  next_line += static_cast<long long>(lines);
  return lines > 0;
}

int RunSequential(LineReader& reader, const BatchOptions& options, ChunkWriter& writer,
                  std::string& read_error) {
  gk::InitNumericEnvironment();
  Chunk chunk;
  LineEncoder encoder(options.cp1251);
  std::string line;
  long long next_line = 1;
  try {
    while (Fill(reader, chunk, next_line)) {
      Convert(chunk, options, encoder, line);
      writer.Write(chunk);
    }
  } catch (const WriteError&) {
    throw;
  } catch (const std::runtime_error& e) {
    // Write what was read before the read failed.
    Convert(chunk, options, encoder, line);
    writer.Write(chunk);
    read_error = e.what();
  }
  return 0;
}

// The parallel batch: this thread reads and hands out chunks, `jobs`
// threads convert them, one thread writes them in their order. At most
// 2 * jobs + 2 chunks are in flight, so memory stays bounded.
int RunParallel(LineReader& reader, const BatchOptions& options, ChunkWriter& writer,
                std::string& read_error) {
  const std::size_t max_in_flight = 2 * static_cast<std::size_t>(options.jobs) + 2;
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

  long long next_line = 1;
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
    bool more;
    try {
      more = Fill(reader, *chunk, next_line);
    } catch (const std::runtime_error& e) {
      read_error = e.what();
      more = !chunk->text.empty();  // convert what was read before the failure
      if (more) {
        std::lock_guard lock(mu);
        work.push_back(chunk);
        order.push_back(chunk);
      }
      break;
    }
    if (!more) {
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
  return 0;
}

}  // namespace

int RunBatch(int in_fd, const std::string& input_name, const BatchOptions& options) {
  LineReader reader(in_fd);
  ChunkWriter writer(options);
  std::string read_error;
  if (options.jobs <= 1)
    RunSequential(reader, options, writer, read_error);
  else
    RunParallel(reader, options, writer, read_error);
  writer.Finish();
  int status = writer.Failed() ? 1 : 0;
  if (!read_error.empty()) {
    const std::string text = ErrorLine("", "cannot read " + input_name + ": " + read_error);
    (void)!write(STDERR_FILENO, text.data(), text.size());
    status = 1;
  }
  return status;
}

}  // namespace gkconv
