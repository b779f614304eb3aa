/*
 * Takes one record from its line, or from fields given as arguments, to the text that the output
 * format's writer appends for it. ConvertLine passes header rows, blank lines and comments on to
 * the writer and hands the split fields of the rest to Convert, where ConvertFields enters
 * directly. Convert has TryConvert choose Forward, Inverse or Sheets by the layout's direction,
 * and tries a failed record once more with the digit groups taken out of its numbers. The steps
 * share members that the next record overwrites: current_ says which column holds which input,
 * typed_ holds the fields to echo, failure_ and outcome_input_ say what went wrong.
 */
#include "converter.hpp"

#include <cmath>
#include <cstdio>
#include <exception>

#include "elementary.hpp"
#include "errors.hpp"
#include "numtext.hpp"

namespace records {

using geodesy::Input;

// Both separators are tried as values: DecimalSeparator is the whole
// process's, other threads read it.
std::string SeparatorHint(std::string_view text, bool unread) {
  const char other = gk::DecimalSeparator == ',' ? '.' : ',';
  gk::Extended value;
  // A text that reads with the separator in force failed for some other reason, such as a range
  // check, so no hint about its form would help.
  if (gk::TryParseNumber(text, gk::DecimalSeparator, value)) return "";
  // With '.' in force, "55,79" fails above, holds the other separator and reads with it, so the
  // hint names "-d ,".
  if (text.find(other) != std::string_view::npos && gk::TryParseNumber(text, other, value))
    return std::string(" With -d ") + other + " it reads as a number";
  // The hints below are for a text that did not read as a number at all; for other errors the
  // search ends here.
  if (!unread) return "";
  // A copy from a map ("55.791828, 37.410625"): the comma after a value.
  if (text.size() > 1 && (text.back() == ',' || text.back() == ';') &&
      gk::TryParseNumber(text.substr(0, text.size() - 1), gk::DecimalSeparator, value))
    return std::string(" The '") + text.back() + "' after it is no part of a value: leave it out";
  // A hemisphere glued to the degrees of the three-part form ("N55 47 30.58").
  for (const std::string_view letter : {"N", "S", "E", "W", "n", "s", "e", "w", "С", "Ю", "В", "З"}) {
    std::string_view rest;
    // The letters are compared as strings and not as single characters, since the Cyrillic ones
    // take two bytes each in UTF-8.
    if (text.starts_with(letter)) rest = text.substr(letter.size());
    else if (text.ends_with(letter)) rest = text.substr(0, text.size() - letter.size());
    else continue;
    // What is left must be a number by itself: "N55" leaves "55" and gets the hint, while a word
    // that merely begins with one of the letters leaves no number and gets none.
    if (!rest.empty() && gk::TryParseNumber(rest, gk::DecimalSeparator, value))
      return " A hemisphere goes with an angle in one field: give \"N55 47 30.58\" as one value "
             "(in quotes), or the degrees with a sign";
  }
  return "";
}

namespace {

// A line with tabs read between blanks: the first column that --columns
// names whose field between tabs is not its field between blanks ("55 47
// 30.58" against "55": a tab file read without -t tab), or "".
std::string_view TabFieldUnlikeBlankField(std::string_view text,
                                          const std::vector<std::string_view>& blank_fields,
                                          const Columns& columns, int needed) {
  std::size_t at = 0;
  // Fields past the highest column that --columns names are not looked at. The test is <= because
  // a text that ends in a tab has one more field, an empty one, that starts at its very end.
  for (int n = 1; n <= needed && at <= text.size(); ++n) {
    const std::size_t tab = std::min(text.find('\t', at), text.size());
    std::string_view field = text.substr(at, tab - at);
    const std::size_t first = field.find_first_not_of(' ');
    // Blanks around the field are trimmed, as splitting between blanks would drop them too;
    // otherwise "P1 <tab>" would count as a difference.
    field = first == std::string_view::npos
                ? std::string_view()
                : field.substr(first, field.find_last_not_of(' ') - first + 1);
    // Columns that --columns does not name may differ freely. A named one differs when its text is
    // another, or when splitting between blanks gave too few fields to reach it: in "P1<tab>55 47
    // 30.58" column 2 is "55 47 30.58" between tabs and "55" between blanks.
    if (Names(columns, n) &&
        (static_cast<std::size_t>(n) > blank_fields.size() || blank_fields[n - 1] != field))
      return field.empty() ? std::string_view("\t") : field;
    // After the last field tab is text.size(), so at goes one past the end and the loop stops.
    at = tab + 1;
  }
  return {};
}

bool IsBlankOnly(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Makes an outcome that is used again for line after line ready for the next one. It starts as ok
// and not a point, which is what a passed header, comment or empty line leaves it as.
void Reset(Outcome& outcome) {
  outcome.ok = true;
  outcome.has_line = outcome.point = false;
  outcome.where.clear();
  outcome.error.clear();
  outcome.warning.clear();
}

// Input::None ties the failure to no column, so Failed gives no place for it and Ungrouped offers
// no second try: taking blanks out of numbers cannot mend a count of fields.
geodesy::PointError WrongCount(std::size_t count, const char* expected) {
  return geodesy::PointError(
      Input::None, "wrong number of fields: " + std::to_string(count) + ", expected " + expected);
}

// Must run before fields are read through the columns of --columns. With needed_ as the highest of
// them, passing this check keeps each f[column - 1] within the record.
void NeedColumns(std::size_t count, int needed) {
  if (count < static_cast<std::size_t>(needed))
    throw geodesy::PointError(Input::None, "the record has " + std::to_string(count) +
                                               " fields, and --columns reads field " +
                                               std::to_string(needed));
}

// How far a drawn frame edge may stray from the true one, in metres.
constexpr double kRingTolerance = 0.1;

// Whether the format draws sheets as areas (documents and layers), not as
// the lines of their names and corners.
bool DrawsAreas(const Format& format) { return format.wgs84_positions || format.layer; }

}  // namespace

// The layout is kept by reference, so it must outlive the converter. The writer, the splitter and
// the plain flags are settled here once, from the layout as it is now.
RecordConverter::RecordConverter(const Layout& layout, bool cp1251)
    : layout_(layout), writer_(layout.format->make(layout, cp1251)),
      needed_(MaxColumn(layout.columns)) {
  // No splitter means fields between blanks; the other methods test the pointer to tell the two
  // kinds of input apart.
  if (layout.delimiter) splitter_ = std::make_unique<DelimitedSplitter>(layout.delimiter);
  const geodesy::Settings& s = layout.settings;
  // The group path takes a narrow set of layouts: legacy or table output, no angle column holding
  // a whole latitude, the classic method in SK-42 without keys. Forward must not be in decimal
  // degrees, and inverse must not have its 3-degree meridian chosen automatically. A layout
  // outside this set goes line by line through ConvertLine.
  plain_ = (layout.format == &kLegacyFormat || layout.format == FindFormat("table")) &&
           (!layout.has_columns || layout.columns.lat == 0) &&
           s.method == geodesy::Method::Classic && s.datum.IsSk42() && !s.keys &&
           ((layout.direction == Direction::Forward &&
             layout.angle_form != gk::AngleForm::DecimalDegrees) ||
            (layout.direction == Direction::Inverse && !(layout.zone3 && layout.zone3_cm == "auto")));
  plain_three_ = layout.zone3;
  counted_ = layout.delimiter && layout.delimiter == gk::DecimalSeparator;
  // The field count is compared with the header's in ConvertLine, so these lines must go that way
  // and not in groups.
  if (counted_) plain_ = false;
}

// Finds the text that a failure is about, so that SeparatorHint can test it. It relies on current_
// as the failed try left it, and f must be the fields of that same try.
std::string_view RecordConverter::TextOf(Input input, const std::string_view* f) const {
  // An angle written in one field was taken apart by ReadAngles, so the text at fault is the part
  // and not the field: for bad minutes it is latitude_.minutes that is tested.
  const bool parts = current_.lat != 0 && layout_.angle_form != gk::AngleForm::DecimalDegrees;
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
  // An input without a column came from an option, so the option's text is given below; for other
  // inputs the result is empty.
  const int column = ColumnOf(current_, input);
  if (column > 0) return f[column - 1];
  if (input == Input::CentralMeridian)
    return layout_.direction == Direction::Inverse ? layout_.zone3_cm : layout_.central_meridian;
  if (input == Input::ZoneType) return layout_.zone_type;
  return {};
}

void RecordConverter::ConvertLine(std::string_view text, Row row, std::string& line,
                                  geodesy::Transforms& transforms, Outcome& outcome,
                                  long long line_number) {
  Reset(outcome);
  line_number_ = line_number;
  // A view, not a copy: the caller's text must stay in place until the call returns.
  line_text_ = text;
  // The check comes before the split, so that no field with bytes of another encoding is read or
  // echoed.
  if (check_utf8_) {
    if (const std::size_t bad = FirstNonUtf8(text); bad != std::string_view::npos)
      return RejectNonUtf8(text, bad, row, line, outcome);
  }
  if (!splitter_ && row == Row::Data) {  // the common case: split first, then look
    // If the line proves empty or a comment, these fields go unused and the line falls through to
    // the tests below.
    SplitBlanks(text, fields_);
    if (!fields_.empty() && fields_[0][0] != '#') {
      // Tabs between fields that hold blanks ("P1<tab>55 47 30.58<tab>..."):
      // a tab file read without -t tab, whose columns would be other values.
      if (layout_.has_columns && text.find('\t') != std::string_view::npos) {
        // A mismatch is refused before conversion, since the shifted columns could well hold
        // numbers that convert without an error and give a wrong point.
        if (const std::string_view held =
                TabFieldUnlikeBlankField(text, fields_, layout_.columns, needed_);
            !held.empty()) {
          outcome.ok = false;
          outcome.point = true;
          outcome.error = "the line has tabs between fields with blanks in them ('" +
                          std::string(held) + "'), and its columns are other ones between "
                          "blanks: say -t tab";
          // The fields were split the wrong way, so none is kept for echoing; the writer gets the
          // line's text and number alone.
          typed_ = nullptr;
          outcome.has_line = writer_->Failed(Record(nullptr, 0), true, line);
          return;
        }
      }
      Convert(fields_.data(), fields_.size(), line, transforms, outcome);
      return;
    }
  }
  // Header rows, empty lines and, between blanks only, comments: no record.
  // With a delimiter every line is a record: "#1" is an ID there.
  if (row != Row::Data || IsBlankOnly(text) ||
      (!splitter_ && text[text.find_first_not_of(" \t")] == '#')) {
    // outcome.ok stays true and outcome.point false, so the line counts neither as a failure nor
    // as a point.
    outcome.has_line = writer_->Passed(text, row, line);
    return;
  }
  // splitter_ is set whenever this is reached: without a delimiter, a data line was converted
  // above or passed on as empty or a comment.
  std::string e = splitter_->Split(text, fields_);
  if (e.empty() && counted_ && header_fields_ && fields_.size() != header_fields_)
    e = UnquotedDecimalComma(fields_.size(), header_fields_);
  if (!e.empty()) {
    outcome.ok = false;
    outcome.point = true;
    outcome.error = std::move(e);
    typed_ = nullptr;
  outcome.has_line = writer_->Failed(Record(nullptr, 0), true, line);
    return;
  }
  Convert(fields_.data(), fields_.size(), line, transforms, outcome);
}

void RecordConverter::RejectNonUtf8(std::string_view text, std::size_t bad, Row row,
                                    std::string& line, Outcome& outcome) {
  // What stands in the output for the line: its bytes that are no UTF-8 as
  // U+FFFD, so that no byte of another encoding reaches it.
  sanitized_.clear();
  // FirstNonUtf8 counts from the start of the rest it is given. If it finds offset 3 at i = 0,
  // three bytes are copied, one U+FFFD is added and the scan goes on at 4, so each faulty byte
  // gets its own mark.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t next = FirstNonUtf8(text.substr(i));
    if (next == std::string_view::npos) {
      sanitized_ += text.substr(i);
      break;
    }
    sanitized_.append(text.substr(i, next)).append("\xEF\xBF\xBD");
    i += next + 1;
  }
  if (row != Row::Data) {  // a header row: kept, as such rows are
    outcome.has_line = writer_->Passed(sanitized_, row, line);
    return;
  }
  // The column: fields that begin before the byte.
  int column = 0;
  if (splitter_) {
    column = 1;
    for (std::size_t i = 0; i < bad; ++i) column += text[i] == layout_.delimiter;
  } else {
    // Counts the places where a field begins, up to and including the faulty byte, which may
    // itself begin one. In "P1 55 " followed by the byte, fields begin at 0, 3 and 6, so the
    // column is 3.
    for (std::size_t i = 0; i <= bad; ++i)
      column += text[i] != ' ' && text[i] != '\t' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t');
  }
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[bad]));
  outcome.ok = false;
  outcome.point = true;
  outcome.where = "column " + std::to_string(column);
  outcome.error = from_utf16_ ? std::string("the text is not UTF-16: a unit that is no "
                                            "character (a lone surrogate, or an odd last byte)")
                              : std::string("the text is not UTF-8 (byte ") + byte +
                                    "): say --encoding cp1251 if the file is in Windows-1251";
  // Record takes the text from line_text_, so from here the writer sees the text with its marks
  // and not the raw bytes.
  line_text_ = sanitized_;
  outcome.has_line = writer_->Failed(Record(nullptr, 0), true, line);
}

