// Fuzz target: map sheets. The first byte chooses: even, the rest is a
// sheet's name; odd, the next 8 bytes are a position.
// Properties, a name: FrameOf gives a frame or a PointError; a frame's own
// sheet (the one of its scale that holds its centre) has the same frame,
// or, for a name of sheets published side by side, that sheet's published
// name.
// A position (half arc seconds in the series' range): every sheet that
// SheetsOf names, and the sheets published with it, hold the point (south and west edges in, north and east
// out, except at 90 degrees and 180), and its name reads back to its frame.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errors.hpp"
#include "fpu.hpp"
#include "point.hpp"
#include "sheets.hpp"

namespace {

bool SameFrame(const geodesy::SheetFrame& a, const geodesy::SheetFrame& b) {
  return a.scale == b.scale && a.south == b.south && a.west == b.west && a.height == b.height &&
         a.width == b.width && a.zone == b.zone;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  gk::InitNumericEnvironment();
  if (data[0] % 2 == 0) {
    const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
    geodesy::SheetFrame frame;
    try {
      frame = geodesy::FrameOf(name);
    } catch (const geodesy::PointError&) {
      return 0;
    }
    if (frame.height <= 0 || frame.width <= 0 || frame.south < 0 || frame.west < 0 ||
        frame.south + frame.height > 90 * 7200 || frame.west + frame.width > 360 * 7200)
      std::abort();
    const auto sheets =
        geodesy::SheetsOf(frame.south + frame.height / 2, frame.west + frame.width / 2, frame.scale);
    // A name of sheets published side by side: their published name.
    const std::string& own =
        name.find(',') == std::string::npos ? sheets.at(0).name : sheets.at(0).published;
    if (sheets.size() != 1 || own.empty() || !SameFrame(geodesy::FrameOf(own), frame))
      std::abort();
    return 0;
  }
  if (size < 9) return 0;
  std::uint32_t raw[2];
  std::memcpy(raw, data + 1, sizeof raw);
  const long long lat = raw[0] % (90 * 7200 + 1), lon = raw[1] % (360 * 7200 + 1);
  std::vector<geodesy::Sheet> sheets;
  try {
    sheets = geodesy::SheetsOf(lat, lon);
  } catch (const geodesy::PointError&) {
    // Only the polar sheets refuse: they are not divided.
    if (lat < 88 * 7200) std::abort();
    sheets = geodesy::SheetsOf(lat, lon, 1000000);
  }
  for (const geodesy::Sheet& sheet : sheets) {
    for (const std::string& name : {sheet.name, sheet.published}) {
      if (name.empty()) continue;
      const geodesy::SheetFrame f = geodesy::FrameOf(name);
      const bool in_lat = (lat >= f.south && lat < f.south + f.height) ||
                          (lat == 90 * 7200 && f.south + f.height == lat);
      const bool in_lon = (lon >= f.west && lon < f.west + f.width) ||
                          (lon == 360 * 7200 && f.west + f.width == lon);
      if (!in_lat || !in_lon || f.scale != sheet.scale) std::abort();
    }
  }
  return 0;
}
