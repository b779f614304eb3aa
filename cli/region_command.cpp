/*
 * Turns two opposite corners in degrees into the names of the map sheets for the box between them.
 * The corners are parsed, ordered, shifted to SK-42 if given in another datum, and rounded outward
 * for the sheet search. The names then go out as plain lines, or become the input of RunBatch when
 * the format has WGS 84 positions or a layer.
 */
#include "region_command.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "numtext.hpp"
#include "sheets.hpp"
#include "transforms.hpp"

namespace gkconv {

std::string ReadCorners(std::span<const std::string> texts, double (&degrees)[4]) {
  for (int k = 0; k < 4; ++k) {
    gk::Extended e;
    if (!gk::TryParseNumber(texts[k], gk::DecimalSeparator, e) || !std::isfinite(e))
      return "--region: '" + texts[k] + "' is not a number of degrees (LAT1 LON1 LAT2 LON2)";
    degrees[k] = static_cast<double>(e);
  }
  return "";
}

int RunRegion(const std::vector<std::string>& corners, const BatchOptions& options) {
  constexpr std::size_t kMostSheets = 100000;
  auto fail = [&](const std::string& message) {
    WriteAll(options.err_fd, ErrorLine("", message));
    return 1;
  };
  double v[4];
  if (std::string e = ReadCorners(corners, v); !e.empty()) return fail(e);
  const geodesy::Settings& settings = options.layout.settings;
  double south = std::min(v[0], v[2]), north = std::max(v[0], v[2]);
  double west = std::min(v[1], v[3]), east = std::max(v[1], v[3]);
  std::vector<std::string> names;
  try {
    if (!settings.datum.IsSk42()) {
      // The region's corners in SK-42, and the box that holds them.
      geodesy::Transforms transforms;
      // The shift can differ from corner to corner, so no single corner is sure to hold an
      // extreme.
      double lat[4] = {south, south, north, north}, lon[4] = {west, east, west, east};
      for (int k = 0; k < 4; ++k) transforms.ToSk42(settings.datum, lat[k], lon[k]);
      south = std::min({lat[0], lat[1], lat[2], lat[3]});
      north = std::max({lat[0], lat[1], lat[2], lat[3]});
      west = std::min({lon[0], lon[1], lon[2], lon[3]});
      east = std::max({lon[0], lon[1], lon[2], lon[3]});
    }
    // Units are half seconds, 7200 to a degree, with longitude counted from 180 west. A latitude
    // of 55.00001 is 396000.072 units: 396000 as the south edge, 396001 as the north.
    names = geodesy::SheetsInRegion(
        static_cast<long long>(std::floor(south * 7200)),
        static_cast<long long>(std::floor((west + 180) * 7200)),
        static_cast<long long>(std::ceil(north * 7200)),
        static_cast<long long>(std::ceil((east + 180) * 7200)), options.layout.sheet_scale,
        kMostSheets);
  } catch (const gk::Exception& e) {
    return fail(e.message());
  }
  std::string text;
  for (const std::string& name : names) text.append(name).append("\n");
  const records::Format& format = *options.layout.format;
  if (!format.wgs84_positions && !format.layer) {
    WriteAll(options.out_fd, text);
    // Reached only when the write succeeded, since WriteAll throws otherwise.
    if (options.complete) *options.complete = true;
    return 0;
  }
  // Documents and layers: the names as a batch, each a frame.
  const int fd = memfd_create("gkconv-region", MFD_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot hold the sheets' names: ") + std::strerror(errno));
  WriteAll(fd, text);
  // Writing left the offset at the end of the file, where a read would find nothing.
  lseek(fd, 0, SEEK_SET);
  const int status = RunBatch(fd, "the region", options);
  close(fd);
  return status;
}

}  // namespace gkconv
