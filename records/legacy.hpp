#pragma once
// Batch records in the legacy layout, one point a line, fields separated by
// blanks and tabs: forward "LAT_D LAT_M LAT_S LON_D LON_M LON_S CM ZONE_TYPE"
// (or "LAT LON CM ZONE_TYPE" in decimal degrees), inverse "X Y" or "X Y CM";
// and the lines written for them.

#include <cstddef>
#include <string>
#include <string_view>

#include "point.hpp"

namespace records {

enum class Direction { Forward, Inverse };

struct Layout {
  Direction direction = Direction::Forward;
  bool decimal_degrees = false;  // forward: one field an angle; inverse: written so
  bool zone3 = false;            // inverse: every point in the 3-degree zone about zone3_cm
  std::string zone3_cm;
  geodesy::Settings settings;
};

// What became of one record.
struct Outcome {
  bool ok = false;
  bool has_line = false;  // false: the zone type gives no result line
  std::string error;      // when not ok
  std::string warning;    // may be set when ok; changes nothing else
};

// Converts the record of `count` fields and, on success, appends its result
// line (if the zone type gives one) to line, without a line end. On a
// failure line is as it was and the outcome holds the error alone.
void ConvertRecord(const Layout& layout, const std::string_view* fields, std::size_t count,
                   std::string& line, geodesy::Transforms& transforms, Outcome& outcome);

// The two header lines of the direction, UTF-8.
const char* HeaderLine(Direction direction, int which);

// Writes lines as UTF-8 with LF, or as Windows-1251 with CR LF: byte for
// byte what a saved result log holds.
class LineEncoder {
 public:
  explicit LineEncoder(bool cp1251) : cp1251_(cp1251) {}
  // Appends the line (UTF-8, no line end) and its line end to out.
  void Append(std::string& out, std::string_view utf8) const;

 private:
  bool cp1251_;
};

}  // namespace records
