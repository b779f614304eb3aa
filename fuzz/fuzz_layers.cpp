// Fuzz target: a GIS file of any bytes, read as the records of gkconv
// --batch FILE. Byte 0 picks the kind it is read as (GPX, KML, GeoJSON),
// under its name, and whether the command reads X and Y; the rest is the
// file.
// Properties: the reader returns its text or a clear error, never crashes;
// on success every line after the header has the header's number of fields
// (tabs outside quotes), and no field holds a line break.

#include <cpl_vsi.h>
#include <gdal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fpu.hpp"
#include "layer_input.hpp"

extern "C" bool gk_layer_read(const records::LayerQuery& query, int fd,
                              records::LayerText& info);

namespace {

// The fields of a line: tabs outside double quotes, plus one.
int FieldsOf(std::string_view line) {
  int fields = 1;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == '\t' && !quoted) ++fields;
  }
  if (quoted) std::abort();  // a quote left open: the line would not read
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    GDALAllRegister();
    CPLSetErrorHandler(CPLQuietErrorHandler);
    return true;
  }();
  (void)registered;
  if (size == 0) return 0;
  gk::InitNumericEnvironment();
  static const char* const kNames[] = {"/vsimem/fuzz.gpx", "/vsimem/fuzz.kml",
                                       "/vsimem/fuzz.geojson"};
  static const char* const kKinds[] = {"GPX", "KML", "GeoJSON"};
  const char* path = kNames[data[0] % 3];
  VSILFILE* file = VSIFileFromMemBuffer(path, const_cast<GByte*>(data + 1), size - 1, FALSE);
  if (!file) return 0;
  VSIFCloseL(file);
  const int fd = memfd_create("fuzz-layer", MFD_CLOEXEC);
  records::LayerText info;
  const bool ok =
      gk_layer_read({path, kKinds[data[0] % 3], "", "", (data[0] & 4) != 0, {}}, fd, info);
  VSIUnlink(path);
  if (!ok) {
    if (info.error.empty()) std::abort();  // a failure says why
    close(fd);
    return 0;
  }
  std::string text(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
  pread(fd, text.data(), text.size(), 0);
  close(fd);
  std::string_view rest = text;
  long long lines = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) std::abort();  // every line ends
    if (FieldsOf(rest.substr(0, end)) != info.columns) std::abort();
    rest.remove_prefix(end + 1);
    ++lines;
  }
  if (lines != info.points + 1) std::abort();  // the header, then a line a point
  return 0;
}
