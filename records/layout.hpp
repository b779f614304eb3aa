#pragma once
// Which fields of a record hold the values, and how the records of a run are
// laid out and written: the legacy layouts, or the columns named by
// --columns; the output format; the conversion settings.
//
// Legacy layouts, fields separated by blanks and tabs:
//   forward  LAT_D LAT_M LAT_S LON_D LON_M LON_S CM ZONE_TYPE   (the window's)
//            LAT LON CM ZONE_TYPE    (one-field angles, see angles.hpp)
//   inverse  X Y    X Y CM (3-degree zone about CM, with --zone3 column)
//   sheet    LAT LON    LAT_D LAT_M LAT_S LON_D LON_M LON_S    a sheet's name

#include <memory>
#include <string>
#include <string_view>

#include "lines.hpp"
#include "point.hpp"

namespace records {

// forward and inverse convert; sheet names the map sheets of a point.
enum class Direction { Forward, Inverse, Sheet };

// 1-based column numbers; 0: not in the record.
struct Columns {
  int lat = 0, lon = 0;                                            // one-field angles
  int latd = 0, latm = 0, lats = 0, lond = 0, lonm = 0, lons = 0;  // the window's six fields
  int cm = 0, zone = 0;
  int x = 0, y = 0;
  int id = 0;  // the name of a GPX or KML point
  int h = 0;   // a height, the Z of a layer's point
};

// Reads a --columns LIST ("lat=2,lon=3,cm=5"). Returns an empty string, or
// what is wrong with it.
std::string ReadColumns(std::string_view list, Direction direction, Columns& columns);

// The highest column that the columns name.
int MaxColumn(const Columns& columns);
// Whether the columns name column n.
bool Names(const Columns& columns, int n);

// The column that holds an input (0: none does), and how an error names the
// input: "latitude seconds", "Y".
int ColumnOf(const Columns& columns, geodesy::Input input);
const char* InputName(geodesy::Input input);

class Writer;
struct Layout;

// An output format: its name, what it is (for the options that only some
// formats take), and how its writer is made. The formats are the rows of
// the table in formats.cpp.
struct Format {
  const char* name;
  const char* extension;  // of --output FILE that picks the format: ".gpkg"; "" for none
  bool result_lines;     // the windows' result lines: --header, and --cp1251 transcodes them
  bool delimited;        // each record as read with result columns: --output-delimiter
  bool wgs84_positions;  // a document of WGS 84 positions: --datum wgs84, UTF-8, no sheets
  bool names_points;     // names points by their line numbers (the batch counts its lines)
  bool layer;            // a GIS or CAD layer that its writer writes to --output FILE
  // A writer for one thread; cp1251: Windows-1251 with CR LF line ends.
  std::unique_ptr<Writer> (*make)(const Layout& layout, bool cp1251);
};

// The default format, the windows' result lines.
extern const Format kLegacyFormat;

struct Layout {
  Direction direction = Direction::Forward;
  // Dms: forward and sheet records hold angles as three fields or one (by
  // their count or columns), inverse writes "D M S"; DecimalDegrees (--dd):
  // one value an angle, and written so by inverse.
  gk::AngleForm angle_form = gk::AngleForm::Dms;
  bool zone3 = false;            // inverse: every point in the 3-degree zone about zone3_cm
  std::string zone3_cm;
  bool zone3_column = false;  // inverse: a third field is the central meridian of its point
  geodesy::Settings settings;
  char delimiter = 0;  // 0: runs of blanks and tabs
  bool has_columns = false;
  Columns columns;
  // Forward, for records without these columns.
  std::string central_meridian = "auto", zone_type = "6";
  const Format* format = &kLegacyFormat;
  char output_delimiter = 0;  // table: 0 for the input's
  int skip = 0;               // header rows at the start of the input
  int sheet_scale = 0;        // sheet: only the sheets of this scale (0: every scale)
  std::string output;         // --output FILE; "" for standard output
  bool bom = false;           // UTF-8 text (and a CSV layer) starts with a byte order mark
  // Inverse from a GIS layer in the CRS of this 6-degree zone (EPSG:28400 +
  // zone): a Y whose zone digits are another zone's is an error; 0: none.
  int crs_zone = 0;

  // The delimiter that written records put between their fields.
  char FieldDelimiter() const {
    const char d = output_delimiter ? output_delimiter : delimiter;
    return d ? d : ' ';
  }
  // The delimiter for AppendField: 0 for blank-separated records.
  char QuotingDelimiter() const { return output_delimiter ? output_delimiter : delimiter; }
};

// What a line of the input is.
enum class Row { Data, Header, LastHeader };

}  // namespace records
