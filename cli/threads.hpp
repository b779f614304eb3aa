#pragma once
// The batch run on one thread or on many: chunks converted as they are read
// and written in their order.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "chunk_reader.hpp"
#include "chunk_writer.hpp"
#include "fpu.hpp"
#include "numtext.hpp"

namespace gkconv {

// The characters that a converter's Windows-1251 lines had no place for.
std::size_t LackingOf(records::RecordConverter& converter) {
  const records::LineEncoder* lines = converter.writer().Lines();
  return lines ? lines->Lacking() : 0;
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

}  // namespace gkconv
