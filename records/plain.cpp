// The plain path of a batch: lines of points in the window's fields, a
// group at a time. Each line is split and its numbers read as ConvertLine
// would; the group's series then run back to back in one unchecked run, and
// a line is written directly only when its point passes the range checks
// and warns of nothing. Everything else (a comment, a quoted field, another
// count of fields, a text that is no number, a fault flag, an error, a
// warning) goes through ConvertLine, which gives the same numbers and says
// what is wrong.

#include "converter.hpp"
#include "encoding.hpp"
#include "fpu.hpp"
#include "numtext.hpp"

namespace records {

namespace {

bool Read(std::string_view text, gk::Extended& value) {
  return gk::ReadNumberInline(text, gk::DecimalSeparator, value);
}

}  // namespace

// The fields of a line, all views into it (a quoted field is unquoted into
// the splitter's own text, which the next line overwrites).
bool RecordConverter::SplitPlain(int i) {
  PlainLine& p = plain_lines_[i];
  std::vector<std::string_view>& f = p.fields;
  if (check_utf8_ && FirstNonUtf8(p.text) != std::string_view::npos) return false;
  if (!splitter_) {
    // A line with tabs under --columns may be a tab file read without -t tab.
    if (layout_.has_columns && p.text.find('\t') != std::string_view::npos) return false;
    SplitBlanks(p.text, f);
    return !f.empty() && f[0][0] != '#';
  }
  if (!splitter_->Split(p.text, f).empty() || f.empty()) return false;
  const char* const begin = p.text.data();
  const char* const end = begin + p.text.size();
  for (const std::string_view field : f)
    if (field.data() < begin || field.data() > end) return false;
  return true;
}

bool RecordConverter::ReadPlainForward(PlainLine& p, gk::ForwardValues& v) const {
  const std::vector<std::string_view>& f = p.fields;
  Columns c;
  if (layout_.has_columns) {
    if (f.size() < static_cast<std::size_t>(needed_)) return false;
    c = layout_.columns;
  } else {
    if (f.size() != 8) return false;
    c = WindowFields();
  }
  const std::string_view cm = c.cm ? f[c.cm - 1] : std::string_view(layout_.central_meridian);
  const std::string_view zone = c.zone ? f[c.zone - 1] : std::string_view(layout_.zone_type);
  if (zone != "6" && zone != "3") return false;
  p.six = zone == "6";
  v.SixDegreeZone = p.six;
  p.angles[0] = {{f[c.latd - 1], f[c.latm - 1], f[c.lats - 1]}, 3};
  p.angles[1] = {{f[c.lond - 1], f[c.lonm - 1], f[c.lons - 1]}, 3};
  // The fields are views into the line (SplitPlain): an angle typed with one
  // blank between its parts is echoed as that run of the line.
  for (gk::EchoedAngle& a : p.angles) a.run = gk::OneRun(a.parts, a.count);
  // "auto" reads as no number.
  const std::string_view(&b)[3] = p.angles[0].parts, (&l)[3] = p.angles[1].parts;
  return Read(b[0], v.LatitudeDegrees) && Read(b[1], v.LatitudeMinutes) &&
         Read(b[2], v.LatitudeSeconds) && Read(l[0], v.LongitudeDegrees) &&
         Read(l[1], v.LongitudeMinutes) && Read(l[2], v.LongitudeSeconds) &&
         Read(cm, v.CentralMeridian);
}

bool RecordConverter::ReadPlainInverse(PlainLine& p, gk::InverseValues& v) const {
  const std::vector<std::string_view>& f = p.fields;
  bool three = plain_three_;
  std::string_view cm = layout_.zone3_cm;
  if (layout_.has_columns) {
    if (f.size() < static_cast<std::size_t>(needed_)) return false;
    const Columns& c = layout_.columns;
    p.x = f[c.x - 1], p.y = f[c.y - 1];
    if (c.cm) three = true, cm = f[c.cm - 1];
  } else {
    if (f.size() != 2) return false;
    p.x = f[0], p.y = f[1];
  }
  p.six = !three;
  v.ThreeDegreeZone = three;
  v.CentralMeridian = 0;
  return Read(p.x, v.X) && Read(p.y, v.Y) && (!three || Read(cm, v.CentralMeridian));
}

void RecordConverter::ConvertPlain(const std::string_view* lines, int n) {
  const bool forward = layout_.direction == Direction::Forward;
  // The points that read, each into the next free place, for one run.
  int points = 0;
  for (int i = 0; i < n; ++i) {
    PlainLine& p = plain_lines_[i];
    p.point = -1;
    p.text = lines[i];
    if (!SplitPlain(i)) continue;
    if (forward ? ReadPlainForward(p, plain_forward_values_[points])
                : ReadPlainInverse(p, plain_inverse_values_[points]))
      p.point = points++;
  }
  const std::size_t count = static_cast<std::size_t>(points);
  const bool clean = forward
                         ? gk::ForwardUnchecked(plain_forward_values_, count, plain_forward_)
                         : gk::InverseUnchecked(plain_inverse_values_, count, plain_inverse_);
  const bool checks = layout_.settings.range_checks;
  for (int i = 0; i < n; ++i) {
    PlainLine& p = plain_lines_[i];
    if (p.point < 0) continue;
    if (!clean ||
        !(forward ? geodesy::ForwardClean(plain_forward_[p.point], p.six, checks)
                  : geodesy::InverseClean(plain_inverse_[p.point], !p.six, checks) &&
                        (!layout_.crs_zone || !checks ||
                         plain_inverse_[p.point].Zone == layout_.crs_zone)))
      p.point = -1;
  }
  // A fault: every line of the group one at a time, from clear flags.
  if (!clean) gk::X87ClearFlags();
}

bool RecordConverter::AppendPlain(int i, std::string& line) {
  const PlainLine& p = plain_lines_[i];
  if (p.point < 0) return false;
  const std::vector<std::string_view>& f = p.fields;
  line_text_ = p.text;
  // One record for all the lines of the plain path, each setting what it
  // has (a new one a line would be cleared whole first).
  Converted& r = plain_record_;
  SetLine(r, f.data(), f.size());
  if (layout_.direction == Direction::Forward) {
    plain_forward_result_.numbers = plain_forward_[p.point];
    plain_forward_result_.six_degree_zone = p.six;
    plain_forward_result_.has_line = true;
    r.echo = p.angles;
    r.forward = &plain_forward_result_;
  } else {
    plain_inverse_result_.numbers = plain_inverse_[p.point];
    r.x = p.x, r.y = p.y;
    r.inverse = &plain_inverse_result_;
    r.form = layout_.angle_form;
  }
  return writer_->Record(r, line);
}

}  // namespace records