void RecordConverter::ConvertFields(const std::string_view* fields, std::size_t count,
                                    std::string& line, geodesy::Transforms& transforms,
                                    Outcome& outcome) {
  Reset(outcome);
  // The empty text also tells Ungrouped that the fields are arguments, in which a blank can group
  // digits.
  line_text_ = {};
  Convert(fields, count, line, transforms, outcome);
}

void RecordConverter::Convert(const std::string_view* f, std::size_t count, std::string& line,
                              geodesy::Transforms& transforms, Outcome& outcome) {
  outcome.point = true;
  // Kept apart from the fields being read: on the second try those are ungrouped, while the output
  // still echoes what was typed.
  typed_ = f;
  // line may already hold the text of earlier records, so a failure cuts it back to this length
  // and does not clear it.
  const std::size_t rollback = line.size();
  if (TryConvert(f, count, line, transforms, outcome)) return;
  // A number written with digit groups ("6 187 079,88") fails as typed: the
  // record again with its numbers ungrouped, the typed texts echoed.
  if (const std::string_view* ungrouped = Ungrouped(f, count)) {
    Outcome retry;
    Reset(retry);
    retry.point = true;
    line.resize(rollback);
    const bool ok = TryConvert(ungrouped, count, line, transforms, retry);
    // Its success, or its own failure: a number ungrouped always reads, so
    // a text that still does not is one that was no number as typed either.
    outcome = std::move(retry);
    // When the second try fails too, its error is the one reported, and the writer's line for a
    // failed record is made below.
    if (ok) return;
  }
  outcome.ok = false;
  outcome.warning.clear();
  line.resize(rollback);
  // Called after the cut, so that the writer's text for the failed record does not follow half of
  // a converted one.
  outcome.has_line = writer_->Failed(Record(typed_, count), false, line);
}

