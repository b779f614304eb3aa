/*
 * Runs a conversion from its input to its last byte of output and turns the outcome into an exit
 * status, 0 or 1. A named file goes to the layer reader or to RunBatch, which joins a chunk reader
 * and an ordered writer, on one thread or several. A single point skips the chunks: RunPoint
 * converts it and takes the writer through its steps itself. In both, the run is marked complete
 * last, so a WriteError on the way leaves the mark unset.
 */
#include "batch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "layer_command.hpp"
#include "layer_input.hpp"
#include "threads.hpp"

namespace gkconv {

namespace {

// The warning, once at the end, for characters written as "?".
void WarnOfLacking(std::size_t lacking, int err_fd) {
  if (lacking == 0) return;
  WriteAll(err_fd, ErrorLine("", "warning: " + std::to_string(lacking) +
                                     (lacking == 1 ? " character" : " characters") +
                                     " that Windows-1251 lacks written as \"?\""));
}

}  // namespace

int RunBatch(int in_fd, const std::string& input_name, const BatchOptions& options) {
  ChunkReader reader(in_fd, options.chunk_bytes, options.layout.skip,
                     options.layout.format->names_points, options.encoding, options.err_fd);
  ChunkWriter writer(options);
  writer.Watch(in_fd);
  std::size_t lacking;
  // One job, or a count below it, converts on this thread; Lacking is read from the parallel run
  // only once Run has returned.
  if (options.jobs <= 1) {
    lacking = RunSequential(reader, options, writer);
  } else {
    Parallel parallel(reader, options, writer);
    parallel.Run();
    lacking = parallel.Lacking();
  }
  writer.Finish();
  WarnOfLacking(lacking, options.err_fd);
  // Failed lines give 1 but don't stop the run from counting as complete: one bad line in a
  // thousand still leaves a finished output.
  int status = writer.Failed() ? 1 : 0;
  // The source is asked only when the reader had no error of its own, so at most one of the two
  // messages is written.
  const std::string source =
      reader.error().empty() && options.source_failure ? options.source_failure() : std::string();
  if (!reader.error().empty() || !source.empty()) {
    // A document stays without its tail, a layer without its file: points
    // are missing from them.
    WriteAll(options.err_fd,
             ErrorLine("", source.empty() ? "cannot read " + input_name + ": " + reader.error()
                                          : source));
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
  // A failure to write an error becomes false here, while a failure to write the result still
  // leaves RunPoint as a WriteError.
  auto print_error = [&](const std::string& message) {
    try {
      WriteAll(options.err_fd, ErrorLine("", message));
      return true;
    } catch (const WriteError&) {
      return false;
    }
  };
  // A warning that can't be written ends the run before any output. For an error the answer
  // doesn't matter, since the status is 1 already.
  if (!outcome.warning.empty() && !print_error("warning: " + outcome.warning)) return 1;
  if (!outcome.ok) print_error(outcome.error);
  // The same writer as a batch's: a document is whole, its point left out
  // when it failed; a failed point writes no line, and no layer.
  records::Writer& writer = converter.writer();
  // Such a writer gets the record through Take and makes its output in Finish, so nothing passes
  // through Output. Finish is told whether Take reported errors.
  if (writer.OwnsOutput()) {
    if (!outcome.ok) return 1;
    std::vector<std::pair<long long, std::string>> errors;
    if (outcome.has_line) writer.Take(line, errors);
    // The record's number is dropped: a point from the arguments has no line to name.
    for (const auto& [number, message] : errors) print_error(message);
    writer.Finish(errors.empty());
    if (options.complete) *options.complete = errors.empty();
    return errors.empty() ? 0 : 1;
  }
  Output out(options.out_fd);
  if (options.layout.bom) out.Buffer() += kByteOrderMark;
  writer.Head(out.Buffer());
  if (outcome.ok) {
    // The header waits for a success, as in a batch, so a failed point leaves no header alone in
    // the output.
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
  // Set even for a failed point, since the head and tail written are a whole document; the status
  // below still tells of the failure.
  if (options.complete) *options.complete = true;
  return outcome.ok ? 0 : 1;
}

int RunBatchOnFile(const std::string& file, const BatchOptions& options) {
  if (file.empty() || file == "-") return RunBatch(STDIN_FILENO, "standard input", options);
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const std::string text = ErrorLine("", "cannot open '" + file + "': " + std::strerror(errno));
    WriteAll(options.err_fd, text);
    return 1;
  }
  // Closes the input on both returns below and also when a WriteError passes through.
  struct Close {
    int fd;
    ~Close() { close(fd); }
  } close_input{fd};
  if (const char* kind = records::LayerKind(fd); *kind) return RunLayer(file, kind, options);
  return RunBatch(fd, file, options);
}

}  // namespace gkconv
