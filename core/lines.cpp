#include "lines.hpp"

#include "numtext.hpp"

namespace gk {

const char* const kForwardHeader1 = "Первод географических координат в прямоугольные";
const char* const kForwardHeader2 =
    "    Широта            Долгота               Х                    Y";
const char* const kInverseHeader1 = "Первод прямоугольных координат в географические";
const char* const kInverseHeader2 =
    "        X                        Y                  Широта            Долгота";

namespace {

void AppendEchoed(std::string& out, const EchoedAngle& angle) {
  for (int i = 0; i < angle.count; ++i) {
    if (i) out += ' ';
    out += angle.parts[i];
  }
}

}  // namespace

void AppendX(std::string& out, Extended X) { AppendFixed(out, X, 11, 3); }
void AppendY(std::string& out, Extended Y) { AppendFixed(out, Y, 10, 3); }
void AppendDecimalDegrees(std::string& out, Extended degrees) { AppendFixed(out, degrees, 18, 8); }

void AppendDms(std::string& out, Extended d, Extended m, Extended s) {
  AppendGeneral(out, d);
  out += ' ';
  AppendGeneral(out, m);
  out += ' ';
  AppendFixed(out, s, 7, 4);
}

void AppendForwardLine(std::string& out, const EchoedAngle& latitude, const EchoedAngle& longitude,
                       const ForwardNumbers& r, bool six) {
  AppendEchoed(out, latitude);
  out += "  ";
  AppendEchoed(out, longitude);
  out += "  ";
  AppendX(out, r.X);
  out += "  ";
  AppendZoneY(out, r, six);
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
  out += x;
  out += " & ";
  out += y;
  out += " & ";
  if (form == AngleForm::DecimalDegrees) {
    AppendDecimalDegrees(out, r.Latitude);
    out += " & ";
    AppendDecimalDegrees(out, r.Longitude);
    return;
  }
  AppendDms(out, r.LatitudeDegrees, r.LatitudeMinutes, r.LatitudeSeconds);
  out += " & ";
  AppendDms(out, r.LongitudeDegrees, r.LongitudeMinutes, r.LongitudeSeconds);
}

}  // namespace gk
