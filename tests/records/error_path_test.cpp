// A batch's failing lines are reported without an exception: a file of bad
// lines (a column of text, a wrong zone) costs a few good lines' time, not
// an unwinding of the stack for every line.

#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "converter.hpp"
#include "fpu.hpp"
#include "transforms.hpp"

namespace {
// Running total over the whole process, never reset, so a reader takes the difference between two
// readings. It is atomic because a throw on any thread reaches the hook below.
std::atomic<int> thrown{0};
}  // namespace

// Every exception this program throws passes here, and is counted.
namespace __cxxabiv1 {
// The program's own definition takes the place of the C++ runtime's function of the same name,
// which the compiler calls for a throw expression. A bare rethrow goes through another runtime
// function and is not counted.
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  ++thrown;
  using Throw = void (*)(void*, std::type_info*, void (*)(void*));
  // RTLD_NEXT finds the next definition after this one; a plain call by name would recurse. The
  // static keeps the lookup to the first throw.
  static const Throw real = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
  real(object, type, destroy);
  // The real function unwinds or terminates and does not return.
  __builtin_unreachable();
}
}  // namespace __cxxabiv1

namespace records {
namespace {

struct Case {
  Direction direction;
  const char* line;
  // Empty when the field count is wrong, since no single column is then to blame.
  const char* where;
  const char* error;
};

// An angle can fail as a whole: 95 + 26/60 + 44.2309/3600 = 95.4456..., so that row blames the
// latitude, not its degrees. In Y 994607550.183 the digits above the lowest six of the whole
// metres, 994, are the zone.
const Case kCases[] = {
    {Direction::Forward, "x 26 44.2309 22 37 7.3058 21 6", "column 1 (latitude degrees)",
     "'x' is not a valid floating point value"},
    {Direction::Forward, "53 26 44.2309 22 37 seven 21 6", "column 6 (longitude seconds)",
     "'seven' is not a valid floating point value"},
    {Direction::Forward, "95 26 44.2309 22 37 7.3058 21 6", "column 1 (latitude)",
     "the latitude 95.4456196944444 is beyond 90 degrees north or south"},
    {Direction::Forward, "53 61 44.2309 22 37 7.3058 21 6", "column 2 (latitude minutes)",
     "the minutes are 61, not from 0 to under 60"},
    {Direction::Forward, "53 26 44.2309 22 37 7.3058 20 6", "column 7 (central meridian)",
     "a 6-degree zone has the central meridian 6n - 3 (3, 9, ..., 357), not 20"},
    {Direction::Forward, "53 26 44.2309 22 37 7.3058 21 7", "column 8 (zone type)",
     "the zone type is 6 or 3, not '7'"},
    {Direction::Forward, "53 26 44.2309", "",
     "wrong number of fields: 3, expected 8 (LAT_D LAT_M LAT_S LON_D LON_M LON_S CM "
     "ZONE_TYPE) or 4 (LAT LON CM ZONE_TYPE)"},
    {Direction::Inverse, "x5925538.247 4607550.183", "column 1 (X)",
     "'x5925538.247' is not a valid floating point value"},
    {Direction::Inverse, "5925538.247 994607550.183", "column 2 (Y)",
     "Y 994607550.183 has the zone digits 994, and the 6-degree zones are 1 to 60"},
    {Direction::Inverse, "15925538.247 4607550.183", "column 1 (X)",
     "the result, latitude 143.166922202798, is beyond 90 degrees: X is no northing of this "
     "zone"},
    {Direction::Inverse, "5925538.247", "",
     "wrong number of fields: 1, expected 2 (X Y) or 3 (X Y CM)"},
};

TEST(ErrorPath, FailingLinesAreReportedWithoutAnException) {
  gk::InitNumericEnvironment();
  geodesy::Transforms transforms;
  for (const Case& c : kCases) {
    Layout layout;
    layout.direction = c.direction;
    RecordConverter converter(layout, false);
    std::string line;
    Outcome outcome;
    // Read after the converter is built, so the difference covers ConvertLine alone.
    const int before = thrown;
    converter.ConvertLine(c.line, Row::Data, line, transforms, outcome, 1);
    EXPECT_EQ(thrown - before, 0) << c.line;
    EXPECT_FALSE(outcome.ok) << c.line;
    EXPECT_EQ(outcome.where, c.where) << c.line;
    EXPECT_EQ(outcome.error, c.error) << c.line;
  }
  // The counter sees a throw.
  const int before = thrown;
  // Without this check, a hook that was never reached would also give the zeros above.
  try {
    throw std::runtime_error("counted");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(thrown - before, 1);
}

}  // namespace
}  // namespace records