// Builds a copy of the record in which the numbers written in groups are replaced. It must follow
// a failed TryConvert directly, as it takes the columns from current_ and the kind of failure from
// outcome_input_.
const std::string_view* RecordConverter::Ungrouped(const std::string_view* f, std::size_t count) {
  // The failure was not about one input, as with a wrong count of fields or an arithmetic fault,
  // so other number texts are not tried.
  if (outcome_input_ == Input::None) return nullptr;
  // A blank groups digits in a delimited field or an argument; between
  // blanks, it separates fields.
  const bool blanks_group = splitter_ != nullptr || line_text_.empty();
  // A quick test for bytes that may separate groups. C2 and E2 begin the UTF-8 forms of the
  // no-break space (C2 A0) and the narrow no-break space (E2 80 AF), among others; UngroupDigits
  // then decides whether the text really is a grouped number.
  const char* const kSeparators = blanks_group ? " \xC2\xE2" : "\xC2\xE2";
  // The columns that hold one number each: not a one-field angle.
  const Columns& c = current_;
  const bool dd = layout_.angle_form == gk::AngleForm::DecimalDegrees;
  // These twelve entries match the size of ungrouped_texts_, which gets at most one text for each;
  // an entry added here needs a place there too. One-field angles count as numbers in decimal
  // degrees alone, since in "55 47 30.58" the blanks separate the parts.
  const int numbers[] = {c.latd, c.latm, c.lats, c.lond, c.lonm, c.lons, c.cm, c.zone,
                         c.x,    c.y,    dd ? c.lat : 0, dd ? c.lon : 0};
  ungrouped_fields_.assign(f, f + count);
  bool any = false;
  int k = 0;
  for (const int column : numbers) {
    // Column 0 means that the record has no such input.
    if (column <= 0 || static_cast<std::size_t>(column) > count) continue;
    const std::string_view text = f[column - 1];
    if (text.find_first_of(kSeparators) == std::string_view::npos) continue;
    // The text lives in a member because ungrouped_fields_ keeps a view of it. k moves on after a
    // success, so the place of a text that was not ungrouped is used again.
    std::string& out = ungrouped_texts_[k];
    if (!UngroupDigits(text, blanks_group, out)) continue;
    ungrouped_fields_[column - 1] = out;
    ++k;
    any = true;
  }
  // Without a changed field a second try would fail just as the first did, so none is offered.
  return any ? ungrouped_fields_.data() : nullptr;
}

