/*
 * Turns a --columns list into column numbers, and tells for a conversion input which column holds
 * it and what errors call it. One table ties each name to the Columns field it fills and to the
 * directions that accept it; parsing and the search for a taken column both walk it. Column
 * numbers start at 1, so a field left at 0 means absent and serves as a flag. ReadColumns returns
 * its complaint as text, and after one the Columns may be partly filled.
 */
#include "layout.hpp"

#include <algorithm>
#include <initializer_list>

#include "numtext.hpp"

namespace records {

using geodesy::Input;

namespace {

constexpr int kInputs = static_cast<int>(Input::Y) + 1;  // the names below

// Indexed by the value of Input, so the order must follow the enumeration, and Y must stay its
// last member.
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

struct ColumnName {
  const char* name;
  int Columns::*member;
  bool angles, plane;  // a name of forward and sheet records, of inverse ones
};

const ColumnName kColumnNames[] = {
    {"lat", &Columns::lat, true, false},   {"lon", &Columns::lon, true, false},
    {"latd", &Columns::latd, true, false}, {"latm", &Columns::latm, true, false},
    {"lats", &Columns::lats, true, false}, {"lond", &Columns::lond, true, false},
    {"lonm", &Columns::lonm, true, false}, {"lons", &Columns::lons, true, false},
    {"cm", &Columns::cm, true, true},      {"zone", &Columns::zone, true, false},
    {"x", &Columns::x, false, true},       {"y", &Columns::y, false, true},
    {"id", &Columns::id, true, true},      {"h", &Columns::h, true, true},
};

}  // namespace

int MaxColumn(const Columns& c) {
  return std::max({c.lat, c.lon, c.latd, c.latm, c.lats, c.lond, c.lonm, c.lons, c.cm, c.zone,
                   c.x, c.y, c.id, c.h});
}

bool Names(const Columns& c, int n) {
  for (const ColumnName& k : kColumnNames)
    if (c.*(k.member) == n) return true;
  return false;
}

const char* InputName(Input input) { return kInputNames[static_cast<int>(input)]; }

std::string ReadColumns(std::string_view list, Direction direction, Columns& c) {
  c = Columns();
  const bool forward = direction != Direction::Inverse;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    // For "lat=2,lon=3" the first pass takes "lat=2" and leaves "lon=3"; the last item empties the
    // list. A trailing comma is therefore accepted, while an empty item before another is refused.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    const std::size_t eq = item.find('=');
    const std::string_view name = item.substr(0, eq);
    const ColumnName* column = nullptr;
    for (const ColumnName& k : kColumnNames)
      if (name == k.name && (forward ? k.angles : k.plane)) column = &k;
    if (!column || eq == std::string_view::npos)
      return "--columns: '" + std::string(item) + "' is not NAME=N; " +
             (forward ? "forward names lat, lon (or latd, latm, lats, lond, lonm, lons), cm, zone, id, h"
                      : "inverse names x, y, cm, id, h");
    long long n = 0;
    if (!gk::ReadWholeNumber(item.substr(eq + 1), 999999, n) || n < 1) return "--columns: '" + std::string(item) + "' needs a column from 1";
    int& slot = c.*(column->member);
    if (slot) return "--columns names " + std::string(name) + " twice";
    // The new field is still 0 here, so a match is an earlier item's column; n is at least 1 and
    // cannot match an absent field.
    for (const ColumnName& k : kColumnNames)
      if (c.*(k.member) == n) return "--columns gives column " + std::to_string(n) + " twice";
    slot = static_cast<int>(n);
  }
  if (forward) {
    const bool one = c.lat || c.lon;
    const bool six = c.latd || c.latm || c.lats || c.lond || c.lonm || c.lons;
    // Equality refuses both neither form and a mix: lat=1,latd=2 makes both true. The other two
    // tests refuse an incomplete form, such as lat= alone.
    if (one == six || (one && !(c.lat && c.lon)) ||
        (six && !(c.latd && c.latm && c.lats && c.lond && c.lonm && c.lons)))
      return "--columns for forward: lat= and lon=, or all of latd=, latm=, lats=, lond=, lonm=, "
             "lons=";
  } else if (!c.x || !c.y) {
    return "--columns for inverse: x= and y= (and cm= for a 3-degree zone)";
  }
  return "";
}

int ColumnOf(const Columns& c, Input input) {
  // Testing lat settles the longitude as well, since ReadColumns accepts lat and lon only
  // together. With lat=2 the latitude's degrees, minutes and seconds all map to column 2.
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

}  // namespace records
