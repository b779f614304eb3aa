// The plain path of a batch: lines of blank-separated points, a group at a
// time. Each line is split and its numbers read as ConvertLine would; the
// group's series then run back to back in one unchecked run, and a line is
// written directly only when its point passes the range checks and warns of
// nothing. Everything else (a comment, another count of fields, a text that
// is no number, a fault flag, an error, a warning) goes through ConvertLine,
// which gives the same numbers and says what is wrong.

#include "converter.hpp"
#include "fpu.hpp"
#include "numtext.hpp"

namespace records {

namespace {

bool Read(std::string_view text, gk::Extended& value) {
  return gk::ReadNumberInline(text, gk::DecimalSeparator, value);
}

}  // namespace

bool RecordConverter::ReadPlainForward(int i) {
  PlainLine& p = plain_lines_[i];
  const std::vector<std::string_view>& f = p.fields;
  if (f.size() != 8 || f[0][0] == '#') return false;
  const std::string_view zone = f[7];
  if (zone != "6" && zone != "3") return false;
  p.six = zone == "6";
  gk::ForwardValues& v = plain_forward_values_[i];
  v.SixDegreeZone = p.six;
  // "auto" reads as no number.
  return Read(f[0], v.LatitudeDegrees) && Read(f[1], v.LatitudeMinutes) &&
         Read(f[2], v.LatitudeSeconds) && Read(f[3], v.LongitudeDegrees) &&
         Read(f[4], v.LongitudeMinutes) && Read(f[5], v.LongitudeSeconds) &&
         Read(f[6], v.CentralMeridian);
}

bool RecordConverter::ReadPlainInverse(int i) {
  PlainLine& p = plain_lines_[i];
  const std::vector<std::string_view>& f = p.fields;
  if (f.size() != 2 || f[0][0] == '#') return false;
  gk::InverseValues& v = plain_inverse_values_[i];
  v.ThreeDegreeZone = plain_three_;
  v.CentralMeridian = 0;
  return Read(f[0], v.X) && Read(f[1], v.Y) &&
         (!plain_three_ || Read(layout_.zone3_cm, v.CentralMeridian));
}

void RecordConverter::ConvertPlain(const std::string_view* lines, int n) {
  const bool forward = layout_.direction == Direction::Forward;
  // The points that read, packed in front for the unchecked run.
  int points = 0;
  for (int i = 0; i < n; ++i) {
    PlainLine& p = plain_lines_[i];
    p.point = -1;
    SplitBlanks(lines[i], p.fields);
    if (!(forward ? ReadPlainForward(i) : ReadPlainInverse(i))) continue;
    if (points != i) {
      if (forward)
        plain_forward_values_[points] = plain_forward_values_[i];
      else
        plain_inverse_values_[points] = plain_inverse_values_[i];
    }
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
                  : geodesy::InverseClean(plain_inverse_[p.point], plain_three_, checks)))
      p.point = -1;
  }
  // A fault: every line of the group one at a time, from clear flags.
  if (!clean) gk::X87ClearFlags();
}

bool RecordConverter::AppendPlain(int i, std::string& line) const {
  const PlainLine& p = plain_lines_[i];
  if (p.point < 0) return false;
  const std::vector<std::string_view>& f = p.fields;
  if (layout_.direction == Direction::Forward) {
    gk::AppendForwardLine(line, {{f[0], f[1], f[2]}, 3}, {{f[3], f[4], f[5]}, 3},
                          plain_forward_[p.point], p.six);
  } else {
    gk::AppendInverseLine(line, f[0], f[1], plain_inverse_[p.point], layout_.angle_form);
  }
  return true;
}

}  // namespace records
