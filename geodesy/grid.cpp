#include "grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "conversion.hpp"
#include "numtext.hpp"

namespace geodesy {

namespace {

using gk::Extended;

// The zone of the grid and the conversions between its plane and SK-42.
struct Zone {
  Extended cm;
  bool six;

  // X and Y (a 6-degree Y with its zone digits) of an SK-42 point.
  void Forward(double lat, double lon, Extended& X, Extended& Y) const {
    const gk::ForwardNumbers r = gk::ForwardFromValues({lat, 0, 0, lon, 0, 0, cm, six});
    X = r.X;
    Y = six ? r.Zone * 1000000 + r.Y : r.Y;
  }
  void Inverse(Extended X, Extended Y, double& lat, double& lon) const {
    const gk::InverseNumbers r = gk::InverseFromValues({X, Y, !six, cm});
    lat = static_cast<double>(r.Latitude);
    lon = static_cast<double>(r.Longitude);
  }
};

struct Builder {
  const Settings& settings;
  Transforms& transforms;
  const Zone& zone;
  double tolerance;

  // A plane point as a point of the output datum: the classic inverse, then
  // Newton's steps on the forward conversion, whose line the point is on
  // (the two series disagree by about a millimetre at 3 degrees from the
  // meridian).
  RingPoint At(Extended X, Extended Y) {
    RingPoint p;
    zone.Inverse(X, Y, p.lat, p.lon);
    if (!std::isfinite(p.lat) || !std::isfinite(p.lon))
      throw PointError(Input::None, "the grid leaves the range of the series");
    for (int step = 0; step < 3; ++step) {
      Extended fx, fy;
      zone.Forward(p.lat, p.lon, fx, fy);
      const double ex = static_cast<double>(X - fx), ey = static_cast<double>(Y - fy);
      if (std::fabs(ex) < 1e-6 && std::fabs(ey) < 1e-6) break;
      constexpr double h = 1e-5;  // degrees
      Extended ax, ay, bx, by;
      zone.Forward(p.lat + h, p.lon, ax, ay);
      zone.Forward(p.lat, p.lon + h, bx, by);
      const double j11 = static_cast<double>(ax - fx) / h, j12 = static_cast<double>(bx - fx) / h;
      const double j21 = static_cast<double>(ay - fy) / h, j22 = static_cast<double>(by - fy) / h;
      const double det = j11 * j22 - j12 * j21;
      if (!(std::fabs(det) > 0)) break;
      p.lat += (j22 * ex - j12 * ey) / det;
      p.lon += (j11 * ey - j21 * ex) / det;
    }
    if (!settings.datum.IsSk42()) transforms.FromSk42(settings.datum, p.lat, p.lon);
    p.lon = std::remainder(p.lon, 360.0);
    return p;
  }

  // X and Y in the zone of a point of the output datum.
  void PlaneOf(RingPoint p, Extended& X, Extended& Y) {
    double lat = p.lat, lon = p.lon;
    if (!settings.datum.IsSk42()) transforms.ToSk42(settings.datum, lat, lon);
    // East of the meridian as the zone counts: the point's longitude near it.
    lon = static_cast<double>(zone.cm) + std::remainder(lon - static_cast<double>(zone.cm), 360.0);
    zone.Forward(lat, lon, X, Y);
  }

  // How far the point of the datum lies off the line: of X (axis 'X') or Y.
  double Off(char axis, Extended value, RingPoint p) {
    Extended X, Y;
    PlaneOf(p, X, Y);
    return static_cast<double>(std::fabs((axis == 'X' ? X : Y) - value));
  }

