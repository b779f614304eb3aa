#pragma once
// Converting points for gkconv: one point from its fields, and a whole batch
// streamed from a file descriptor, in order, over one or more threads.

#include <cstdint>
#include <string>
#include <string_view>

#include "output.hpp"

namespace gkconv {

enum class Direction { Forward, Inverse };
enum class Method { Classic, Rigorous };
enum class Datum { SK42, WGS84 };

struct PointOptions {
  Direction direction = Direction::Forward;
  bool zone3 = false;  // inverse: every point in the 3-degree zone about zone3_cm
  std::string zone3_cm;
  Method method = Method::Classic;
  Datum datum = Datum::SK42;  // of the latitudes and longitudes read and written
  bool decimal_degrees = false;
};

class Geodesy;

// What became of one point.
struct PointResult {
  bool ok = false;
  bool has_line = false;  // false: the zone type gives no result line
  std::string error;      // when not ok
  std::string warning;    // may be set when ok; changes nothing else
};

// Converts one point from its fields (forward: 8, or LAT LON CM ZONE_TYPE
// with decimal degrees; inverse: X Y, or X Y CM for a 3-degree zone). On
// success appends the result line, if the zone type gives one, to line.
// `geodesy` is this thread's, for the rigorous method and the datum shift.
void ConvertPoint(const PointOptions& options, const std::string_view* fields, std::size_t count,
                  std::string& line, Geodesy& geodesy, PointResult& result);

// The two header lines of the direction.
const char* HeaderLine(Direction direction, int which);

struct BatchOptions {
  PointOptions point;
  bool header = false;  // the header lines before the first success
  bool cp1251 = false;
  int jobs = 1;    // threads converting; the output is the same for every count
  int out_fd = 1;  // where the result lines go (standard output)
  int err_fd = 2;  // where the error lines go (standard error)
};

// Reads points one a line from in_fd and writes their result lines to
// options.out_fd and their errors, "gkconv: line N: message", to
// options.err_fd. Constant memory whatever the input's length. Returns 0 when every
// point converted, 1 when some line failed or the input could not be read.
// @exception WriteError the output could not be written
int RunBatch(int in_fd, const std::string& input_name, const BatchOptions& options);

// The full-stop rule, the "gkconv: " prefix and a line end.
std::string ErrorLine(std::string_view where, const std::string& message);

}  // namespace gkconv
