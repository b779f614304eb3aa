/*
 * Turns one record, given as a line or as ready fields, into output text appended to the caller's
 * string. ConvertLine deals with header rows, comments and blank lines and splits the rest;
 * ConvertFields skips that step; both hand over to Convert, which runs Forward, Inverse or Sheets
 * and turns a thrown error into a failed outcome. Those three first set current_ to the columns
 * this record really uses, because ColumnOf and TextOf read it afterwards to say where an error
 * lies. Scratch members are overwritten by the next record, so a converter handles one record at a
 * time. ReadColumns parses the column list beforehand, and LineEncoder gives finished lines their
 * encoding and line ends.
 */
#include "record.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <initializer_list>

#include "cp1251.hpp"
#include "elementary.hpp"
#include "errors.hpp"
#include "lines.hpp"
#include "numtext.hpp"

namespace records {

using geodesy::Input;

namespace {

// The size rests on Y being the last enumerator; one added after it would index past the names
// when Convert reports an error.
constexpr int kInputs = static_cast<int>(Input::Y) + 1;  // the names below

// Indexed by the numeric value of Input, so the order must follow the enumeration. Convert looks a
// name up only for a nonzero value, which leaves the first entry empty.
const char* const kInputNames[kInputs] = {
    "",
    "latitude degrees",
    "latitude minutes",
    "latitude seconds",
    "latitude",
    "longitude degrees",
    "longitude minutes",
    "longitude seconds",
    "longitude",
    "central meridian",
    "zone type",
    "X",
    "Y",
};

// Ties a name in the list to the field it sets through a pointer to member, so that parsing and
// the test for repeated columns need no switch over the fields.
struct ColumnName {
  const char* name;
  int Columns::*member;
  bool angles, plane;  // a name of forward and sheet records, of inverse ones
};

// A name is accepted only when its flag for the direction is set: "x" is refused in a forward
// list, while "cm" and "id" serve both.
const ColumnName kColumnNames[] = {
    {"lat", &Columns::lat, true, false},   {"lon", &Columns::lon, true, false},
    {"latd", &Columns::latd, true, false}, {"latm", &Columns::latm, true, false},
    {"lats", &Columns::lats, true, false}, {"lond", &Columns::lond, true, false},
    {"lonm", &Columns::lonm, true, false}, {"lons", &Columns::lons, true, false},
    {"cm", &Columns::cm, true, true},      {"zone", &Columns::zone, true, false},
    {"x", &Columns::x, false, true},       {"y", &Columns::y, false, true},
    {"id", &Columns::id, true, true},
};

// The highest column in use is the least number of fields a record must have: lat=2, lon=5, id=9
// needs 9. Unset columns are 0 and do not matter. NeedColumns checks this one number, and the
// reads such as f[c.x - 1] rely on it, so a column missing here could be read past the end of a
// record.
int MaxColumn(const Columns& c) {
  return std::max({c.lat, c.lon, c.latd, c.latm, c.lats, c.lond, c.lonm, c.lons, c.cm, c.zone,
                   c.x, c.y, c.id});
}

// " With -d , it reads as a number" when the text is no number with this
// decimal separator and is one with the other. Both are tried as values:
// DecimalSeparator is the whole process's, other threads read it.
std::string SeparatorHint(std::string_view text) {
  const char other = gk::DecimalSeparator == ',' ? '.' : ',';
  gk::Extended value;
  // With '.' in force, "12,5" passes all three tests and earns the hint; a text without a comma
  // leaves at the first one, before anything is parsed.
  if (text.find(other) == std::string_view::npos ||
      gk::TryParseNumber(text, gk::DecimalSeparator, value) ||
      !gk::TryParseNumber(text, other, value))
    return "";
  return std::string(" With -d ") + other + " it reads as a number";
}

// An empty text counts as blank too.
bool IsBlankOnly(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

// Returns an empty string on success and otherwise the message to show. The columns are cleared
// first and filled as items are read, so after an error they may be half set. A comma at the very
// end is accepted, since nothing is left to read after it; an empty item elsewhere matches no name
// and is refused, and an empty list fails the completeness test below.
std::string ReadColumns(std::string_view list, Direction direction, Columns& c) {
  c = Columns();
  // Sheet records take the same latitude and longitude names as forward ones.
  const bool forward = direction != Direction::Inverse;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    const std::size_t eq = item.find('=');
    // Without '=' the whole item becomes the name, so a bare "lat" does find its column; the
    // second half of the test below refuses it, before eq + 1 could wrap round to 0.
    const std::string_view name = item.substr(0, eq);
    const ColumnName* column = nullptr;
    for (const ColumnName& k : kColumnNames)
      if (name == k.name && (forward ? k.angles : k.plane)) column = &k;
    if (!column || eq == std::string_view::npos)
      return "--columns: '" + std::string(item) + "' is not NAME=N; " +
             (forward ? "forward names lat, lon (or latd, latm, lats, lond, lonm, lons), cm, zone, id"
                      : "inverse names x, y, cm, id");
    int n = 0;
    const std::string_view digits = item.substr(eq + 1);
    for (char ch : digits) n = (ch >= '0' && ch <= '9' && n < 100000) ? n * 10 + (ch - '0') : -1;
    // Columns count from 1 because 0 in a Columns field means that it is not set.
    if (digits.empty() || n < 1) return "--columns: '" + std::string(item) + "' needs a column from 1";
    int& slot = c.*(column->member);
    if (slot) return "--columns names " + std::string(name) + " twice";
    // Must run before the new number is stored, or the column would find itself and be reported as
    // a repeat.
    for (const ColumnName& k : kColumnNames)
      if (c.*(k.member) == n) return "--columns gives column " + std::to_string(n) + " twice";
    slot = n;
  }
  if (forward) {
    const bool one = c.lat || c.lon;
    const bool six = c.latd || c.latm || c.lats || c.lond || c.lonm || c.lons;
    // The two flags are equal when neither form is given and also when they are mixed, as in
    // lat=1,lond=2; both cases are refused. After that the chosen form must be complete.
    if (one == six || (one && !(c.lat && c.lon)) ||
        (six && !(c.latd && c.latm && c.lats && c.lond && c.lonm && c.lons)))
      return "--columns for forward: lat= and lon=, or all of latd=, latm=, lats=, lond=, lonm=, "
             "lons=";
  } else if (!c.x || !c.y) {
    return "--columns for inverse: x= and y= (and cm= for a 3-degree zone)";
  }
  return "";
}

// Gives the column an input came from in the current record, or 0 when it came from an option or
// from nowhere; Convert then names the option instead. When an angle sits in one field, its
// degrees, minutes and seconds all lead to that same column.
int RecordConverter::ColumnOf(Input input) const {
  const Columns& c = current_;
  // Looking at the latitude alone is enough: both ReadColumns and the built-in layouts set lat and
  // lon together.
  const bool one = c.lat != 0;
  switch (input) {
    case Input::LatitudeDegrees:
    case Input::Latitude:
      return one ? c.lat : c.latd;
    case Input::LatitudeMinutes:
      return one ? c.lat : c.latm;
    case Input::LatitudeSeconds:
      return one ? c.lat : c.lats;
    case Input::LongitudeDegrees:
    case Input::Longitude:
      return one ? c.lon : c.lond;
    case Input::LongitudeMinutes:
      return one ? c.lon : c.lonm;
    case Input::LongitudeSeconds:
      return one ? c.lon : c.lons;
    case Input::CentralMeridian:
      return c.cm;
    case Input::ZoneType:
      return c.zone;
    case Input::X:
      return c.x;
    case Input::Y:
      return c.y;
    case Input::None:
      break;
  }
  return 0;
}

// Finds the very text that was read as a number, for SeparatorHint to try again. An angle in one
// field was cut into parts by ReadAngle, so the part at fault is returned; the whole field would
// be no number under either separator. In decimal degrees the field itself is the number.
std::string_view RecordConverter::TextOf(Input input, const std::string_view* f) const {
  const bool parts = current_.lat != 0 && !layout_.decimal_degrees;
  switch (input) {
    case Input::LatitudeDegrees:
      if (parts) return latitude_.degrees;
      break;
    case Input::LatitudeMinutes:
      if (parts) return latitude_.minutes;
      break;
    case Input::LatitudeSeconds:
      if (parts) return latitude_.seconds;
      break;
    case Input::LongitudeDegrees:
      if (parts) return longitude_.degrees;
      break;
    case Input::LongitudeMinutes:
      if (parts) return longitude_.minutes;
      break;
    case Input::LongitudeSeconds:
      if (parts) return longitude_.seconds;
      break;
    default:
      break;
  }
  const int column = ColumnOf(input);
  // The column lies within the record, because the field count was checked before current_ could
  // lead here.
  if (column > 0) return f[column - 1];
  if (input == Input::CentralMeridian)
    return layout_.direction == Direction::Inverse ? layout_.zone3_cm : layout_.central_meridian;
  if (input == Input::ZoneType) return layout_.zone_type;
  return {};
}

// Without an output delimiter the input's is used. If both are 0, fields are joined by a single
// blank, and needed_ is 0 when no columns were named.
RecordConverter::RecordConverter(const Layout& layout)
    : layout_(layout),
      out_delimiter_(layout.output_delimiter ? layout.output_delimiter : layout.delimiter),
      needed_(MaxColumn(layout.columns)) {
  // An empty splitter_ is the mark of fields separated by blanks, which ConvertLine and UseHeader
  // test for.
  if (layout.delimiter) splitter_ = std::make_unique<DelimitedSplitter>(layout.delimiter);
}

void RecordConverter::AppendRecord(std::string& line, const std::string_view* f,
                                   std::size_t count) const {
  // The common case: the line as read is its fields joined by the output
  // delimiter (none trimmed, none to quote), and goes out as it is.
  const std::string_view text = line_text_;
  const char d = out_delimiter_ ? out_delimiter_ : ' ';
  // This compares addresses, not contents: the first field must start where the line starts and
  // the last must end where it ends.
  bool as_read = count > 0 && f[0].data() == text.data() &&
                 f[count - 1].data() + f[count - 1].size() == text.data() + text.size() &&
                 (out_delimiter_ == 0 || (text.find('"') == std::string_view::npos &&
                                          text.find('\r') == std::string_view::npos));
  // Neighbouring fields must lie exactly one character apart, and that character must be the
  // delimiter: "1 2" passes, but with two blanks between them the second field starts one too late
  // and the record is rebuilt. The address is compared first, so looking one character back stays
  // inside the line.
  for (std::size_t i = 1; as_read && i < count; ++i)
    as_read = f[i].data() == f[i - 1].data() + f[i - 1].size() + 1 && f[i].data()[-1] == d;
  if (as_read) {
    line += text;
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (i) line += out_delimiter_ ? out_delimiter_ : ' ';
    AppendField(line, f[i], out_delimiter_);
  }
}

namespace {
// The strings have to be emptied for each record, since Convert sets the place of an error only
// when it knows one and would otherwise leave the previous record's.
void Reset(Outcome& outcome) {
  outcome.ok = true;
  outcome.has_line = outcome.point = false;
  outcome.where.clear();
  outcome.error.clear();
  outcome.warning.clear();
}
}  // namespace

// Appends the result without a line end and reports in has_line whether there is anything to
// write. The point flag is set only for data, including a line that cannot be split, so headers
// and comments are not taken for points.
void RecordConverter::ConvertLine(std::string_view text, Row row, std::string& line,
                                  geodesy::Transforms& transforms, Outcome& outcome,
                                  long long line_number) {
  Reset(outcome);
  line_number_ = line_number;
  // Only a view is kept, and AppendRecord compares field addresses with it, so the text must stay
  // alive and unmoved until the call returns.
  line_text_ = text;
  const bool table = layout_.format == Format::Table;
  const char d = out_delimiter_ ? out_delimiter_ : ' ';
  // The first character of the first field settles both questions at once, whether the line is
  // blank and whether it is a comment, and saves a second scan. A line that fails here falls
  // through to the slower tests.
  if (!splitter_ && row == Row::Data) {  // the common case: split first, then look
    SplitBlanks(text, fields_);
    if (!fields_.empty() && fields_[0][0] != '#') {
      Convert(fields_.data(), fields_.size(), line, transforms, outcome);
      return;
    }
  }
  // The blank test must stand before the '#' test: for a blank line the search returns npos, which
  // is no valid index.
  if (row != Row::Data || IsBlankOnly(text) || text[text.find_first_not_of(" \t")] == '#') {
    // Header rows, comments and empty lines: a table keeps them as they are.
    if (!table) return;
    line += text;
    // Only the last header row gets the names of the added columns; earlier rows go out unchanged.
    if (row == Row::LastHeader) {
      if (layout_.direction == Direction::Sheet) {
        // A sheet_scale of 0 asks for all scales. The names match the cells Sheets appends as long
        // as SheetsOfPoint returns its sheets in this order.
        for (const int scale : geodesy::kSheetScales)
          if (layout_.sheet_scale == 0 || layout_.sheet_scale == scale)
            line.append(1, d).append("1:").append(std::to_string(scale));
      } else {
        const bool forward = layout_.direction == Direction::Forward;
        line.append(1, d).append(forward ? "X" : "B").append(1, d).append(forward ? "Y" : "L");
      }
    }
    outcome.has_line = true;
    return;
  }
  // A splitter exists here: a data line separated by blanks has either been converted above or has
  // left as blank or a comment. This holds while SplitBlanks and IsBlankOnly agree on what a blank
  // is.
  if (std::string e = splitter_->Split(text, fields_); !e.empty()) {
    outcome.ok = false;
    outcome.point = true;
    outcome.error = std::move(e);
    if (table) {
      // There are no usable fields, so the line is copied as read, followed by two empty results
      // as for a failed record in Convert.
      line.append(text).append(1, d).append(1, d);
      outcome.has_line = true;
    }
    return;
  }
  Convert(fields_.data(), fields_.size(), line, transforms, outcome);
}

void RecordConverter::ConvertFields(const std::string_view* fields, std::size_t count,
                                    std::string& line, geodesy::Transforms& transforms,
                                    Outcome& outcome) {
  Reset(outcome);
  // These fields have no source line, and a view left from an earlier ConvertLine may point to
  // text that is gone.
  line_text_ = {};
  Convert(fields, count, line, transforms, outcome);
}

// The one place where failures are caught. Output is built directly in the caller's string, so an
// error has to take back whatever was already appended.
void RecordConverter::Convert(const std::string_view* f, std::size_t count, std::string& line,
                              geodesy::Transforms& transforms, Outcome& outcome) {
  outcome.point = true;
  // Without this a wrong field count would be explained with the previous record's columns;
  // Inverse also relies on it, as it sets only the columns it uses.
  current_ = Columns();
  // The string may already hold other text, so the length at entry is what an error goes back to.
  const std::size_t rollback = line.size();
  const bool table = layout_.format == Format::Table;
  try {
    if (layout_.direction == Direction::Forward)
      Forward(f, count, line, transforms, outcome);
    else if (layout_.direction == Direction::Inverse)
      Inverse(f, count, line, transforms, outcome);
    else
      Sheets(f, count, line, transforms, outcome);
    outcome.ok = true;
    return;
  } catch (const geodesy::PointError& e) {
    const int input = static_cast<int>(e.input());
    outcome.error = e.message();
    if (input != 0) {
      // For four fields with a bad third one this gives "column 3 (central meridian)"; a value
      // that came from an option is blamed on that option below.
      const int column = ColumnOf(e.input());
      if (column > 0)
        outcome.where = "column " + std::to_string(column) + " (" + kInputNames[input] + ")";
      else if (input == static_cast<int>(Input::CentralMeridian))
        outcome.where = layout_.zone3 ? "--zone3" : "--cm";
      else if (input == static_cast<int>(Input::ZoneType))
        outcome.where = "--zone-type";
      if (const std::string hint = SeparatorHint(TextOf(e.input(), f)); !hint.empty())
        outcome.error = gk::WithFullStop(outcome.error) + hint;
    }
  } catch (const gk::Exception& e) {
    outcome.error = e.message();
  } catch (const std::exception& e) {  // the transforms' failures
    outcome.error = e.what();
  }
  // An error replaces everything the attempt produced: partial output, a line already announced
  // and a warning already taken over.
  outcome.ok = false;
  outcome.has_line = false;
  outcome.warning.clear();
  line.resize(rollback);
  if (table) {
    const char d = out_delimiter_ ? out_delimiter_ : ' ';
    // A table keeps the failed record, with two empty results, so that the row is not lost from
    // the output.
    AppendRecord(line, f, count);
    line.append(1, d).append(1, d);
    outcome.has_line = true;
  }
}

namespace {
// Marked as not returning because its callers go straight on to read fields by number.
[[noreturn]] void WrongCount(std::size_t count, const char* expected) {
  throw geodesy::PointError(Input::None, "wrong number of fields: " + std::to_string(count) +
                                             ", expected " + expected);
}

// Only too few fields are an error. Further ones are allowed and pass through to the output with
// the record.
void NeedColumns(std::size_t count, int needed) {
  if (count < static_cast<std::size_t>(needed))
    throw geodesy::PointError(Input::None, "the record has " + std::to_string(count) +
                                               " fields, and --columns reads field " +
                                               std::to_string(needed));
}
}  // namespace

// Settles the columns, lets geodesy::Forward compute, then writes in the layout's format. All
// reading of fields comes after the count is checked.
void RecordConverter::Forward(const std::string_view* f, std::size_t count, std::string& line,
                              geodesy::Transforms& transforms, Outcome& outcome) {
  const bool dd = layout_.decimal_degrees;
  Columns& c = current_;
  if (layout_.has_columns) {
    c = layout_.columns;
    NeedColumns(count, needed_);
  } else if (dd) {
    // In decimal degrees the form with eight fields is not accepted, since degrees, minutes and
    // seconds have no place there.
    if (count != 4) WrongCount(count, "4 (LAT LON CM ZONE_TYPE)");
    c.lat = 1, c.lon = 2, c.cm = 3, c.zone = 4;
  } else if (count == 8) {
    c.latd = 1, c.latm = 2, c.lats = 3, c.lond = 4, c.lonm = 5, c.lons = 6, c.cm = 7, c.zone = 8;
  } else if (count == 4) {
    // Four fields without decimal degrees hold each angle's degrees, minutes and seconds in one
    // text, which ReadAngles takes apart.
    c.lat = 1, c.lon = 2, c.cm = 3, c.zone = 4;
  } else {
    WrongCount(count, "8 (LAT_D LAT_M LAT_S LON_D LON_M LON_S CM ZONE_TYPE) or 4 (LAT LON CM "
                      "ZONE_TYPE)");
  }
  // Members, not locals: set in full for every point, never cleared.
  geodesy::ForwardPoint& p = forward_point_;
  // A column of 0 means that the value comes from the option and is the same for all records.
  p.central_meridian = c.cm ? f[c.cm - 1] : std::string_view(layout_.central_meridian);
  p.zone_type = c.zone ? f[c.zone - 1] : std::string_view(layout_.zone_type);
  gk::EchoedAngle (&echo)[2] = echo_;
  ReadAngles(f, c, &p.latitude, &p.longitude, echo);
  geodesy::ForwardResult& r = forward_;
  geodesy::Forward(layout_.settings, p, transforms, r);
  // Swapping avoids a copy; the outcome's own warning was emptied by Reset, so that is what the
  // result gets in exchange.
  outcome.warning.swap(r.warning);
  if (layout_.format == Format::Legacy) {
    if (r.has_line) gk::AppendForwardLine(line, echo[0], echo[1], r.numbers, r.six_degree_zone);
    outcome.has_line = r.has_line;
    return;
  }
  if (IsDocument(layout_.format)) {
    outcome.has_line = r.has_line;
    if (!r.has_line) return;
    std::string results[2];
    gk::AppendX(results[0], r.numbers.X);
    gk::AppendZoneY(results[1], r.numbers, r.six_degree_zone);
    AppendPoint(line, f, count, r.latitude, r.longitude, {"X", "Y"}, results);
    return;
  }
  const char d = out_delimiter_ ? out_delimiter_ : ' ';
  AppendRecord(line, f, count);
  line += d;
  if (r.has_line) {
    // The start of the number is remembered so that quoting touches this cell only and not the
    // record before it.
    std::size_t at = line.size();
    gk::AppendX(line, r.numbers.X);
    QuoteIfNeeded(line, at);
    line += d;
    at = line.size();
    if (r.six_degree_zone) {
      // Y as one number with the zone digits in front; a zone that is no
      // whole number (only without range checks) stays apart.
      gk::AppendGeneral(line, r.numbers.Zone);
      if (gk::IntegerPart(r.numbers.Zone) != r.numbers.Zone) line += ' ';
    }
    gk::AppendY(line, r.numbers.Y);
    QuoteIfNeeded(line, at);
  } else {
    // With the delimiter already written this makes two empty cells, so the row is still written
    // where the other formats write none.
    line += d;
  }
  outcome.has_line = true;
}

// Fills both the texts to compute from and the texts to echo as typed. The results are views into
// the fields or into latitude_ and longitude_, so they last only until the next record is read.
void RecordConverter::ReadAngles(const std::string_view* f, const Columns& c,
                                 geodesy::AngleTexts* latitude, geodesy::AngleTexts* longitude,
                                 gk::EchoedAngle* echo) {
  geodesy::AngleTexts* both[2] = {latitude, longitude};
  if (c.lat) {
    const int cols[2] = {c.lat, c.lon};
    AngleParts* parts[2] = {&latitude_, &longitude_};
    // Index 0 is the latitude and 1 the longitude; ReadAngle is told which one it reads.
    for (int a = 0; a < 2; ++a) {
      const std::string_view text = f[cols[a] - 1];
      echo[a] = {{text}, 1};
      if (layout_.decimal_degrees) {
        *both[a] = {text, {}, {}, true};
        continue;
      }
      // The text could not be cut into parts, so the error names the whole angle rather than its
      // degrees, minutes or seconds.
      if (std::string e = ReadAngle(text, a == 0, *parts[a]); !e.empty())
        throw geodesy::PointError(a == 0 ? Input::Latitude : Input::Longitude, e);
      *both[a] = {parts[a]->degrees, parts[a]->minutes, parts[a]->seconds, false};
    }
    return;
  }
  const int cols[2][3] = {{c.latd, c.latm, c.lats}, {c.lond, c.lonm, c.lons}};
  for (int a = 0; a < 2; ++a) {
    const std::string_view d = f[cols[a][0] - 1], m = f[cols[a][1] - 1], s = f[cols[a][2] - 1];
    *both[a] = {d, m, s, false};
    echo[a] = {{d, m, s}, 3};
  }
}

// One field is taken as a sheet's name and goes to Frame; otherwise the point's sheets are looked
// up and written in one line each or as cells of one row.
void RecordConverter::Sheets(const std::string_view* f, std::size_t count, std::string& line,
                             geodesy::Transforms& transforms, Outcome& outcome) {
  Columns& c = current_;
  if (!layout_.has_columns && count == 1) return Frame(f[0], line, transforms, outcome);
  if (layout_.has_columns) {
    c = layout_.columns;
    NeedColumns(count, needed_);
  } else if (count == 2) {
    c.lat = 1, c.lon = 2;
  } else if (count == 6) {
    c.latd = 1, c.latm = 2, c.lats = 3, c.lond = 4, c.lonm = 5, c.lons = 6;
  } else {
    WrongCount(count, "2 (LAT LON), 6 (LAT_D LAT_M LAT_S LON_D LON_M LON_S) or 1 (a sheet's "
                      "name)");
  }
  geodesy::AngleTexts angles[2];
  gk::EchoedAngle echo[2];
  ReadAngles(f, c, &angles[0], &angles[1], echo);
  const std::vector<geodesy::Sheet> sheets = geodesy::SheetsOfPoint(
      layout_.settings, angles[0], angles[1], layout_.sheet_scale, transforms);
  // Set only after the lookup, which may throw.
  outcome.has_line = true;
  if (layout_.format == Format::Legacy) {
    // A line for each sheet: the point as typed, the scale and the name.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      // The line feed stands between lines and not after the last, the form
      // LineEncoder::AppendLines expects.
      if (i) line += '\n';
      gk::AppendEchoedPoint(line, echo[0], echo[1]);
      line.append("1:").append(std::to_string(sheets[i].scale)).append("  ").append(sheets[i].name);
      if (!sheets[i].published.empty()) line.append("  ").append(sheets[i].published);
    }
    return;
  }
  const char d = out_delimiter_ ? out_delimiter_ : ' ';
  AppendRecord(line, f, count);
  for (const geodesy::Sheet& sheet : sheets) {
    line += d;
    AppendField(line, sheet.name, out_delimiter_);
  }
}

namespace {

// An angle of whole half seconds as the window's three texts: "52" "20" "7.5".
void HalfSecondTexts(long long v, std::string (&texts)[3]) {
  // A degree is 7200 half seconds and a minute 120. For 376815: 376815 / 7200 is 52, the remaining
  // 2415 / 120 is 20, and the remaining 15 gives 7 with an odd half, so ".5" follows. The fraction
  // uses the process's separator because geodesy::Forward reads these texts back as numbers.
  texts[0] = std::to_string(v / 7200);
  texts[1] = std::to_string(v % 7200 / 120);
  texts[2] = std::to_string(v % 120 / 2);
  if (v % 2) texts[2].append(1, gk::DecimalSeparator).append("5");
}

}  // namespace

// Writes a heading for the named sheet and then one line for each corner, computed by the same
// geodesy::Forward as typed points. If a corner throws, Convert removes the heading as well.
void RecordConverter::Frame(std::string_view name, std::string& line,
                            geodesy::Transforms& transforms, Outcome& outcome) {
  const geodesy::SheetFrame f = geodesy::FrameOf(std::string(name));
  outcome.warning = f.warning;
  // Zones are 6 degrees wide and the meridian is in the middle: zone 7 gives 39.
  const int cm = 6 * f.zone - 3;
  line.append(name).append("  1:").append(std::to_string(f.scale));
  line.append("  zone ").append(std::to_string(f.zone));
  line.append(", central meridian ").append(std::to_string(cm));
  // The corners on SK-42, longitudes east of Greenwich as the zones count.
  geodesy::Settings settings = layout_.settings;
  // Changed on a copy, so that later records keep the datum of the layout.
  settings.datum = geodesy::Datum::SK42;
  const std::string cm_text = std::to_string(cm);
  struct Corner {
    const char* name;
    long long lat, lon;
  };
  const Corner corners[] = {{"NW", f.south + f.height, f.west},
                            {"NE", f.south + f.height, f.west + f.width},
                            {"SE", f.south, f.west + f.width},
                            {"SW", f.south, f.west}};
  for (const Corner& k : corners) {
    // Longitudes of the frame count from the 180th meridian. 217 degrees becomes 37 east of
    // Greenwich; 10 degrees becomes -170 and, after a full turn is added, 190.
    long long east = k.lon - 180 * 7200;
    if (east < 0) east += 360 * 7200;
    std::string lat[3], lon[3];
    HalfSecondTexts(k.lat, lat);
    HalfSecondTexts(east, lon);
    // The point holds views into lat, lon and cm_text, which therefore have to live until Forward
    // has returned.
    geodesy::ForwardPoint p;
    p.latitude = {lat[0], lat[1], lat[2], false};
    p.longitude = {lon[0], lon[1], lon[2], false};
    p.central_meridian = cm_text;
    p.zone_type = "6";
    geodesy::ForwardResult& r = forward_;
    geodesy::Forward(settings, p, transforms, r);
    line.append("\n").append(k.name).append("  ");
    gk::AppendForwardLine(line, {{lat[0], lat[1], lat[2]}}, {{lon[0], lon[1], lon[2]}},
                          r.numbers, true);
  }
  outcome.has_line = true;
}

// Here the choice is whether the point lies in a 3-degree zone: a central meridian from a column
// or from --zone3 makes it one, and the column wins if both are there.
void RecordConverter::Inverse(const std::string_view* f, std::size_t count, std::string& line,
                              geodesy::Transforms& transforms, Outcome& outcome) {
  geodesy::InversePoint p;
  int cm_column = 0;
  if (layout_.has_columns) {
    const Columns& c = current_ = layout_.columns;
    NeedColumns(count, needed_);
    p.x = f[c.x - 1], p.y = f[c.y - 1];
    cm_column = c.cm;
  } else {
    // With a meridian fixed by the option a third field would be a second answer, so only two are
    // accepted.
    if (layout_.zone3 && count != 2) WrongCount(count, "2 (X Y)");
    if (count != 2 && count != 3) WrongCount(count, "2 (X Y) or 3 (X Y CM)");
    p.x = f[0], p.y = f[1];
    current_.x = 1, current_.y = 2;
    if (count == 3) {
      // A third field might be a central meridian or something unrelated, and the wrong guess
      // would give a wrong position. It is taken as the meridian only on request or when range
      // checks are off.
      if (!layout_.zone3_column && layout_.settings.range_checks)
        throw geodesy::PointError(
            Input::None,
            "a third field: say --zone3 column if it is the central meridian of a 3-degree "
            "zone, or --columns x=1,y=2 to pass it through");
      cm_column = current_.cm = 3;
    }
  }
  if (cm_column) {
    p.three_degree_zone = true;
    p.central_meridian = f[cm_column - 1];
  } else if (layout_.zone3) {
    p.three_degree_zone = true;
    p.central_meridian = layout_.zone3_cm;
  }
  geodesy::InverseResult& r = inverse_;
  geodesy::Inverse(layout_.settings, p, transforms, r);
  outcome.warning.swap(r.warning);
  outcome.has_line = true;
  const gk::AngleForm form =
      layout_.decimal_degrees ? gk::AngleForm::DecimalDegrees : gk::AngleForm::Dms;
  if (layout_.format == Format::Legacy) {
    gk::AppendInverseLine(line, p.x, p.y, r.numbers, form);
    return;
  }
  const gk::InverseNumbers& n = r.numbers;
  // Made once for both the document and the table, which differ only in how they wrap the two
  // texts.
  std::string results[2];
  gk::AppendLatitude(results[0], n, form);
  gk::AppendLongitude(results[1], n, form);
  if (IsDocument(layout_.format)) {
    AppendPoint(line, f, count, static_cast<double>(n.Latitude), static_cast<double>(n.Longitude),
                {"B", "L"}, results);
    return;
  }
  const char d = out_delimiter_ ? out_delimiter_ : ' ';
  AppendRecord(line, f, count);
  for (const std::string& result : results) {
    line += d;
    const std::size_t at = line.size();
    line += result;
    QuoteIfNeeded(line, at);
  }
}

void RecordConverter::QuoteIfNeeded(std::string& line, std::size_t at) const {
  // A number holds no quote, line break or blank at its ends; only a
  // delimiter that is a letter of "E", "INF" or "NAN" may be in it.
  if (out_delimiter_ == 0 || line.find(out_delimiter_, at) == std::string::npos) return;
  // The number is copied out before the line is cut back, since AppendField writes it again,
  // quoted, in the same place.
  const std::string text = line.substr(at);
  line.resize(at);
  AppendField(line, text, out_delimiter_);
}

// The row is recognised by its address, so repeated calls with the same string cost nothing, but
// new text put into that same string would go unnoticed.
void RecordConverter::UseHeader(const std::string& row) {
  if (header_ == &row) return;
  header_ = &row;
  names_.clear();
  std::vector<std::string_view> fields;
  if (splitter_) {
    // names_ is already empty here, so NameOfColumn supplies a number for each column that is
    // asked for.
    if (!splitter_->Split(row, fields).empty()) return;  // column numbers, then
  } else {
    SplitBlanks(row, fields);
  }
  const bool forward = layout_.direction != Direction::Inverse;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string name;
    AppendAsUtf8(name, fields[i]);
    // A name that says nothing, or that another property has, becomes the
    // column's number.
    bool taken = name.empty() || name == (forward ? "X" : "B") || name == (forward ? "Y" : "L");
    // Of two equal headers the first keeps its name: "a,a" gives "a" and "column_2".
    for (const std::string& earlier : names_) taken = taken || earlier == name;
    names_.push_back(taken ? "column_" + std::to_string(i + 1) : std::move(name));
  }
}

