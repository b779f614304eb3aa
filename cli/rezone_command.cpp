#include <unistd.h>

#include <cmath>

#include "conversion.hpp"
#include "converter.hpp"
#include "local.hpp"
#include "numtext.hpp"
#include "output.hpp"
#include "point.hpp"
#include "steps.hpp"
#include "table_rows.hpp"

namespace gkconv {

namespace {

using gk::Extended;

// An SK-42 point to the plane system: X and Y as the classic forward
// conversion gives them (then the keys').
void ToPlane(const PlaneSystemArg& to, Extended B, Extended L, gk::ForwardNumbers& r,
             bool& six) {
  six = to.kind == PlaneSystemArg::Kind::Zone;
  const Extended L0 = six ? Extended(6 * to.zone - 3)
                          : to.kind == PlaneSystemArg::Kind::Cm ? to.cm_value
                                                                 : to.keys->central_meridian;
  // The longitude on the meridian's side of the globe: from zone 1 to zone
  // 60 across Greenwich, from 30 to 31 across 180.
  L = L + geodesy::TurnToMeridian(L, L0);
  r = gk::ForwardFromValues({B, 0, 0, L, 0, 0, L0, six});
  if (to.kind == PlaneSystemArg::Kind::Keys) {
    Extended x, y;
    to.keys->ToLocal(r.X, r.Y, x, y);
    r.X = x;
    r.Y = y;
  }
}

}  // namespace

int RunRezone(const RezoneOptions& o) {
  const std::vector<Row> rows = ReadRows(o.input);
  std::string out, err;
  int status = 0;
  const bool delimited = o.input.delimiter != 0;
  // A table keeps every row in its place: the header row with the names of
  // the results, the lines of no record as they are, a failed row with
  // empty results.
  const std::string d(1, delimited ? o.input.delimiter : ' ');
  const auto as_read = [&](const Row& row) {
    std::string line;
    for (const std::string& f : row.fields) {
      records::AppendField(line, f, o.input.delimiter);
      line += d;
    }
    return line;
  };
  for (const Row& row : rows) {
    if (!row.record) {
      if (o.table) {
        out += row.text;
        if (row.header) {
          out += d;
          records::AppendField(out, "X " + o.to.text, o.input.delimiter);
          out += d;
          records::AppendField(out, "Y " + o.to.text, o.input.delimiter);
        }
        out += '\n';
      }
      continue;
    }
    try {
      if (!row.error.empty()) throw gk::Exception(row.error);
      int xc = o.x, yc = o.y;
      if (!xc) {
        const std::size_t n = row.fields.size();
        if (o.id || n == 3) {
          xc = 2;
          yc = 3;
        } else if (n == 2) {
          xc = 1;
          yc = 2;
        } else {
          throw gk::Exception("wrong number of fields: " + std::to_string(n) +
                              " (expected X Y or ID X Y)");
        }
      }
      const std::string& xt = Field(row, xc, "X");
      const std::string& yt = Field(row, yc, "Y");
      // From the plane to SK-42 latitude and longitude: the classic inverse.
      Extended X = NumberOf(xt, "X", delimited), Y = NumberOf(yt, "Y", delimited);
      gk::InverseValues in{X, Y, true, 0};
      switch (o.from.kind) {
        case PlaneSystemArg::Kind::Zone: {
          // The zone digits as the inverse conversion reads them.
          const Extended zone = gk::SplitZone<Extended>(Y, false, 0).Zone;
          if (zone != o.from.zone)
            throw gk::Exception("Y " + yt + " has the zone digits " + gk::FormatGeneral(zone) +
                                ", not those of " + o.from.text);
          in.ThreeDegreeZone = false;
          break;
        }
        case PlaneSystemArg::Kind::Cm:
          in.CentralMeridian = o.from.cm_value;
          break;
        case PlaneSystemArg::Kind::Keys:
          o.from.keys->FromLocal(X, Y, in.X, in.Y);
          in.CentralMeridian = o.from.keys->central_meridian;
          break;
      }
      const gk::InverseNumbers b = gk::InverseFromValues(in);
      if (!std::isfinite(b.Latitude) || !std::isfinite(b.Longitude))
        throw gk::Exception("the point has no latitude and longitude");
      if (o.range_checks) {
        if (!(std::fabs(b.Latitude) <= 90))
          throw gk::Exception("X " + xt + " is no northing of " + o.from.text);
        if (!(std::fabs(b.Longitude - b.CentralMeridian) <= 90))
          throw gk::Exception("Y " + yt + " is no easting of " + o.from.text);
      }
      gk::ForwardNumbers r;
      bool six;
      ToPlane(o.to, b.Latitude, b.Longitude, r, six);
      if (!std::isfinite(r.X) || !std::isfinite(r.Y))
        throw gk::Exception("the point has no X and Y in " + o.to.text);
      // Y as the inverse reads it back: the zone digits in front, no blank.
      const Extended offset = std::fabs(r.LongitudeOffset) / 3600;
      if (offset > 4.5L) {
        char degrees[32];
        std::snprintf(degrees, sizeof degrees, "%.1Lf", offset);
        err += ErrorLine(Where(row), std::string("warning: the point is ") + degrees +
                                         " degrees from the central meridian of " + o.to.text +
                                         ", where the classic series is off by more than a few "
                                         "millimetres");
      }
      std::string line;
      if (o.table) {
        line = as_read(row);
        gk::AppendX(line, r.X);
        line += d;
      } else {
        line = xt + "  " + yt + "  ";
        gk::AppendX(line, r.X);
        line += "  ";
      }
      gk::AppendY(line, six ? r.Zone * 1000000 + r.Y : r.Y);
      out += line + "\n";
    } catch (const gk::Exception& e) {
      status = 1;
      err += ErrorLine(Where(row), e.message());
      if (o.table) out += as_read(row) + d + "\n";
    }
  }
  WriteAll(STDOUT_FILENO, out);
  WriteAll(STDERR_FILENO, err);
  return status;
}

}  // namespace gkconv
