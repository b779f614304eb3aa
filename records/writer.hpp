#pragma once
// The writers of the output formats, one a format, behind one interface: a
// head before everything, each record that converted, each record that
// failed, the rows that hold no record, and a tail at the normal end of a
// run. The batch and the single point drive them alike: a writer appends
// text, the caller decides where it goes. The formats are the rows of the
// table in formats.cpp; a new format is a writer in a file of its own and
// a row there.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "encoding.hpp"
#include "layout.hpp"
#include "lines.hpp"
#include "grid.hpp"
#include "point.hpp"
#include "sheets.hpp"

namespace records {

// A sheet's frame: its corners as the forward line writes them.
struct FrameResult {
  std::string_view name;  // as typed
  int scale = 0, zone = 0, central_meridian = 0;
  using Corner = geodesy::FrameCorners::Corner;  // the texts converted, and X, Y
  Corner corners[4];
  // For the formats that draw it (Format::areas): the frame as a ring in
  // the datum of the settings.
  std::vector<geodesy::RingPoint> ring;
};

// What one record became. The fields and the text are the record as read;
// one of the results is set, by the direction and the record's shape.
struct Converted {
  const std::string_view* fields = nullptr;
  std::size_t count = 0;
  std::string_view text;      // the line as read; "" for a point from the arguments
  long long line_number = 1;  // names a GPX or KML point that has no ID column
  // forward and sheet: the angles as typed
  const gk::EchoedAngle* echo = nullptr;  // [2]: latitude, longitude
  const geodesy::ForwardResult* forward = nullptr;
  // inverse: X and Y as typed, the result and the form of its angles
  std::string_view x, y;
  const geodesy::InverseResult* inverse = nullptr;
  gk::AngleForm form = gk::AngleForm::Dms;
  const std::vector<geodesy::Sheet>* sheets = nullptr;
  const FrameResult* frame = nullptr;
  const geodesy::GridLine* grid_line = nullptr;  // a line of a kilometre grid
};

class Writer {
 public:
  virtual ~Writer() = default;

  // Written once, before any record: a document's head.
  virtual void Head(std::string&) const {}
  // Whether the head names the columns of the header row (a KML's
  // Schema): it waits for UseHeader.
  virtual bool HeadAfterHeader() const { return false; }
  // Written before the first record that converted: the --header lines.
  virtual void BeforeFirstSuccess(std::string&) const {}
  // A record that converted: appends its text to line, without a line end.
  // Returns whether it wrote one (a zone type other than 6 or 3 writes
  // none in the legacy lines). @exception geodesy::PointError the format
  // cannot hold the record
  virtual bool Record(const Converted& record, std::string& line) = 0;
  // A record that failed, with its fields (quoting_failed: the line could
  // not even be split, and only its text is known). Returns whether it
  // wrote a line: a table keeps row N as row N.
  virtual bool Failed(const Converted&, bool /*quoting_failed*/, std::string&) const {
    return false;
  }
  // A row that holds no record: a comment, an empty line, a header row.
  virtual bool Passed(std::string_view, Row, std::string&) const { return false; }
  // The fields of the last header row: the names of the columns.
  virtual void UseHeader(const std::vector<std::string_view>&) {}
  // How the lines that records wrote end, or nullptr for a document, whose
  // records carry their own.
  virtual const LineEncoder* Lines() const { return nullptr; }
  // The text of the first records after the head, before it is written.
  virtual void StartRecords(std::string&) const {}
  // Written once, at the normal end of a run: a document's tail.
  virtual void Tail(std::string&) const {}

  // A writer of a file of its own (a GIS or CAD layer through GDAL): the
  // records that the converting threads' writers made are handed, in input
  // order, to the one writer of the run, which writes them into the file.
  virtual bool OwnsOutput() const { return false; }
  // Writes records as Record made them; a record the file cannot take is
  // left out, its line number and why added to errors.
  virtual void Take(std::string_view, std::vector<std::pair<long long, std::string>>&) {}
  // The end of the run: complete, the file takes its name; else it is
  // left unwritten. @exception gk::Exception the file could not be written
  virtual void Finish(bool) {}
};

// The formats, in the order --help names them.
std::span<const Format* const> Formats();
// The format of that name, or nullptr.
const Format* FindFormat(std::string_view name);
// Their names joined by "|", for --help.
const char* FormatNames();
// The format that writes a file of this name (by its extension), or nullptr;
// the extensions, blank-separated.
const Format* FormatOfFile(std::string_view path);
std::string FormatExtensions();

// The two header lines of the direction, UTF-8.
const char* HeaderLine(Direction direction, int which);

// A frame's lines, as every format that holds frames writes them.
void AppendFrameLines(std::string& line, const FrameResult& frame);

}  // namespace records