// Runs the conversion for the layout's direction and brings its ways of failing together: a
// refusal noted in failed_, a PointError thrown, or a gk::Exception. After a failure line is back
// at its old length and has_line is false; Convert then asks the writer for the failed record's
// line.
bool RecordConverter::TryConvert(const std::string_view* f, std::size_t count, std::string& line,
                                geodesy::Transforms& transforms, Outcome& outcome) {
  // Cleared first, so that a failure before the columns are chosen is not placed in a column of
  // the record before.
  current_ = Columns();
  outcome_input_ = Input::None;
  const std::size_t rollback = line.size();
  failed_ = false;
  try {
    if (layout_.direction == Direction::Forward)
      outcome.has_line = Forward(f, count, line, transforms, outcome);
    else if (layout_.direction == Direction::Inverse)
      outcome.has_line = Inverse(f, count, line, transforms, outcome);
    else
      outcome.has_line = Sheets(f, count, line, transforms, outcome);
    // The methods return whether the writer gave a line, so false by itself is no failure; failed_
    // tells the two apart.
    if (!failed_) {
      outcome.ok = true;
      return true;
    }
    Failed(failure_, f, outcome);
  } catch (const geodesy::PointError& e) {
    Failed(e, f, outcome);
  } catch (const gk::Exception& e) {  // arithmetic faults, the transforms' failures
    // outcome_input_ is still None here, so the error has no place and Convert makes no second
    // try.
    outcome.error = e.message();
  }
  outcome.has_line = false;
  outcome.ok = false;
  line.resize(rollback);
  return false;
}