  // Cuts a line to its part within the latitudes south..north and the
  // longitudes west..east (of the output datum): a grid line is nearly
  // straight and crosses the box once. Its new ends are points of the line
  // where it crosses the box's edge, found by halving along the line.
  void ClipToBox(char axis, Extended value, double south, double west, double north,
                 double east, std::vector<RingPoint>& line) {
    auto inside = [&](const RingPoint& p) {
      // Longitudes from the west edge on, across 180 too.
      const double lon = west + std::fmod(std::fmod(p.lon - west, 360.0) + 360.0, 360.0);
      return p.lat >= south && p.lat <= north && lon <= east;
    };
    auto along = [&](const RingPoint& p) {  // the point's place along the line, in metres
      Extended X, Y;
      PlaneOf(p, X, Y);
      return axis == 'X' ? Y : X;
    };
    auto at = [&](Extended s) { return axis == 'X' ? At(value, s) : At(s, value); };
    // The crossing between an inside and an outside point, on the inside.
    auto crossing = [&](const RingPoint& in, const RingPoint& out) {
      Extended a = along(in), b = along(out);
      RingPoint p = in;
      for (int step = 0; step < 48 && std::fabs(static_cast<double>(a - b)) > 1e-7; ++step) {
        const Extended mid = (a + b) / 2;
        const RingPoint m = at(mid);
        if (inside(m)) {
          a = mid;
          p = m;
        } else {
          b = mid;
        }
      }
      return p;
    };
    std::size_t first = 0;
    while (first < line.size() && !inside(line[first])) ++first;
    if (first == line.size()) {
      line.clear();
      return;
    }
    std::size_t last = line.size() - 1;
    while (!inside(line[last])) --last;
    std::vector<RingPoint> kept;
    if (first > 0) kept.push_back(crossing(line[first], line[first - 1]));
    kept.insert(kept.end(), line.begin() + static_cast<std::ptrdiff_t>(first),
                line.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    if (last + 1 < line.size()) kept.push_back(crossing(line[last], line[last + 1]));
    line.swap(kept);
  }

  std::size_t points = 0;  // of the whole grid, within kMostPoints

  // The points after `a` up to `b` along the line, b included.
  void Span(char axis, Extended value, Extended from, Extended to, RingPoint a, RingPoint b,
            int depth, std::vector<RingPoint>& out) {
    constexpr std::size_t kMostPoints = 2000000;
    if (++points > kMostPoints)
      throw PointError(Input::None, "the grid needs more than " + std::to_string(kMostPoints) +
                                        " points: take a smaller region or a larger step");
    const RingPoint mid{(a.lat + b.lat) / 2, (a.lon + b.lon) / 2};
    if (depth < 20 && Off(axis, value, mid) > tolerance / 2) {
      const Extended half = (from + to) / 2;
      const RingPoint m = axis == 'X' ? At(value, half) : At(half, value);
      Span(axis, value, from, half, a, m, depth + 1, out);
      Span(axis, value, half, to, m, b, depth + 1, out);
      return;
    }
    out.push_back(b);
  }
};

std::string Label(long long km) {
  char text[8];
  std::snprintf(text, sizeof text, "%02lld", (km % 100 + 100) % 100);
  return text;
}

}  // namespace

std::vector<GridLine> KilometreGrid(const Settings& settings, const GridRequest& q,
                                    Transforms& transforms) {
  if (!(q.step >= 1000) || std::fmod(q.step, 1000) != 0)
    throw PointError(Input::None, "the grid's step is a whole number of kilometres");
  double south = std::min(q.lat1, q.lat2), north = std::max(q.lat1, q.lat2);
  double west = std::min(q.lon1, q.lon2), east = std::max(q.lon1, q.lon2);
  if (!(south >= -84 && north <= 84) || !(east - west < 30))
    throw PointError(Input::None, "the region is beyond the reach of one zone's grid (up to "
                                  "84 degrees of latitude, less than 30 degrees of longitude)");
  // The region's outline in SK-42, sampled.
  std::vector<RingPoint> outline;
  constexpr int kSamples = 16;
  for (int i = 0; i <= kSamples; ++i) {
    const double t = static_cast<double>(i) / kSamples;
    outline.push_back({south, west + t * (east - west)});
    outline.push_back({north, west + t * (east - west)});
    outline.push_back({south + t * (north - south), west});
    outline.push_back({south + t * (north - south), east});
  }
  if (!settings.datum.IsSk42())
    for (RingPoint& p : outline) transforms.ToSk42(settings.datum, p.lat, p.lon);
  const double centre = (west + east) / 2;
  // The zone that holds the region's centre, unless one is given.
  // West of Greenwich is the east of zones 31 to 60.
  const double east_of_greenwich = centre < 0 ? centre + 360 : centre;
  const Extended auto_cm = q.six ? Extended(6 * std::floor(east_of_greenwich / 6) + 3)
                                 : Extended(3 * std::floor(centre / 3 + 0.5));
  Zone zone{q.has_cm ? ZoneMeridian(q.central_meridian, q.six) : auto_cm, q.six};
  // Beyond 9 degrees from the meridian the classic series is off by metres.
  for (const RingPoint& p : outline) {
    const double off = std::remainder(p.lon - static_cast<double>(zone.cm), 360.0);
    if (!(std::fabs(off) <= 9))
      throw PointError(Input::CentralMeridian,
                       "the region reaches " + std::to_string(static_cast<int>(std::fabs(off))) +
                           " degrees from the zone's central meridian " +
                           gk::FormatGeneral(zone.cm) +
                           ", where the classic series is off by metres: at most 9");
  }
  // Its extent in the plane of the zone.
  Extended x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (const RingPoint& p : outline) {
    Extended X, Y;
    zone.Forward(p.lat, static_cast<double>(zone.cm) +
                            std::remainder(p.lon - static_cast<double>(zone.cm), 360.0),
                 X, Y);
    x0 = std::min(x0, X), x1 = std::max(x1, X), y0 = std::min(y0, Y), y1 = std::max(y1, Y);
  }
  const Extended step = q.step;
  const long long kx0 = static_cast<long long>(std::ceil(x0 / step));
  const long long kx1 = static_cast<long long>(std::floor(x1 / step));
  const long long ky0 = static_cast<long long>(std::ceil(y0 / step));
  const long long ky1 = static_cast<long long>(std::floor(y1 / step));
  const long long count = std::max(0LL, kx1 - kx0 + 1) + std::max(0LL, ky1 - ky0 + 1);
  if (count > static_cast<long long>(q.limit))
    throw PointError(Input::None, "the grid has " + std::to_string(count) + " lines, more than " +
                                      std::to_string(q.limit) + ": take a larger step or a "
                                                                "smaller region");
  Builder b{settings, transforms, zone, q.tolerance};
  std::vector<GridLine> lines;
  for (const char axis : {'X', 'Y'}) {
    const long long k0 = axis == 'X' ? kx0 : ky0, k1 = axis == 'X' ? kx1 : ky1;
    const Extended from = axis == 'X' ? y0 : x0, to = axis == 'X' ? y1 : x1;
    for (long long k = k0; k <= k1; ++k) {
      GridLine line;
      line.axis = axis;
      line.value = k * step;
      line.km = k * static_cast<long long>(q.step) / 1000;
      line.label = Label(line.km);
      line.central_meridian = zone.cm;
      line.six = q.six;
      // Its ends, then a point at each crossing of the other lines, and
      // between them as many as the tolerance asks.
      std::vector<Extended> stops = {from};
      for (Extended s = std::ceil(from / step) * step; s < to; s += step)
        if (s > from) stops.push_back(s);
      stops.push_back(to);
      auto at = [&](Extended s) { return axis == 'X' ? b.At(line.value, s) : b.At(s, line.value); };
      RingPoint previous = at(stops[0]);
      line.points.push_back(previous);
      for (std::size_t i = 1; i < stops.size(); ++i) {
        const RingPoint next = at(stops[i]);
        b.Span(axis, line.value, stops[i - 1], stops[i], previous, next, 0, line.points);
        previous = next;
      }
      if (!q.clip_plane) b.ClipToBox(axis, line.value, south, west, north, east, line.points);
      if (line.points.size() >= 2) lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace geodesy
