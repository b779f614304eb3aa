/*
 * Turns one kilometre-grid request into written output. The corner texts are parsed into the
 * request and the lines computed once; the result then goes out as a delimited table built here,
 * through a layer writer that owns its output and reports errors by record, or as a document put
 * together from head, records and tail. Bad corners or a failed computation end the run with a
 * message and status 1 before any output is opened.
 */
#include "grid_command.hpp"

#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>

#include "region_command.hpp"
#include "documents.hpp"
#include "fields.hpp"
#include "fpu.hpp"
#include "lines.hpp"
#include "numtext.hpp"
#include "output.hpp"
#include "output_place.hpp"
#include "writer.hpp"

namespace gkconv {

namespace {

// Degrees with 9 decimals (a tenth of a millimetre on the ground).
std::string Degrees(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", v);
  std::string s = text;
  // A point in the printed number becomes gk::DecimalSeparator: 55.5 reads 55,500000000 when that
  // is a comma.
  for (char& c : s)
    if (c == '.') c = gk::DecimalSeparator;
  return s;
}

std::string Metres(gk::Extended v) {
  std::string s;
  gk::AppendY(s, v);
  return s;
}

}  // namespace

int RunGrid(const GridOptions& o) {
  gk::InitNumericEnvironment();
  geodesy::GridRequest q = o.request;
  double corners[4];
  if (std::string e = ReadCorners(o.corners, corners); !e.empty()) {
    WriteAll(STDERR_FILENO, ErrorLine("", e));
    return 1;
  }
  q.lat1 = corners[0], q.lon1 = corners[1], q.lat2 = corners[2], q.lon2 = corners[3];
  geodesy::Transforms transforms;
  std::vector<geodesy::GridLine> lines;
  try {
    lines = geodesy::KilometreGrid(o.settings, q, transforms);
  } catch (const gk::Exception& e) {
    WriteAll(STDERR_FILENO, ErrorLine("", e.message()));
    return 1;
  }
  const records::Format& format = *o.format;
  // Text goes to --output FILE under its own name only once it is whole.
  std::unique_ptr<records::ReplacingFile> file;
  int out_fd = STDOUT_FILENO;
  // A layer gets the file name through its layout instead, so no replacing file is opened for it.
  if (!o.output.empty() && !format.layer) {
    file = std::make_unique<records::ReplacingFile>(o.output);
    out_fd = file->fd();
  }
  std::string out;
  if (!format.wgs84_positions && !format.layer) {
    // A vertex a row, with its line's axis, value, kilometre and label.
    const char d = o.delimiter ? o.delimiter : ' ';
    out += std::string("axis") + d + "value" + d + "km" + d + "label" + d + "lat" + d + "lon\n";
    for (const geodesy::GridLine& line : lines) {
      const std::string head = std::string(1, line.axis) + d + Metres(line.value) + d +
                               std::to_string(line.km) + d + line.label + d;
      for (const geodesy::RingPoint& p : line.points)
        out += head + Degrees(p.lat) + d + Degrees(p.lon) + "\n";
    }
    WriteAll(out_fd, out);
    if (file) file->Commit();
    return 0;
  }
  // Documents and layers: each line a record of the format's writer.
  records::Layout layout;
  layout.direction = records::Direction::Sheet;
  layout.format = &format;
  layout.output = o.output;
  layout.settings = o.settings;
  const std::unique_ptr<records::Writer> writer = format.make(layout, false);
  std::string records_text;
  long long number = 0;
  for (const geodesy::GridLine& line : lines) {
    records::Converted r;
    // The record points into `lines`, so the vector must not change while the writer may still use
    // it.
    r.grid_line = &line;
    r.line_number = ++number;
    writer->Record(r, records_text);
  }
  if (writer->OwnsOutput()) {
    std::vector<std::pair<long long, std::string>> errors;
    writer->Take(records_text, errors);
    for (const auto& [line, message] : errors)
      WriteAll(STDERR_FILENO, ErrorLine("line " + std::to_string(line) + ": ", message));
    // The writer learns here whether any record failed, and a single failure also makes the status
    // 1.
    writer->Finish(errors.empty());
    return errors.empty() ? 0 : 1;
  }
  // The records were gathered in a string of their own, so the head is written after the writer
  // has seen them all.
  writer->Head(out);
  writer->StartRecords(records_text);
  out += records_text;
  writer->Tail(out);
  WriteAll(out_fd, out);
  if (file) file->Commit();
  return 0;
}

}  // namespace gkconv