bool RecordConverter::Refuse(geodesy::PointError failure) {
  failure_ = std::move(failure);
  failed_ = true;
  return false;
}

// Turns a failure into the text and place that the user sees. The place is the input's column, or
// the option it came from when it has no column. The input is also kept for Ungrouped.
void RecordConverter::Failed(const geodesy::PointError& e, const std::string_view* f,
                             Outcome& outcome) {
  const Input input = e.input();
  outcome_input_ = input;
  outcome.error = e.message();
  if (input != Input::None) {
    const int column = ColumnOf(current_, input);
    if (column > 0)
      outcome.where = "column " + std::to_string(column) + " (" + InputName(input) + ")";
    else if (input == Input::CentralMeridian)
      outcome.where = layout_.zone3 ? "--zone3" : "--cm";
    else if (input == Input::ZoneType)
      outcome.where = "--zone-type";
    // Matched by the wording of the message: if that wording changes, the hints for unread texts
    // stop appearing.
    const bool unread = outcome.error.find("not a valid floating point value") != std::string::npos;
    if (const std::string hint = SeparatorHint(TextOf(input, f), unread); !hint.empty())
      outcome.error = gk::WithFullStop(outcome.error) + hint;
  }
}

bool RecordConverter::Forward(const std::string_view* f, std::size_t count, std::string& line,
                              geodesy::Transforms& transforms, Outcome& outcome) {
  const bool dd = layout_.angle_form == gk::AngleForm::DecimalDegrees;
  Columns& c = current_;
  if (layout_.has_columns) {
    // Columns named by the user take precedence over the count of fields; extra fields are then
    // allowed.
    c = layout_.columns;
    NeedColumns(count, needed_);
  } else if (layout_.settings.keys) {
    // The keys give the meridian and the zone: latitude and longitude alone.
    c = Columns{};
    // Six fields are two angles in three parts each, which cannot be in decimal degrees, so with
    // --dd they are refused below.
    if (count == 6 && !dd)
      c.latd = 1, c.latm = 2, c.lats = 3, c.lond = 4, c.lonm = 5, c.lons = 6;
    else if (count == 2)
      c.lat = 1, c.lon = 2;
    else
      return Refuse(WrongCount(
          count, dd ? "2 (LAT LON) with --keys"
                    : "6 (LAT_D LAT_M LAT_S LON_D LON_M LON_S) or 2 (LAT LON) with --keys"));
  } else if (dd) {
    if (count != 4) return Refuse(WrongCount(count, "4 (LAT LON CM ZONE_TYPE)"));
    c.lat = 1, c.lon = 2, c.cm = 3, c.zone = 4;
  } else if (count == 8) {
    c = WindowFields();
  } else if (count == 4) {
    // Four fields hold each angle in one field, against three fields each in the form with eight.
    c.lat = 1, c.lon = 2, c.cm = 3, c.zone = 4;
  } else {
    return Refuse(
        WrongCount(count,
                   "8 (LAT_D LAT_M LAT_S LON_D LON_M LON_S CM ZONE_TYPE) or 4 (LAT LON CM "
                   "ZONE_TYPE)"));
  }
  // Members, not locals: set in full for every point, never cleared.
  geodesy::ForwardPoint& p = forward_point_;
  // A column in the record takes precedence over the option. Both are views, of f or of layout_,
  // and must hold until TryForward returns.
  p.central_meridian = c.cm ? f[c.cm - 1] : std::string_view(layout_.central_meridian);
  p.zone_type = c.zone ? f[c.zone - 1] : std::string_view(layout_.zone_type);
  ReadAngles(f, c, &p.latitude, &p.longitude, echo_);
  // TryForward writes failure_ itself, so setting failed_ is enough and Refuse is not needed.
  if (!geodesy::TryForward(layout_.settings, p, transforms, forward_, failure_)) {
    failed_ = true;
    return false;
  }
  // outcome.warning is empty at this point, so the swap also leaves forward_.warning empty.
  outcome.warning.swap(forward_.warning);
  Converted r = Record(typed_, count);
  r.echo = echo_;
  r.forward = &forward_;
  return writer_->Record(r, line);
}

