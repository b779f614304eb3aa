#include "lines.hpp"

#include <algorithm>

#include "numtext.hpp"

namespace gk {

const char* const kForwardHeader1 = "Первод географических координат в прямоугольные";
const char* const kForwardHeader2 =
    "    Широта            Долгота               Х                    Y";
const char* const kInverseHeader1 = "Первод прямоугольных координат в географические";
const char* const kInverseHeader2 =
    "        X                        Y                  Широта            Долгота";

void AppendX(std::string& out, Extended X) { AppendFixed(out, X, 11, 3); }
void AppendY(std::string& out, Extended Y) { AppendFixed(out, Y, 10, 3); }
void AppendDecimalDegrees(std::string& out, Extended degrees) { AppendFixed(out, degrees, 18, 8); }

namespace {

char* WriteDms(char* p, Extended d, Extended m, Extended s) {
  p = FormatGeneralTo(p, d, DecimalSeparator);
  *p++ = ' ';
  p = FormatGeneralTo(p, m, DecimalSeparator);
  *p++ = ' ';
  return FormatFixedTo(p, s, 7, 4, DecimalSeparator);
}

char* WriteText(char* p, std::string_view text) { return std::copy(text.begin(), text.end(), p); }

}  // namespace

void AppendDms(std::string& out, Extended d, Extended m, Extended s) {
  char buf[3 * kMaxNumberText];
  out.append(buf, static_cast<std::size_t>(WriteDms(buf, d, m, s) - buf));
}

void AppendForwardLine(std::string& out, const EchoedAngle& latitude, const EchoedAngle& longitude,
                       const ForwardNumbers& r, bool six) {
  // Written in place: room for the echoed texts, the separators and three
  // numbers, then cut to what was written.
  std::size_t room = 3 * kMaxNumberText + 8;
  for (const EchoedAngle* a : {&latitude, &longitude})
    for (int i = 0; i < a->count; ++i) room += a->parts[i].size() + 1;
  const std::size_t start = out.size();
  out.resize(start + room);
  char* p = out.data() + start;
  for (const EchoedAngle* a : {&latitude, &longitude}) {
    for (int i = 0; i < a->count; ++i) {
      if (i) *p++ = ' ';
      p = WriteText(p, a->parts[i]);
    }
    *p++ = ' ';
    *p++ = ' ';
  }
  p = FormatFixedTo(p, r.X, 11, 3, DecimalSeparator);
  *p++ = ' ';
  *p++ = ' ';
  if (six) {
    p = FormatGeneralTo(p, r.Zone, DecimalSeparator);
    *p++ = ' ';
  }
  p = FormatFixedTo(p, r.Y, 10, 3, DecimalSeparator);
  out.resize(static_cast<std::size_t>(p - out.data()));
}

void AppendZoneY(std::string& out, const ForwardNumbers& r, bool six) {
  if (six) {
    AppendGeneral(out, r.Zone);
    out += ' ';
  }
  AppendY(out, r.Y);
}

void AppendInverseLine(std::string& out, std::string_view x, std::string_view y,
                       const InverseNumbers& r, AngleForm form) {
  // In place, as the forward line.
  const std::size_t start = out.size();
  out.resize(start + x.size() + y.size() + 6 * kMaxNumberText + 16);
  char* p = WriteText(out.data() + start, x);
  p = WriteText(p, " & ");
  p = WriteText(p, y);
  p = WriteText(p, " & ");
  if (form == AngleForm::DecimalDegrees) {
    p = FormatFixedTo(p, r.Latitude, 18, 8, DecimalSeparator);
    p = WriteText(p, " & ");
    p = FormatFixedTo(p, r.Longitude, 18, 8, DecimalSeparator);
  } else {
    p = WriteDms(p, r.LatitudeDegrees, r.LatitudeMinutes, r.LatitudeSeconds);
    p = WriteText(p, " & ");
    p = WriteDms(p, r.LongitudeDegrees, r.LongitudeMinutes, r.LongitudeSeconds);
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
}

}  // namespace gk
