// Fuzz target: gkconv's batch reader and converter on any bytes (NUL,
// invalid UTF-8, very long lines, CR without LF).
// Input: byte 0 picks the direction (bit 0), --header (bit 1), --cp1251
// (bit 2), a second run on four threads (bit 3), --zone3 21 (bit 4),
// --method rigorous (bit 5), --datum wgs84 (bit 6) and --dd (bit 7); the
// rest is the input file.
// Property: the batch ends with status 0 or 1, and on four threads, in
// chunks of a few lines each, it gives the same status, standard output and
// error lines, byte for byte, as on one.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "batch.hpp"
#include "fpu.hpp"
#include "numtext.hpp"

namespace {

int Memfd(const char* name) {
  const int fd = memfd_create(name, 0);
  if (fd < 0) abort();
  return fd;
}

std::string Contents(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char block[65536];
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) text.append(block, n);
  return text;
}

struct Run {
  int status;
  std::string out, err;
};

Run RunOnce(const std::uint8_t* data, std::size_t size, gkconv::BatchOptions options) {
  const int in = Memfd("gkconv-fuzz-in");
  if (size > 0 && write(in, data, size) != static_cast<ssize_t>(size)) abort();
  lseek(in, 0, SEEK_SET);
  options.out_fd = Memfd("gkconv-fuzz-out");
  options.err_fd = Memfd("gkconv-fuzz-err");
  Run run{gkconv::RunBatch(in, "input", options), Contents(options.out_fd),
          Contents(options.err_fd)};
  close(in);
  close(options.out_fd);
  close(options.err_fd);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  gk::InitNumericEnvironment();
  gk::SetDecimalSeparator('.');
  gkconv::BatchOptions options;
  records::Layout& layout = options.layout;
  layout.direction = (data[0] & 1) ? records::Direction::Inverse : records::Direction::Forward;
  options.header = (data[0] & 2) != 0;
  options.cp1251 = (data[0] & 4) != 0;
  layout.zone3 = (data[0] & 16) && layout.direction == records::Direction::Inverse;
  layout.zone3_cm = "21";
  layout.settings.method = (data[0] & 32) ? geodesy::Method::Rigorous : geodesy::Method::Classic;
  layout.settings.datum = (data[0] & 64) ? geodesy::Wgs84Datum() : geodesy::Sk42Datum();
  layout.angle_form = (data[0] & 128) ? gk::AngleForm::DecimalDegrees : gk::AngleForm::Dms;
  options.jobs = 1;
  const Run one = RunOnce(data + 1, size - 1, options);
  if (one.status != 0 && one.status != 1) abort();
  if (data[0] & 8) {
    // Lines of a few bytes a chunk: the threads share even a short input.
    options.jobs = 4;
    options.chunk_bytes = 16;
    const Run four = RunOnce(data + 1, size - 1, options);
    if (four.status != one.status || four.out != one.out || four.err != one.err) abort();
  }
  return 0;
}