// Fills both angles for geodesy/ from f and both echoes from typed_, so that ungrouped numbers are
// converted but the typed ones are written. A text that does not read as a one-field angle is
// thrown as a PointError for its latitude or longitude.
void RecordConverter::ReadAngles(const std::string_view* f, const Columns& c,
                                 geodesy::AngleTexts* latitude, geodesy::AngleTexts* longitude,
                                 gk::EchoedAngle* echo) {
  geodesy::AngleTexts* both[2] = {latitude, longitude};
  // c.lat stands for the form of both angles: with it set, c.lon must be set too, and without it
  // all six part columns are read.
  if (c.lat) {
    const int cols[2] = {c.lat, c.lon};
    AngleParts* parts[2] = {&latitude_, &longitude_};
    // One field each: decimal degrees with --dd, else any one-field form.
    const gk::AngleForm form = layout_.angle_form == gk::AngleForm::DecimalDegrees
                                   ? gk::AngleForm::DecimalDegrees
                                   : gk::AngleForm::OneField;
    // The resulting angles may view latitude_ and longitude_, so they hold until the next record's
    // angles are read.
    for (int a = 0; a < 2; ++a) {
      const std::string_view text = f[cols[a] - 1];
      echo[a] = {{typed_[cols[a] - 1]}, 1};
      if (std::string e = ReadAngleField(text, a == 0, form, *parts[a], *both[a]); !e.empty())
        throw geodesy::PointError(a == 0 ? Input::Latitude : Input::Longitude, e);
    }
    return;
  }
  const int cols[2][3] = {{c.latd, c.latm, c.lats}, {c.lond, c.lonm, c.lons}};
  for (int a = 0; a < 2; ++a) {
    const std::string_view d = f[cols[a][0] - 1], m = f[cols[a][1] - 1], s = f[cols[a][2] - 1];
    *both[a] = {d, m, s, gk::AngleForm::Dms};
    echo[a] = {{typed_[cols[a][0] - 1], typed_[cols[a][1] - 1], typed_[cols[a][2] - 1]}, 3};
  }
}