// Records may have more fields than the header, so missing names are made up to the index asked
// for. The returned reference may become invalid when a later call lengthens the list.
const std::string& RecordConverter::NameOfColumn(std::size_t index) {
  while (names_.size() <= index) names_.push_back("column_" + std::to_string(names_.size() + 1));
  return names_[index];
}

// Builds one placemark whose properties are the record's fields followed by the two results. It
// holds views and pointers into members and locals, so everything must stay unchanged until
// AppendPlacemark returns.
void RecordConverter::AppendPoint(std::string& line, const std::string_view* f,
                                  std::size_t count, double latitude, double longitude,
                                  const char* const (&names)[2],
                                  const std::string (&results)[2]) {
  // An infinite or undefined coordinate has no place on a map; throwing makes Convert report the
  // record as failed.
  if (!std::isfinite(latitude) || !std::isfinite(longitude))
    throw geodesy::PointError(Input::None, "the point has no position in WGS 84");
  // The texts first, their views after: texts_ moves while it grows.
  texts_.clear();
  // Keeps where each field ends in the joined text. For "ab" and "c" the ends are 2 and 3, so the
  // second field starts at 2 and is 1 long.
  ends_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    AppendAsUtf8(texts_, f[i]);
    ends_.push_back(texts_.size());
  }
  // Every column its name before any is taken: names_ moves while it grows.
  if (count) NameOfColumn(count - 1);
  properties_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t begin = i ? ends_[i - 1] : 0;
    properties_.push_back({NameOfColumn(i), std::string_view(texts_).substr(begin, ends_[i] - begin)});
  }
  for (int k = 0; k < 2; ++k) properties_.push_back({names[k], results[k]});
  const int id = layout_.has_columns ? layout_.columns.id : 0;
  std::string name, description;
  // The id column takes part in needed_, so it lies within the record. An empty id falls back to
  // the line number, so the placemark still has a name.
  if (id && !properties_[id - 1].value.empty())
    name = properties_[id - 1].value;
  else
    name = std::to_string(line_number_);
  description.append(names[0]).append(" ").append(results[0]).append(", ");
  description.append(names[1]).append(" ").append(results[1]);
  Placemark p;
  p.latitude = latitude;
  p.longitude = longitude;
  p.name = name;
  p.description = description;
  p.properties = properties_.data();
  p.count = properties_.size();
  AppendPlacemark(DocumentOf(layout_.format), line, p);
}

// A value of which other than 1 selects the second header line.
const char* HeaderLine(Direction direction, int which) {
  if (direction == Direction::Forward)
    return which == 1 ? gk::kForwardHeader1 : gk::kForwardHeader2;
  return which == 1 ? gk::kInverseHeader1 : gk::kInverseHeader2;
}

// Each piece between line feeds gets its own line end: "a\nb" makes two lines, and a line feed at
// the very end adds an empty one.
void LineEncoder::AppendLines(std::string& out, std::string_view utf8) const {
  for (;;) {
    const std::size_t lf = utf8.find('\n');
    // When no line feed is left, the length is npos and the whole rest is taken.
    Append(out, utf8.substr(0, lf));
    if (lf == std::string_view::npos) return;
    utf8.remove_prefix(lf + 1);
  }
}

// Windows-1251 output ends lines with CR LF, other output with LF alone. Without transcode_ the
// bytes go out as they came and only the line end differs.
void LineEncoder::Append(std::string& out, std::string_view utf8) const {
  if (!cp1251_) {
    out += utf8;
    out += '\n';
    return;
  }
  if (transcode_)
    gk::AppendWindows1251(out, utf8);
  else
    out += utf8;
  out += "\r\n";
}

}  // namespace records
