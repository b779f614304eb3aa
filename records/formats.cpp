// The output formats: a row each, in the order --help names them. Each
// format's writer is in a file of its own.

#include <cctype>
#include <string>

#include "writer.hpp"

namespace records {

// Keeps one table of pointers to the output formats and answers lookups by name or file extension
// from it, along with the joined lists of both. Searches run from the front and stop at the first
// match, so table order settles ties as well as listings. Two further helpers supply header lines
// and the text of a frame with its corners.
extern const Format kTableFormat, kGeoJsonFormat, kGpxFormat, kKmlFormat;
#ifdef GK_WITH_GDAL
extern const Format kGpkgFormat, kShpFormat, kFgbFormat, kCsvLayerFormat, kDxfFormat;
#endif

namespace {

const Format* const kFormats[] = {
    &kLegacyFormat, &kTableFormat, &kGeoJsonFormat, &kGpxFormat, &kKmlFormat,
#ifdef GK_WITH_GDAL
    &kGpkgFormat,   &kShpFormat,   &kFgbFormat,     &kCsvLayerFormat, &kDxfFormat,
#endif
};

}  // namespace

std::span<const Format* const> Formats() { return kFormats; }

const Format* FindFormat(std::string_view name) {
  for (const Format* f : kFormats)
    if (name == f->name) return f;
  return nullptr;
}

const Format* FormatOfFile(std::string_view path) {
  for (const Format* f : kFormats) {
    const std::string_view ext = f->extension;
    // A path no longer than the extension cannot match, which also keeps the subtraction below
    // from wrapping.
    if (ext.empty() || path.size() <= ext.size()) continue;
    const std::string_view tail = path.substr(path.size() - ext.size());
    bool same = true;
    // Only the path's letters are lowered, so a format's extension must itself be in lower case to
    // match.
    for (std::size_t i = 0; i < ext.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(tail[i])) == ext[i];
    if (same) return f;
  }
  return nullptr;
}

std::string FormatExtensions() {
  std::string list;
  for (const Format* f : kFormats)
    if (*f->extension) list.append(list.empty() ? "" : " ").append(f->extension);
  return list;
}

const char* FormatNames() {
  // Built once, on the first call; being static, it keeps the returned pointer valid after the
  // function returns.
  static const std::string names = [] {
    std::string s;
    for (const Format* f : kFormats) s.append(s.empty() ? "" : "|").append(f->name);
    return s;
  }();
  return names.c_str();
}

const char* HeaderLine(Direction direction, int which) {
  if (direction == Direction::Forward)
    return which == 1 ? gk::kForwardHeader1 : gk::kForwardHeader2;
  // Any value of which other than 1 gives the second header.
  return which == 1 ? gk::kInverseHeader1 : gk::kInverseHeader2;
}

void AppendFrameLines(std::string& line, const FrameResult& f) {
  line.append(f.name).append("  1:").append(std::to_string(f.scale));
  line.append("  zone ").append(std::to_string(f.zone));
  line.append(", central meridian ").append(std::to_string(f.central_meridian));
  for (const FrameResult::Corner& k : f.corners) {
    line.append("\n").append(k.name).append("  ");
    gk::AppendForwardLine(line, {{k.lat[0], k.lat[1], k.lat[2]}}, {{k.lon[0], k.lon[1], k.lon[2]}},
                          k.numbers, true);
  }
}

}  // namespace records