bool RecordConverter::Sheets(const std::string_view* f, std::size_t count, std::string& line,
                             geodesy::Transforms& transforms, Outcome& outcome) {
  Columns& c = current_;
  // A single field is the name of a sheet and not a point, so no angle is read and current_ stays
  // empty.
  if (!layout_.has_columns && count == 1) return Frame(f[0], line, transforms, outcome);
  if (layout_.has_columns) {
    c = layout_.columns;
    NeedColumns(count, needed_);
  } else if (count == 2) {
    c.lat = 1, c.lon = 2;
  } else if (count == 6) {
    c.latd = 1, c.latm = 2, c.lats = 3, c.lond = 4, c.lonm = 5, c.lons = 6;
  } else {
    return Refuse(WrongCount(count,
                             "2 (LAT LON), 6 (LAT_D LAT_M LAT_S LON_D LON_M LON_S) or 1 (a sheet's "
                             "name)"));
  }
  geodesy::AngleTexts angles[2];
  ReadAngles(f, c, &angles[0], &angles[1], echo_);
  const std::vector<geodesy::Sheet> sheets = geodesy::SheetsOfPoint(
      layout_.settings, angles[0], angles[1], layout_.sheet_scale, transforms);
  // Documents and layers draw the sheet of the scale that holds the point.
  if (DrawsAreas(*layout_.format)) {
    // Without a scale the point has a sheet in more than one scale, and an area format draws just
    // one.
    if (!layout_.sheet_scale)
      throw geodesy::PointError(Input::None, std::string("--format ") + layout_.format->name +
                                                 " draws one sheet a point: say --scale S");
    // Copied into a member that outlives the local list of sheets. From here the record is treated
    // as if the sheet's name had been given, so the point's own fields do not reach the writer.
    frame_name_ = sheets.at(0).name;
    const bool written = Frame(frame_name_, line, transforms, outcome);
    return written;
  }
  Converted r = Record(typed_, count);
  r.echo = echo_;
  r.sheets = &sheets;
  return writer_->Record(r, line);
}

bool RecordConverter::Frame(std::string_view name, std::string& line,
                            geodesy::Transforms& transforms, Outcome& outcome) {
  geodesy::FrameCorners& corners = frame_corners_;
  geodesy::FrameOfSheet(std::string(name), layout_.settings, transforms, corners);
  outcome.warning = corners.frame.warning;
  FrameResult& frame = frame_;
  frame.name = name;
  frame.scale = corners.frame.scale;
  frame.zone = corners.frame.zone;
  frame.central_meridian = corners.central_meridian;
  for (int i = 0; i < 4; ++i) frame.corners[i] = corners.corners[i];
  // frame_ is used again for each sheet, so the last sheet's outline must go even when this format
  // draws none.
  frame.ring.clear();
  if (DrawsAreas(*layout_.format))
    geodesy::FrameRing(corners.frame, layout_.settings, transforms, kRingTolerance, frame.ring);
  // The record goes out without fields; the writer takes what it needs from r.frame.
  Converted r = Record(nullptr, 0);
  r.frame = &frame;
  return writer_->Record(r, line);
}

