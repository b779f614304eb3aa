// Fuzz target: gkconv's batch reader and converter on any bytes (NUL,
// invalid UTF-8, very long lines, CR without LF).
// Input: byte 0 picks the direction (bit 0), --header (bit 1), --cp1251
// (bit 2), two threads instead of one (bit 3), --zone3 21 (bit 4),
// --method rigorous (bit 5), --datum wgs84 (bit 6) and --dd (bit 7); the
// rest is the input file. Its result and error lines go to /dev/null.
// Property: the batch ends with status 0 or 1, and the same input gives the
// same status with one thread and with two.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "batch.hpp"
#include "fpu.hpp"
#include "numtext.hpp"

namespace {

int RunOnce(const std::uint8_t* data, std::size_t size, const gkconv::BatchOptions& options) {
  const int fd = memfd_create("gkconv-fuzz", 0);
  if (fd < 0) abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  lseek(fd, 0, SEEK_SET);
  const int status = gkconv::RunBatch(fd, "input", options);
  close(fd);
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int null = open("/dev/null", O_WRONLY);
  if (size == 0) return 0;
  gk::InitNumericEnvironment();
  gk::DecimalSeparator = '.';
  gkconv::BatchOptions options;
  records::Layout& layout = options.layout;
  layout.direction = (data[0] & 1) ? records::Direction::Inverse : records::Direction::Forward;
  options.header = (data[0] & 2) != 0;
  options.cp1251 = (data[0] & 4) != 0;
  layout.zone3 = (data[0] & 16) && layout.direction == records::Direction::Inverse;
  layout.zone3_cm = "21";
  layout.settings.method = (data[0] & 32) ? geodesy::Method::Rigorous : geodesy::Method::Classic;
  layout.settings.datum = (data[0] & 64) ? geodesy::Datum::WGS84 : geodesy::Datum::SK42;
  layout.decimal_degrees = (data[0] & 128) != 0;
  options.jobs = 1;
  options.out_fd = options.err_fd = null;
  const int one = RunOnce(data + 1, size - 1, options);
  if (one != 0 && one != 1) abort();
  if (data[0] & 8) {
    options.jobs = 2;
    if (RunOnce(data + 1, size - 1, options) != one) abort();
  }
  return 0;
}
