#include "lines.hpp"

#include <algorithm>
#include <cmath>

#include "numtext.hpp"
#include "powers.hpp"

namespace gk {

const char* const kForwardHeader1 = "Первод географических координат в прямоугольные";
const char* const kForwardHeader2 =
    "    Широта            Долгота               Х                    Y";
const char* const kInverseHeader1 = "Первод прямоугольных координат в географические";
const char* const kInverseHeader2 =
    "        X                        Y                  Широта            Долгота";

namespace {

// The window's precision for X (11) or Y (10), raised where a coordinate of
// 10^(precision - 3) metres or more would lose its millimetres (a Y with
// its zone digits, a local system's): then exactly three decimals.
int AllDecimals(Extended v, int precision) {
  // Quiet comparisons: a NaN raises no flag here. The powers are exact.
  const Extended magnitude = std::fabs(v);
  while (precision < 18 && std::isgreaterequal(magnitude, P1[precision - 3])) ++precision;
  return precision;
}

}  // namespace

char* WriteX(char* out, const Extended& X) {
  return FormatFixedTo(out, X, AllDecimals(X, 11), 3, DecimalSeparator);
}
char* WriteY(char* out, const Extended& Y) {
  return FormatFixedTo(out, Y, AllDecimals(Y, 10), 3, DecimalSeparator);
}

namespace {

// B (latitude) or L of the inverse numbers; the integer parts from their
// integers where the conversion kept them.
char* WriteAngle(char* p, const InverseNumbers& r, bool latitude, AngleForm form,
                 char decimal = DecimalSeparator) {
  if (form == AngleForm::DecimalDegrees)
    return FormatFixedTo(p, latitude ? r.Latitude : r.Longitude, 18, 8, decimal);
  if (r.WholeParts) {
    const std::int64_t(&whole)[2] = latitude ? r.LatitudeWhole : r.LongitudeWhole;
    p = FormatWholeTo(p, whole[0]);
    *p++ = ' ';
    p = FormatWholeTo(p, whole[1]);
  } else {
    p = FormatGeneralTo(p, latitude ? r.LatitudeDegrees : r.LongitudeDegrees, decimal);
    *p++ = ' ';
    p = FormatGeneralTo(p, latitude ? r.LatitudeMinutes : r.LongitudeMinutes, decimal);
  }
  *p++ = ' ';
  return FormatFixedTo(p, latitude ? r.LatitudeSeconds : r.LongitudeSeconds, 7, 4, decimal);
}

char* WriteText(char* p, std::string_view text) { return std::copy(text.begin(), text.end(), p); }

// Appends what write(p) writes from p, at most room bytes: through a buffer
// on the stack when that holds it (one copy of the short line costs less
// than clearing room bytes of the string), else in place.
// Inline, and write by reference: a closure passed by value is copied
// through the stack in pieces that its reload then waits for.
template <class Write>
[[gnu::always_inline]] inline void AppendWritten(std::string& out, std::size_t room,
                                                 const Write& write) {
  constexpr std::size_t kOnStack = 1024;
  if (room <= kOnStack) {
    char buf[kOnStack];
    out.append(buf, static_cast<std::size_t>(write(buf) - buf));
    return;
  }
  const std::size_t start = out.size();
  out.resize(start + room);
  out.resize(static_cast<std::size_t>(write(out.data() + start) - out.data()));
}

// The typed texts of the point as the forward line begins: "LAT  LON  ",
// and the room they take.
std::size_t EchoedRoom(const EchoedAngle& latitude, const EchoedAngle& longitude) {
  std::size_t room = 4;
  for (const EchoedAngle* a : {&latitude, &longitude})
    for (int i = 0; i < a->count; ++i) room += a->parts[i].size() + 1;
  return room;
}

char* WriteEchoed(char* p, const EchoedAngle& latitude, const EchoedAngle& longitude) {
  for (const EchoedAngle* a : {&latitude, &longitude}) {
    if (!a->run.empty()) {
      p = WriteText(p, a->run);
    } else {
      for (int i = 0; i < a->count; ++i) {
        if (i) *p++ = ' ';
        p = WriteText(p, a->parts[i]);
      }
    }
    *p++ = ' ';
    *p++ = ' ';
  }
  return p;
}

}  // namespace

void AppendX(std::string& out, const Extended& X) {
  AppendWritten(out, kMaxNumberText, [&](char* p) { return WriteX(p, X); });
}

void AppendY(std::string& out, const Extended& Y) {
  AppendWritten(out, kMaxNumberText, [&](char* p) { return WriteY(p, Y); });
}

std::string_view OneRun(const std::string_view* parts, int count) {
  if (count < 1) return {};
  for (int i = 1; i < count; ++i) {
    const std::string_view before = parts[i - 1];
    if (before.empty() || parts[i].data() != before.data() + before.size() + 1 ||
        before.data()[before.size()] != ' ')
      return {};
  }
  const std::string_view last = parts[count - 1];
  return {parts[0].data(), static_cast<std::size_t>(last.data() + last.size() - parts[0].data())};
}

void AppendEchoedPoint(std::string& out, const EchoedAngle& latitude,
                       const EchoedAngle& longitude) {
  AppendWritten(out, EchoedRoom(latitude, longitude),
                [&](char* p) { return WriteEchoed(p, latitude, longitude); });
}

void AppendLatitude(std::string& out, const InverseNumbers& r, AngleForm form) {
  AppendWritten(out, 3 * kMaxNumberText, [&](char* p) { return WriteAngle(p, r, true, form); });
}

void AppendLongitude(std::string& out, const InverseNumbers& r, AngleForm form) {
  AppendWritten(out, 3 * kMaxNumberText, [&](char* p) { return WriteAngle(p, r, false, form); });
}

void AppendForwardLine(std::string& out, const EchoedAngle& latitude, const EchoedAngle& longitude,
                       const ForwardNumbers& r, bool six, bool all_decimals, char decimal) {
  const int x_precision = all_decimals ? AllDecimals(r.X, 11) : 11;
  const int y_precision = all_decimals ? AllDecimals(r.Y, 10) : 10;
  // Room for the echoed texts, the separators and three numbers.
  AppendWritten(out, EchoedRoom(latitude, longitude) + 3 * kMaxNumberText + 4, [&](char* p) {
    p = WriteEchoed(p, latitude, longitude);
    p = FormatFixedTo(p, r.X, x_precision, 3, decimal);
    *p++ = ' ';
    *p++ = ' ';
    if (six) {
      p = FormatGeneralTo(p, r.Zone, decimal);
      *p++ = ' ';
    }
    return FormatFixedTo(p, r.Y, y_precision, 3, decimal);
  });
}

void AppendZoneY(std::string& out, const ForwardNumbers& r, bool six) {
  if (six) {
    AppendGeneral(out, r.Zone);
    out += ' ';
  }
  AppendY(out, r.Y);
}

void AppendInverseLine(std::string& out, std::string_view x, std::string_view y,
                       const InverseNumbers& r, AngleForm form, char decimal) {
  AppendWritten(out, x.size() + y.size() + 6 * kMaxNumberText + 16, [&](char* p) {
    p = WriteText(p, x);
    p = WriteText(p, " & ");
    p = WriteText(p, y);
    p = WriteText(p, " & ");
    p = WriteAngle(p, r, true, form, decimal);
    p = WriteText(p, " & ");
    return WriteAngle(p, r, false, form, decimal);
  });
}

}  // namespace gk
