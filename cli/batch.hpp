#pragma once
// gkconv's batch: records streamed from a file descriptor, converted over
// one or more threads in ordered chunks, their lines written in input order.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "converter.hpp"
#include "layer_input.hpp"
#include "output.hpp"

namespace gkconv {

inline constexpr std::size_t kChunkBytes = 128 << 10;
// The most threads a batch converts on (-j): beyond, the ordered writer is the bound.
inline constexpr int kMaxJobs = 24;

struct BatchOptions {
  records::Layout layout;
  bool header = false;  // the header lines before the first success
  bool cp1251 = false;
  int jobs = 1;    // threads converting; the output is the same for every count
  records::Encoding encoding = records::Encoding::Auto;  // of the input
  int out_fd = 1;  // where the result lines go (standard output)
  int err_fd = 2;  // where the error lines go (standard error)
  // Chunks of at least this much text, read this much at a time. Tests make
  // it small, so that a small input is many chunks on many threads.
  std::size_t chunk_bytes = kChunkBytes;
  // Set to true when the run went to its end (the input read whole, the
  // output written): a file written under another name may take its own.
  bool* complete = nullptr;
  // A GIS layer as input: the one named by --layer (else the first with
  // points); whether --datum was given, to be checked against its CRS.
  std::string layer;
  bool datum_given = false;
  // How errors name a record: "line N", or "feature N" of a layer, whose
  // text has a header line before its first feature.
  const char* record_word = "line";
  long long header_lines = 0;
  // The features of the layer that were left out (no points): the records'
  // numbers step over them.
  const records::LeftOut* left_out = nullptr;
  // A layer read while it is converted: after its records, why its reading
  // failed ("" when it did not; the error line's text), and meanwhile the
  // share read for the progress line.
  std::function<std::string()> source_failure;
  const std::atomic<double>* input_share = nullptr;
  // A progress line on err_fd, a terminal, for a long batch: off with --quiet
  // and wherever standard error is not a terminal.
  bool progress = false;
};

// Reads points one a line from in_fd and writes their result lines to
// options.out_fd and their errors, "gkconv: line N: message", to
// options.err_fd. Constant memory whatever the input's length. Returns 0 when every
// point converted, 1 when some line failed or the input could not be read.
// @exception WriteError the output could not be written
int RunBatch(int in_fd, const std::string& input_name, const BatchOptions& options);

// The point of the arguments, written as a batch of one line writes it, its
// errors and warnings without a line number.
// @exception WriteError the output could not be written
int RunPoint(const std::vector<std::string>& values, const BatchOptions& options);

// The same for the file named (standard input for "" or "-"); a file that
// cannot be opened is reported and gives 1.
int RunBatchOnFile(const std::string& file, const BatchOptions& options);

}  // namespace gkconv