bool RecordConverter::Inverse(const std::string_view* f, std::size_t count, std::string& line,
                              geodesy::Transforms& transforms, Outcome& outcome) {
  geodesy::InversePoint p;
  int cm_column = 0;
  if (layout_.has_columns) {
    const Columns& c = current_ = layout_.columns;
    NeedColumns(count, needed_);
    p.x = f[c.x - 1], p.y = f[c.y - 1];
    cm_column = c.cm;
  } else {
    // With the zone already given by --zone3, a third field would be a second meridian, so exactly
    // two fields are taken.
    if (layout_.zone3 && count != 2) return Refuse(WrongCount(count, "2 (X Y)"));
    if (count != 2 && count != 3) return Refuse(WrongCount(count, "2 (X Y) or 3 (X Y CM)"));
    p.x = f[0], p.y = f[1];
    current_.x = 1, current_.y = 2;
    if (count == 3) {
      // With range checks on, a third field is taken as a meridian just when --zone3 column says
      // so, because read as one by mistake it would move the point to another zone.
      if (!layout_.zone3_column && layout_.settings.range_checks)
        throw geodesy::PointError(
            Input::None,
            "a third field: say --zone3 column if it is the central meridian of a 3-degree "
            "zone, or --columns x=1,y=2 to pass it through");
      cm_column = current_.cm = 3;
    }
  }
  using Zone = geodesy::PlaneSystem::Zone;
  // The record's own meridian comes before that of --zone3. With neither, p.plane keeps its
  // default and the zone is found from the coordinates.
  if (cm_column)
    p.plane = {Zone::ThreeDegree, f[cm_column - 1]};
  else if (layout_.zone3)
    p.plane = {Zone::ThreeDegree, layout_.zone3_cm};
  if (!geodesy::TryInverse(layout_.settings, p, transforms, inverse_, failure_)) {
    failed_ = true;
    return false;
  }
  // A layer has one CRS, so a point of another zone would be drawn in the wrong place. Planes of
  // 3-degree zones are not compared, and with range checks off the point passes.
  if (layout_.crs_zone && layout_.settings.range_checks && !p.plane.ThreeDegree() &&
      inverse_.numbers.Zone != layout_.crs_zone) {
    const int zone = layout_.crs_zone;
    // Zone 7 gives EPSG:28407. Outside zones 2 to 32 the message leaves the code out.
    const std::string code =  // where EPSG has the zone
        zone >= 2 && zone <= 32 ? " (EPSG:" + std::to_string(28400 + zone) + ")" : "";
    // Given as a failure of Y, so the error names the Y column, although the conversion itself
    // succeeded.
    return Refuse(geodesy::PointError(
        Input::Y, "Y " + std::string(p.y) + " has the zone digits " +
                      gk::FormatGeneral(inverse_.numbers.Zone) + ", and the layer's CRS" + code +
                      " is zone " + std::to_string(zone)));
  }
  outcome.warning.swap(inverse_.warning);
  Converted r = Record(typed_, count);
  // The coordinates are echoed as typed, with any digit groups, while p.x and p.y may be the
  // ungrouped texts.
  r.x = typed_[current_.x - 1];
  r.y = typed_[current_.y - 1];
  r.inverse = &inverse_;
  r.form = layout_.angle_form;
  return writer_->Record(r, line);
}

std::vector<std::string> HeaderFields(const Layout& layout, std::string_view row) {
  std::vector<std::string_view> fields;
  if (!layout.delimiter) {
    SplitBlanks(row, fields);
  } else if (DelimitedSplitter splitter(layout.delimiter); !splitter.Split(row, fields).empty()) {
    fields.clear();  // column numbers, then
  }
  return std::vector<std::string>(fields.begin(), fields.end());
}

void RecordConverter::UseHeader(const std::string& row) {
  // Compares the address and not the text, which makes a call before each line cheap. A new header
  // must therefore come in another string object, or it is not taken up.
  if (header_ == &row) return;
  header_ = &row;
  const std::vector<std::string> names = HeaderFields(layout_, row);
  // A header that could not be split gives 0 names, and ConvertLine then skips its comparison of
  // field counts.
  header_fields_ = names.size();
  writer_->UseHeader(std::vector<std::string_view>(names.begin(), names.end()));
}

}  // namespace records
