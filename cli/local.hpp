#pragma once
// Local systems on the command line: keys files, moving points from one
// plane system to another (rezone), and keys fitted to common points (fit).

#include <memory>
#include <string>
#include <vector>

#include "encoding.hpp"
#include "local.hpp"
#include "point.hpp"

namespace gkconv {

// The keys of a keys file (UTF-8 or Windows-1251).
// @exception gk::Exception "FILE:LINE: what is wrong", or the file unreadable
std::shared_ptr<const geodesy::Keys> LoadKeys(const std::string& path);

// A plane system of rezone: "zone:N" (6-degree zone N, the zone digits in
// Y), "cm:CM" (3-degree zone about CM, plain Y) or a keys file.
struct PlaneSystemArg {
  enum class Kind { Zone, Cm, Keys } kind = Kind::Zone;
  int zone = 0;
  std::string cm;  // as typed
  gk::Extended cm_value = 0;
  std::shared_ptr<const geodesy::Keys> keys;
  std::string text;  // as given on the command line
};
// @exception gk::Exception what is wrong with it
PlaneSystemArg ReadPlaneSystem(const std::string& text);

// What rezone and fit read: one point a line, fields separated by blanks or
// by the delimiter, after `skip` header lines.
struct TableInput {
  std::string file;  // "" or "-": standard input
  char delimiter = 0;
  int skip = 0;
  std::vector<std::string> values;  // a single point from the arguments instead
  bool batch = false;
  records::Encoding encoding = records::Encoding::Auto;  // of the file (--encoding)
};

struct RezoneOptions {
  TableInput input;
  PlaneSystemArg from, to;
  int x = 0, y = 0, id = 0;  // columns (0: the defaults, X Y or ID X Y)
  bool table = false;        // each record as read with the results after it
  bool range_checks = true;
};
// Writes a line a point, "X Y  X' Y'", or the table. Returns 0 when every
// point converted, 1 when some failed.
int RunRezone(const RezoneOptions& options);

struct FitOptions {
  TableInput input;
  geodesy::FitModel model = geodesy::FitModel::Similarity;
  gk::Extended tolerance = 0;  // metres; 0: three times the RMS of the others
  bool drop_outliers = false;
  std::string cm;  // the keys' central meridian, as typed ("" : not given)
  int id = 0, X = 0, Y = 0, x = 0, y = 0;  // columns (0: the defaults)
};
// Writes the keys file on standard output and the report on standard error.
int RunFit(const FitOptions& options);

// Reads a --columns list of rezone ("id=1,x=2,y=3") or fit
// ("id=1,X=2,Y=3,x=4,y=5"). Returns "" or what is wrong.
std::string ReadNamedColumns(const std::string& list, const std::vector<std::string>& names,
                             std::vector<int*> columns);

}  // namespace gkconv
