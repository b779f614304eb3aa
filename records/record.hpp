#pragma once
// Batch records: which fields hold the values (the legacy layouts, or the
// columns named by --columns), and what is written for a record: the legacy
// result line, or the record as read with the result columns appended.
//
// Legacy layouts, fields separated by blanks and tabs:
//   forward  LAT_D LAT_M LAT_S LON_D LON_M LON_S CM ZONE_TYPE   (the window's)
//            LAT LON CM ZONE_TYPE    (one-field angles, see angles.hpp)
//   inverse  X Y    X Y CM (3-degree zone about CM, with --zone3 column)

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "angles.hpp"
#include "documents.hpp"
#include "lines.hpp"
#include "fields.hpp"
#include "point.hpp"

namespace records {

// forward and inverse convert; sheet names the map sheets of a point.
enum class Direction { Forward, Inverse, Sheet };
// table: the record as read with the results after it; geojson, gpx, kml:
// documents of WGS 84 positions (documents.hpp).
enum class Format { Legacy, Table, GeoJson, Gpx, Kml };
inline bool IsDocument(Format f) { return f >= Format::GeoJson; }
inline DocumentType DocumentOf(Format f) {
  return f == Format::Gpx ? DocumentType::Gpx : f == Format::Kml ? DocumentType::Kml
                                                                 : DocumentType::GeoJson;
}

// 1-based column numbers; 0: not in the record.
struct Columns {
  int lat = 0, lon = 0;                                            // one-field angles
  int latd = 0, latm = 0, lats = 0, lond = 0, lonm = 0, lons = 0;  // the window's six fields
  int cm = 0, zone = 0;
  int x = 0, y = 0;
  int id = 0;  // the name of a GPX or KML point
};

// Reads a --columns LIST ("lat=2,lon=3,cm=5"). Returns an empty string, or
// what is wrong with it.
std::string ReadColumns(std::string_view list, Direction direction, Columns& columns);

struct Layout {
  Direction direction = Direction::Forward;
  bool decimal_degrees = false;  // one value an angle, and written so by inverse
  bool zone3 = false;            // inverse: every point in the 3-degree zone about zone3_cm
  std::string zone3_cm;
  bool zone3_column = false;  // inverse: a third field is the central meridian of its point
  geodesy::Settings settings;
  char delimiter = 0;  // 0: runs of blanks and tabs
  bool has_columns = false;
  Columns columns;
  // Forward, for records without these columns.
  std::string central_meridian = "auto", zone_type = "6";
  Format format = Format::Legacy;
  char output_delimiter = 0;  // table: 0 for the input's
  int skip = 0;               // header rows at the start of the input
  int sheet_scale = 0;        // sheet: only the sheets of this scale (0: every scale)
};

// What a line of the input is.
enum class Row { Data, Header, LastHeader };

// What became of one line.
struct Outcome {
  bool ok = false;
  bool has_line = false;  // a line to write (false: none, as for a comment in legacy)
  bool point = false;     // the line held a point (not a comment, empty or header)
  std::string where;      // the column an error is about ("column 3 (latitude seconds)"), or ""
  std::string error;      // when not ok
  std::string warning;    // may be set when ok; changes nothing else
};

// Converts lines and records; one per thread.
class RecordConverter {
 public:
  explicit RecordConverter(const Layout& layout);

  // A line of the input without its line end. The line to write, if any, is
  // appended to line, without a line end; for a document, its point, as
  // documents.hpp appends it. line_number names a GPX or KML point that has
  // no ID column.
  void ConvertLine(std::string_view text, Row row, std::string& line,
                   geodesy::Transforms& transforms, Outcome& outcome, long long line_number = 1);
  // The last header row of the input: its fields name the properties of a
  // document's points (without it, "column_N"). The same text again changes
  // nothing.
  void UseHeader(const std::string& row);
  // A record already split into fields (a single point from the arguments).
  void ConvertFields(const std::string_view* fields, std::size_t count, std::string& line,
                     geodesy::Transforms& transforms, Outcome& outcome);

 private:
  void Convert(const std::string_view* f, std::size_t count, std::string& line,
               geodesy::Transforms& transforms, Outcome& outcome);
  void Forward(const std::string_view* f, std::size_t count, std::string& line,
               geodesy::Transforms& transforms, Outcome& outcome);
  void Inverse(const std::string_view* f, std::size_t count, std::string& line,
               geodesy::Transforms& transforms, Outcome& outcome);
  void Sheets(const std::string_view* f, std::size_t count, std::string& line,
              geodesy::Transforms& transforms, Outcome& outcome);
  // A sheet's frame: its corners as latitude, longitude and X, Y.
  void Frame(std::string_view name, std::string& line, geodesy::Transforms& transforms,
             Outcome& outcome);
  // The angles of a forward or sheet record, and the texts they echo.
  void ReadAngles(const std::string_view* f, const Columns& c, geodesy::AngleTexts* latitude,
                  geodesy::AngleTexts* longitude, gk::EchoedAngle* echo);
  void AppendRecord(std::string& line, const std::string_view* f, std::size_t count) const;
  // Quotes the number appended at `at` if the output delimiter is in it.
  void QuoteIfNeeded(std::string& line, std::size_t at) const;
  // A document's point: the record's fields and the two result texts as
  // properties.
  void AppendPoint(std::string& line, const std::string_view* f, std::size_t count,
                   double latitude, double longitude, const char* const (&names)[2],
                   const std::string (&results)[2]);
  const std::string& NameOfColumn(std::size_t index);
  // Where the record being converted has an input, worked out on a failure:
  // its column (0: an option gave it) and the text it was read from.
  int ColumnOf(geodesy::Input input) const;
  std::string_view TextOf(geodesy::Input input, const std::string_view* f) const;

  const Layout& layout_;
  char out_delimiter_;
  int needed_;  // the highest column that --columns names
  std::unique_ptr<DelimitedSplitter> splitter_;
  std::vector<std::string_view> fields_;
  AngleParts latitude_, longitude_;
  Columns current_;  // the columns of the record being converted
  geodesy::ForwardPoint forward_point_;
  gk::EchoedAngle echo_[2];
  geodesy::ForwardResult forward_;
  geodesy::InverseResult inverse_;
  // Documents: the property names of the columns, the header's or
  // "column_N", and the UTF-8 texts of the point being written.
  const std::string* header_ = nullptr;
  std::vector<std::string> names_;
  long long line_number_ = 1;
  std::string_view line_text_;  // the line being converted, "" for fields
  std::string texts_;
  std::vector<std::size_t> ends_;  // of each field's text in texts_
  std::vector<Property> properties_;
};

// The two header lines of the direction, UTF-8.
const char* HeaderLine(Direction direction, int which);

// Writes lines as UTF-8 with LF, or as Windows-1251 with CR LF: byte for
// byte what a saved result log holds. A table's lines are written with their
// bytes unchanged (CR LF with cp1251), so that names in any encoding stay.
class LineEncoder {
 public:
  LineEncoder(bool cp1251, bool transcode = true) : cp1251_(cp1251), transcode_(transcode) {}
  // Appends the line (UTF-8, no line end) and its line end to out.
  void Append(std::string& out, std::string_view utf8) const;
  // The same for text of several lines, LF between them.
  void AppendLines(std::string& out, std::string_view utf8) const;

 private:
  bool cp1251_, transcode_;
};

}  // namespace records
